/*
 * Checks how numbers become display text: single values through FormatNumber, whole patterns
 * through FormatPattern, and the marks that a locale name selects. The value tables pair a number
 * and a format string with the exact text expected, and one parameterized test runs them all,
 * integers and doubles alike. Patterns, locale names and the scoped locale have tests of their
 * own. Most checks pass the locale explicitly; the last test leaves it out and relies on the
 * current locale, which ScopedNumberLocale changes for the length of a scope.
 */
#include "platform/device/number_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using eng::FormatNumber;
using eng::NumberLocale;

// Default marks: a comma between groups of three and a point before the decimals, as in 1,234.50.
const NumberLocale kEnUs{};
// The grouping mark comes first and the decimal mark second, so 1234.5 under "N2" gives 1.234,50.
const NumberLocale kDeDe{".", ","};

struct Case {
  eng::NumberArg value;
  const char* format;
  const char* expected;
  // The default lets a table row leave the locale out; only rows that test other marks name one.
  NumberLocale locale = kEnUs;
};

std::string Describe(const Case& c) {
  // This only labels a failure. It uses std::to_string rather than the formatter under test, so
  // the label stays readable when the formatter is what broke.
  return std::visit([](auto v) { return std::to_string(v); }, c.value) + " as \"" + c.format + "\"";
}

class FormatNumberTest : public testing::TestWithParam<Case> {};

TEST_P(FormatNumberTest, Formats) {
  const Case& c = GetParam();
  // The visitor passes on the type the variant holds, so integer rows and double rows each reach
  // FormatNumber with their own type.
  const std::string text = std::visit([&](auto v) { return FormatNumber(v, c.format, c.locale); }, c.value);
  EXPECT_EQ(text, c.expected) << Describe(c);
}

using I = std::int64_t;

// Zero padding counts digits and not the sign, so -7 under "00" is "-07", while 123 keeps all its
// digits. The int64 minimum is included because its magnitude does not fit the signed type, so
// simply negating it would overflow. A lone "#" shows no digit for zero, which gives an empty
// text.
INSTANTIATE_TEST_SUITE_P(Integers, FormatNumberTest,
                         testing::Values(Case{I{12345}, "N0", "12,345"}, Case{I{0}, "N0", "0"},
                                         Case{I{999}, "N0", "999"}, Case{I{1000}, "N0", "1,000"},
                                         Case{I{-1500}, "N0", "-1,500"}, Case{I{1234567}, "N0", "1,234,567"},
                                         Case{std::numeric_limits<I>::min(), "N0", "-9,223,372,036,854,775,808"},
                                         Case{I{250}, "N2", "250.00"}, Case{I{42}, "F1", "42.0"},
                                         Case{I{7}, "00", "07"}, Case{I{-7}, "00", "-07"}, Case{I{123}, "00", "123"},
                                         Case{I{0}, "###,##0", "0"}, Case{I{12}, "###,##0", "12"},
                                         Case{I{1234567}, "###,##0", "1,234,567"}, Case{I{7}, "D3", "007"},
                                         Case{I{0}, "#", ""}, Case{I{1234567}, "N0", "1.234.567", kDeDe},
                                         Case{I{1234567}, "###,##0", "1.234.567", kDeDe},
                                         // Not a format the screens use: shown plainly rather than guessed at.
                                         Case{I{12345}, "X", "12345"}, Case{I{5}, "0%", "5"}, Case{I{5}, "N123", "5"},
                                         Case{I{1234}, "", "1234"}));

// Rounding can carry into a new digit: 99.999 under "F2" becomes 100.00. The sign is dropped when
// the rounded result is zero, so -0.04 under "F1" is "0.0". Infinities and NaN are spelled out
// whatever the format.
INSTANTIATE_TEST_SUITE_P(Floats, FormatNumberTest,
                         testing::Values(
                             // Exact halves round away from zero; values just below a half (1.005, 9.95 in binary)
                             // round down.
                             Case{1234.5, "N0", "1,235"}, Case{2.5, "N0", "3"}, Case{-2.5, "N0", "-3"},
                             Case{0.125, "F2", "0.13"}, Case{1.005, "F2", "1.00"}, Case{9.95, "F1", "9.9"},
                             Case{9.96, "F1", "10.0"}, Case{99.999, "F2", "100.00"}, Case{12.345, "F1", "12.3"},
                             Case{1234.5, "F1", "1234.5"}, Case{1234.5, "N2", "1,234.50"}, Case{0.0, "F2", "0.00"},
                             Case{-0.04, "F1", "0.0"}, Case{-0.0, "N0", "0"}, Case{7.5, "00", "08"},
                             Case{1234.5, "#,##0.00", "1,234.50"}, Case{1.5, "0.##", "1.5"}, Case{2.0, "0.##", "2"},
                             Case{0.5, "#.##", ".5"}, Case{1e20, "N0", "100,000,000,000,000,000,000"},
                             Case{1234.5, "N2", "1.234,50", kDeDe}, Case{12.25, "F1", "12,3", kDeDe},
                             Case{std::numeric_limits<double>::infinity(), "N0", "Infinity"},
                             Case{-std::numeric_limits<double>::infinity(), "F1", "-Infinity"},
                             Case{std::numeric_limits<double>::quiet_NaN(), "F1", "NaN"},
                             // Integers-only format on a float, and no format at all.
                             Case{2.5, "D2", "2.5"}, Case{0.1, "", "0.1"}, Case{0.1, "", "0,1", kDeDe}));

