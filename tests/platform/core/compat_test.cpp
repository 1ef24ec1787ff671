// The portable number conversions stand in for the standard library's in the web build, so here
// they must agree with it exactly: same accepted text, same error, same bits, same digits.
#include "platform/core/compat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Runs the same text or number through eng::compat and the standard library, so the library
// supplies the expected results. Two template helpers do the comparing, one for parsing and one
// for shortest printing, and the tests feed them edge cases and a repeatable stream of bit
// patterns. Fixed precision and a buffer that is too short are checked without a helper.
template <class T>
void ExpectSameParse(std::string_view text, std::chars_format fmt) {
  T ours = T(-7.25), theirs = T(-7.25);  // left alone on error, by both
  const auto a = eng::compat::FromChars(text.data(), text.data() + text.size(), ours, fmt);
  const auto b = std::from_chars(text.data(), text.data() + text.size(), theirs, fmt);
  SCOPED_TRACE(std::string(text) + " as " + (sizeof(T) == 4 ? "float" : "double") + " format " +
               std::to_string(static_cast<int>(fmt)));
  EXPECT_EQ(a.ec, b.ec);
  EXPECT_EQ(a.ptr - text.data(), b.ptr - text.data());
  // NaN payload bits may differ between the two, so being NaN and having the same sign is enough.
  if (std::isnan(theirs)) {
    EXPECT_TRUE(std::isnan(ours));
    EXPECT_EQ(std::signbit(ours), std::signbit(theirs));
  } else {
    // Comparing bytes tells -0 from 0, which == would not. After an error both still hold -7.25,
    // so this also catches a value written on failure.
    EXPECT_EQ(std::memcmp(&ours, &theirs, sizeof(T)), 0) << ours << " vs " << theirs;
  }
}

// Many cases pin down where parsing stops: in general format "1e+x" yields 1 and leaves "e+x"
// unread, while scientific format rejects it for want of an exponent. "9007199254740993" is 2^53 +
// 1, halfway between two doubles, and must round to the even one, 9007199254740992.
TEST(CompatNumbers, ParsesLikeTheLibrary) {
  const char* cases[] = {"0",
                         "-0",
                         "1",
                         "+1",
                         " 1",
                         "-",
                         ".",
                         "-.",
                         ".5",
                         "5.",
                         "1.5e3",
                         "1.5E-3",
                         "1e",
                         "1e+",
                         "1e+x",
                         "2.e5",
                         "1.2.3",
                         "0.1",
                         "3.14159265358979323846",
                         "1e308",
                         "1.7976931348623157e308",
                         "1.8e308",
                         "1e-310",
                         "4.9e-324",
                         "2e-324",
                         "1e-400",
                         "1e400",
                         "3.4028235e38",
                         "3.5e38",
                         "1e-40",
                         "1e-46",
                         "inf",
                         "-INF",
                         "Infinity",
                         "infinit",
                         "nan",
                         "-nan",
                         "nan(123)",
                         "nan(",
                         "NaN(abc_1)x",
                         "abc",
                         "",
                         "0x1p3",
                         "123456789012345678901234567890",
                         "0.000000000000000000000000000001",
                         "9007199254740993",
                         "2.2250738585072011e-308",
                         "12ab",
                         "7e0001"};
  for (const char* text : cases)
    for (auto fmt : {std::chars_format::general, std::chars_format::fixed, std::chars_format::scientific}) {
      ExpectSameParse<double>(text, fmt);
      // The type changes the outcome: 3.5e38 fits a double but overflows a float.
      ExpectSameParse<float>(text, fmt);
    }
}

template <class T>
void ExpectSameShortest(T value) {
  char ours[64], theirs[64];
  const auto a = eng::compat::ToChars(ours, ours + sizeof ours, value);
  const auto b = std::to_chars(theirs, theirs + sizeof theirs, value);
  ASSERT_EQ(a.ec, std::errc{});
  ASSERT_EQ(b.ec, std::errc{});
  EXPECT_EQ(std::string_view(ours, a.ptr), std::string_view(theirs, b.ptr)) << "bits of " << theirs;
}

// With no format given, the shorter of fixed and scientific notation wins, and fixed wins a tie.
// So 1e5 gives 1e+05 (five characters against six), but 0.001 stays as it is because 1e-03 is just
// as long.
TEST(CompatNumbers, ShortestTextLikeTheLibrary) {
  for (double v : {0.0,
                   -0.0,
                   1.0,
                   -1.5,
                   0.1,
                   0.2 + 0.1,
                   100.0,
                   1e5,
                   1e6,
                   123456.0,
                   1e16,
                   1e21,
                   1e22,
                   1e23,
                   0.001,
                   0.0001,
                   1e-5,
                   5e-324,
                   2.2250738585072014e-308,
                   1.7976931348623157e308,
                   9007199254740993.0,
                   std::ldexp(1.0, 100),
                   std::ldexp(1.0, -1000),
                   HUGE_VAL,
                   -HUGE_VAL,
                   std::nan("")})
    ExpectSameShortest(v);
  for (float v : {0.0f, 1.0f, 0.1f, 16777216.0f, 3.4028235e38f, 1e-45f, 1.17549435e-38f, 0.3f, 2.5f, 1e10f})
    ExpectSameShortest(v);
  // Bit patterns across the whole range, powers of two among them (a lopsided rounding interval).
  uint64_t state = 0x9E3779B97F4A7C15u;
  // The arithmetic wraps modulo 2^64 from a constant start, so each run tests the same values.
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const auto d = std::bit_cast<double>(state);
    // Takes the upper half because the low bits of such a generator repeat with short periods.
    const auto f = std::bit_cast<float>(static_cast<uint32_t>(state >> 32));
    if (!std::isnan(d)) ExpectSameShortest(d);
    if (!std::isnan(f)) ExpectSameShortest(f);
    // Exponents run from -1000 to 999 here and from -125 to 124 below, within the normal range of
    // each type.
    ExpectSameShortest(std::ldexp(1.0, static_cast<int>(state % 2000) - 1000));
    ExpectSameShortest(std::ldexp(1.0f, static_cast<int>(state % 250) - 125));
    if (HasFailure()) return;
  }
}

TEST(CompatNumbers, FixedPrecisionAndSmallBuffers) {
  for (double v : {0.0, 2.5, -2.5, 0.125, 1e300, 1.0 / 3, 5e-324, 123.456})
    for (int precision : {0, 1, 2, 5, 30}) {
      // The longest text, 1e300 with 30 decimals, takes 301 digits, a point and 30 more: 332
      // characters.
      char ours[400], theirs[400];
      const auto a = eng::compat::ToChars(ours, ours + sizeof ours, v, std::chars_format::fixed, precision);
      const auto b = std::to_chars(theirs, theirs + sizeof theirs, v, std::chars_format::fixed, precision);
      EXPECT_EQ(std::string_view(ours, a.ptr), std::string_view(theirs, b.ptr));
    }
  char tiny[3];
  // 12345 needs five characters and there is room for three, so the end pointer must be the end of
  // the buffer.
  const auto a = eng::compat::ToChars(tiny, tiny + sizeof tiny, 12345.0);
  EXPECT_EQ(a.ec, std::errc::value_too_large);
  EXPECT_EQ(a.ptr, tiny + sizeof tiny);
}

}  // namespace
