// Input scripts (--input): every event that parses is one the game can take.
#include <cmath>

#include "app/app.h"
#include "fuzz.h"

// Parses the input as a script and checks the result both ways: a refusal must carry an error that
// starts with the file name, and accepted events must have finite positions and finite times that
// never go back.
TAVRIN_FUZZ_TARGET(input_script) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto events = tav::app::ParseInputScript(text, "fuzz.txt", &error);
  if (!events) {
    tav::fuzz::Expect(error.starts_with("fuzz.txt:"), "a refused script must name the file and line");
    return 0;
  }
  // Starting from 0 also rules out a negative first time; equal times are accepted.
  double last = 0;
  for (const auto& e : *events) {
    tav::fuzz::Expect(std::isfinite(e.time) && e.time >= last, "times must be finite and in order");
    tav::fuzz::Expect(std::isfinite(e.x) && std::isfinite(e.y), "positions must be finite");
    last = e.time;
  }
  return 0;
}
