#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace eng {

// The two marks that differ between locales when numbers are shown. Groups are always of three
// digits.
struct NumberLocale {
  std::string groupSeparator = ",";
  std::string decimalPoint = ".";

  // "de-DE", "de_DE" and "de_DE.UTF-8" all name German (Germany). Unknown or empty names
  // ("C", "POSIX") answer the en-US marks.
  [[nodiscard]] static NumberLocale ForName(std::string_view localeName);

  friend bool operator==(const NumberLocale&, const NumberLocale&) = default;
};

// The locale the one-argument formatters use; en-US until set. Main thread only.
[[nodiscard]] const NumberLocale& CurrentNumberLocale();
void SetCurrentNumberLocale(NumberLocale locale);

// Sets the current locale for a scope (tests) and puts the previous one back.
class ScopedNumberLocale {
 public:
  explicit ScopedNumberLocale(NumberLocale locale);
  ~ScopedNumberLocale();
  ScopedNumberLocale(const ScopedNumberLocale&) = delete;
  ScopedNumberLocale& operator=(const ScopedNumberLocale&) = delete;

 private:
  NumberLocale m_previous;
};

// Formats a number by a numeric format string of the kinds the game's screens use:
//   "N0", "N2"      grouped by thousands, that many decimals
//   "F1", "F2"      that many decimals, no grouping
//   "D3"            integers only, at least that many digits
//   "00", "###,##0", "#,##0.00"   digit patterns: '0' a digit always shown, '#' a digit shown
//                   when significant, ',' between digit places turns grouping on, '.' decimals
// Rounding is half away from zero on the exact value. A negative number that rounds to zero is
// shown without a sign. An unsupported format string is logged and the number is shown plainly.
[[nodiscard]] std::string FormatNumber(std::int64_t value, std::string_view format,
                                       const NumberLocale& locale = CurrentNumberLocale());
[[nodiscard]] std::string FormatNumber(double value, std::string_view format,
                                       const NumberLocale& locale = CurrentNumberLocale());
// Lets an int, short or unsigned int pick the integer form rather than an ambiguous conversion.
template <std::integral T>
requires(std::signed_integral<T> || sizeof(T) < sizeof(std::int64_t)) [[nodiscard]] std::string
    FormatNumber(T value, std::string_view format, const NumberLocale& locale = CurrentNumberLocale()) {
  return FormatNumber(static_cast<std::int64_t>(value), format, locale);
}

// Composite pattern with numbered places: "{0:00}:{1:00}" with {9, 59} gives "09:59". A place
// without a format ("{0}") shows the number plainly; "{{" and "}}" are literal braces. A bad
// pattern (unclosed brace, missing argument) is logged and answered unchanged.
using NumberArg = std::variant<std::int64_t, double>;
[[nodiscard]] std::string FormatPattern(std::string_view pattern, std::initializer_list<NumberArg> args,
                                        const NumberLocale& locale = CurrentNumberLocale());

}  // namespace eng
