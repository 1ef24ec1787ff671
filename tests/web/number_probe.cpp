// Prints what the standard number conversions answer for a fixed set of texts and values; the
// native build and the web build (where the compatibility header stands in) must print the same
// lines (tests/web/numbers.sh compares them).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

template <class To, class From>
To Bits(From from) {  // the web build's library has no std::bit_cast
  static_assert(sizeof(To) == sizeof(From));
  To to;
  // Copying the bytes keeps the exact bit pattern and avoids reading an object through a pointer
  // of another type, which is undefined.
  std::memcpy(&to, &from, sizeof to);
  return to;
}

template <class T>
void Parse(std::string_view text) {
  // A marker value that both float and double hold exactly. A text that is no number leaves it in
  // place, so "abc" as a double prints bits c01d000000000000.
  T value = T(-7.25);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  unsigned long long bits = 0;
  // Must be decided at compile time: the branch not taken would instantiate Bits with two
  // different sizes and fail its assertion.
  if constexpr (sizeof(T) == 8)
    bits = Bits<uint64_t>(value);
  else
    bits = Bits<uint32_t>(value);
  // Error numbers differ between C libraries; their meaning must not.
  const char* error = r.ec == std::errc{}                      ? "none"
                      : r.ec == std::errc::invalid_argument    ? "invalid"
                      : r.ec == std::errc::result_out_of_range ? "range"
                                                               : "other";
  std::printf("parse%zu \"%.*s\" -> used %td, error %s, bits %llx\n", sizeof(T) * 8, static_cast<int>(text.size()),
              text.data(), r.ptr - text.data(), error, bits);
}

template <class T>
void Print(T value) {
  // Without a precision to_chars writes the shortest text that reads back as the same value, at
  // most 24 characters for a double, and adds no terminator; hence the explicit length below.
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::printf("text%zu %.*s\n", sizeof(T) * 8, static_cast<int>(r.ptr - buffer), buffer);
}

}  // namespace

int main() {
  // Several texts split the two types: "3.5e38" fits a double but exceeds a float, and "1e-46" is
  // too small for a float. "9007199254740993" is 2^53 + 1, halfway between two doubles.
  for (const char* text : {"0",
                           "-0",
                           "1.5e3",
                           "0.1",
                           "1e",
                           "1e+x",
                           ".5",
                           "5.",
                           "1e308",
                           "1.8e308",
                           "1e-310",
                           "2e-324",
                           "3.4028235e38",
                           "3.5e38",
                           "1e-46",
                           "inf",
                           "-Infinity",
                           "nan(x)",
                           "abc",
                           "+1",
                           "12ab",
                           "9007199254740993",
                           "0.000000000000000000000000000001"}) {
    Parse<double>(text);
    Parse<float>(text);
  }
  uint64_t state = 0x2545F4914F6CDD1Du;
  for (int i = 0; i < 3000; ++i) {
    // Unsigned arithmetic wraps modulo 2^64, so both builds walk the same sequence from the fixed
    // seed.
    state = state * 6364136223846793005u + 1442695040888963407u;
    const auto d = Bits<double>(state);
    const auto f = Bits<float>(static_cast<uint32_t>(state >> 32));
    if (!std::isnan(d)) Print(d);
    if (!std::isnan(f)) Print(f);
    // Powers of two from 2^-1000 to 2^999: the gap to the next double below is half the gap above,
    // an edge case for shortest output.
    Print(std::ldexp(1.0, static_cast<int>(state % 2000) - 1000));
    char buffer[400];
    const double v = static_cast<double>(state % 1000000) / 1000.0;
    // Thousandths cut to two decimals exercise rounding: 0.125 is an exact tie and goes to the
    // even digit, 0.12.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
    std::printf("fixed2 %.*s\n", static_cast<int>(r.ptr - buffer), buffer);
  }
  return 0;
}
