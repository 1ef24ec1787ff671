#!/usr/bin/env bash
# numbers.sh WEBBUILD: the number conversions of both builds give the same answers. Compiles
# number_probe.cpp natively (the C++ library's own conversions) and for the web (the
# compatibility header's), runs both and compares every line.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$1/numbers"
mkdir -p "$out"
export NODE_PATH=/usr/share/nodejs
g++ -std=c++20 -O1 "$here/number_probe.cpp" -o "$out/probe-native"
em++ -std=c++20 -O1 -include "$root/src/platform/core/compat.h" -I"$root/src" "$here/number_probe.cpp" \
  "$root/src/platform/core/compat.cpp" -o "$out/probe-web.js"
"$out/probe-native" >"$out/native.txt"
# This release's loader would fetch the module, which node cannot do from a path.
node --no-experimental-fetch "$out/probe-web.js" >"$out/web.txt"
if ! diff -u "$out/native.txt" "$out/web.txt" >"$out/diff.txt"; then
  echo "numbers: the web build converts differently; see $out/diff.txt" >&2
  head -20 "$out/diff.txt" >&2
  exit 1
fi
echo "numbers: $(wc -l <"$out/native.txt") conversions alike in both builds"
