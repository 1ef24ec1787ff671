// The entry libFuzzer calls: the one target linked into this program.
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tav::fuzz::Targets().front().second(data, size);
}