TEST(FormatNumberTest, IntAndFloatArgumentsPickTheirForms) {
  EXPECT_EQ(FormatNumber(12345, "N0", kEnUs), "12,345");
  // Unsigned and float arguments are accepted directly, without the caller converting them to the
  // variant's types.
  EXPECT_EQ(FormatNumber(300u, "N1", kEnUs), "300.0");
  EXPECT_EQ(FormatNumber(1.25f, "F1", kEnUs), "1.3");  // 1.25f is exact, so a true half
}

TEST(FormatPatternTest, FillsNumberedPlaces) {
  struct PatternCase {
    const char* pattern;
    // An initializer_list only refers to its values. They stay alive here because the cases are
    // brace-initialized in place, which ties their lifetime to that of the array.
    std::initializer_list<eng::NumberArg> args;
    const char* expected;
  };
  const PatternCase cases[] = {
      {"{0:00}:{1:00}", {9, 59}, "09:59"},
      {"{0:00}:{1:00}", {I{10}, I{0}}, "10:00"},
      {"{0:00}", {I{123}}, "123"},
      {"{1} of {0}", {I{3}, I{1}}, "1 of 3"},
      {"+{0:N0}", {I{1500}}, "+1,500"},
      {"{0:F1} m", {12.34}, "12.3 m"},
      {"{{0}} {0}", {I{5}}, "{0} 5"},
      // Broken patterns come back unchanged.
      {"{0", {I{1}}, "{0"},
      {"{1}", {I{1}}, "{1}"},
      {"{x}", {I{1}}, "{x}"},
      {"a}b", {I{1}}, "a}b"},
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(eng::FormatPattern(c.pattern, c.args, kEnUs), c.expected) << c.pattern;
  }
}

TEST(NumberLocaleTest, ReadsMarksFromLocaleNames) {
  EXPECT_EQ(NumberLocale::ForName("en-US"), kEnUs);
  EXPECT_EQ(NumberLocale::ForName("ko_KR.UTF-8"), kEnUs);
  EXPECT_EQ(NumberLocale::ForName("C"), kEnUs);
  EXPECT_EQ(NumberLocale::ForName(""), kEnUs);
  EXPECT_EQ(NumberLocale::ForName("de-DE"), kDeDe);
  EXPECT_EQ(NumberLocale::ForName("de_DE.UTF-8"), kDeDe);
  // The region counts as well as the language: de_CH differs from de_DE here, and es_MX from es_ES
  // below.
  EXPECT_EQ(NumberLocale::ForName("de_CH"), (NumberLocale{"\u2019", "."}));
  EXPECT_EQ(NumberLocale::ForName("fr_FR"), (NumberLocale{"\u202F", ","}));
  EXPECT_EQ(NumberLocale::ForName("ru_RU"), (NumberLocale{"\u00A0", ","}));
  EXPECT_EQ(NumberLocale::ForName("es_MX"), kEnUs);
  EXPECT_EQ(NumberLocale::ForName("es_ES"), kDeDe);
}

TEST(NumberLocaleTest, ScopedLocaleDrivesTheDefaultArgumentAndRestores) {
  EXPECT_EQ(NumberLocale{}, kEnUs);
  // Read rather than assumed to be kEnUs, so the final check holds whatever locale the process
  // started with.
  const NumberLocale before = eng::CurrentNumberLocale();
  {
    const eng::ScopedNumberLocale german(NumberLocale::ForName("de-DE"));
    EXPECT_EQ(FormatNumber(1234567, "N0"), "1.234.567");
    EXPECT_EQ(eng::FormatPattern("{0:F2}", {2.5}), "2,50");
    {
      const eng::ScopedNumberLocale american(kEnUs);
      EXPECT_EQ(FormatNumber(1234567, "N0"), "1,234,567");
    }
    // Leaving the inner scope must bring back the German marks, not the marks from before both
    // scopes.
    EXPECT_EQ(FormatNumber(1234.5, "N1"), "1.234,5");
  }
  EXPECT_EQ(eng::CurrentNumberLocale(), before);
}

}  // namespace
