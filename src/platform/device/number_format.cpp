/*
 * Turns numbers into text in two steps. A format string is parsed into a Layout, then DigitsOf
 * splits the value into Digits rounded to that layout's maxFraction, and Render joins both with
 * the locale's marks. The layout has to come first because it decides where rounding happens.
 * FormatPattern walks a composite string and sends each numbered place through FormatNumber. The
 * current locale is one process-wide object without locking, which ScopedNumberLocale swaps and
 * puts back.
 */
#include "platform/device/number_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/core/log.h"

#include "platform/device/device_info.h"

namespace eng {
namespace {

// Both parsers keep to this limit: two precision digits cannot pass it, and PatternLayout refuses
// longer fractions. The buffer for doubles is sized by it.
constexpr int kMaxDecimals = 99;

// The magnitude of a number already rounded to the places it will show.
struct Digits {
  bool negative = false;
  std::string integer;   // no sign, may be "0"
  std::string fraction;  // exactly the rounded number of places
};

// How the digits are laid out; the standard letters and the digit patterns both end up here.
struct Layout {
  int minInteger = 1;
  bool grouped = false;
  int minFraction = 0;
  int maxFraction = 0;
};

Digits DigitsOf(std::int64_t value, int decimals) {
  // Negating after the cast to unsigned keeps the lowest value defined: -9223372036854775808 gives
  // 9223372036854775808, which does not fit in a signed 64-bit integer.
  const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude);
  // An integer has no fraction, so its places are zeros; Render trims the optional ones.
  return {value < 0, std::string(buffer.data(), result.ptr), std::string(decimals, '0')};
}

// Rounds half away from zero on the exact binary value. to_chars prints the exact expansion
// correctly rounded, and 30 guard places are enough: a double within 1e-30 relative of a tie
// is the tie itself, so the digit after the last kept place decides alone.
Digits DigitsOf(double value, int decimals) {
  constexpr int kGuard = 30;
  // Holds the longest case: 309 integer digits of the largest double, the point, 99 places and 30
  // guard places.
  std::array<char, 320 + kMaxDecimals + kGuard> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                    std::chars_format::fixed, decimals + kGuard);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  const std::size_t dot = text.find('.');
  std::string digits(text.substr(0, dot));
  digits += text.substr(dot + 1, static_cast<std::size_t>(decimals));
  // With two decimals, 0.125 gives digits "012" and next digit 5, so it becomes 0.13. 2.675 is
  // stored as 2.67499..., so its next digit is 4 and it stays 2.67.
  if (text[dot + 1 + static_cast<std::size_t>(decimals)] >= '5') {
    // Carries through trailing nines, across the point if need be. 9.99 to one place has digits
    // "99" and next digit 9: both turn to 0 and a 1 goes in front, giving "100".
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  // Counted from the right, because a carry may have added a digit in front: "100" with one
  // decimal splits into "10" and "0".
  const std::size_t split = digits.size() - static_cast<std::size_t>(decimals);
  return {std::signbit(value), digits.substr(0, split), digits.substr(split)};
}

// A separator goes before a digit when the digits left, itself included, are a multiple of three:
// "1234567" gets one at index 1 and index 4. The i > 0 test keeps "123" from starting with one.
std::string Grouped(std::string_view integer, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < integer.size(); ++i) {
    if (i > 0 && (integer.size() - i) % 3 == 0) out += separator;
    out += integer[i];
  }
  return out;
}

std::string Render(Digits digits, const Layout& layout, const NumberLocale& locale) {
  std::string& integer = digits.integer;
  // Leading zeros go first, even a lone "0", and minInteger then puts back what the format
  // demands. So 0.5 is "0.50" under "0.00" but ".50" under "#.00".
  integer.erase(0, integer.find_first_not_of('0'));
  // Padding comes before grouping so that added zeros are grouped too: 7 under "0,000" becomes
  // "0,007".
  if (integer.size() < static_cast<std::size_t>(layout.minInteger)) {
    integer.insert(0, static_cast<std::size_t>(layout.minInteger) - integer.size(), '0');
  }
  std::string& fraction = digits.fraction;
  // Drops only optional zeros: 1.5 under "0.0#" arrives with fraction "50" and leaves with "5".
  while (fraction.size() > static_cast<std::size_t>(layout.minFraction) && fraction.back() == '0') {
    fraction.pop_back();
  }
  const bool nonZero =
      integer.find_first_not_of('0') != std::string::npos || fraction.find_first_not_of('0') != std::string::npos;
  std::string out = digits.negative && nonZero ? "-" : "";
  out += layout.grouped ? Grouped(integer, locale.groupSeparator) : integer;
  if (!fraction.empty()) out += locale.decimalPoint + fraction;
  return out;
}

// "N2", "f1", "D5": a letter and up to two digits of precision.
std::optional<Layout> StandardLayout(std::string_view format, bool integerValue) {
  if (format.empty() || format.size() > 3) return std::nullopt;
  // Stays -1 for a bare letter, so "N" means two decimals while "N0" means none.
  int precision = -1;
  if (format.size() > 1) {
    const auto result = std::from_chars(format.data() + 1, format.data() + format.size(), precision);
    if (result.ec != std::errc{} || result.ptr != format.data() + format.size()) {
      return std::nullopt;
    }
  }
  switch (format[0]) {
    case 'N':
    case 'n': {
      const int places = precision < 0 ? 2 : precision;
      return Layout{1, true, places, places};
    }
    case 'F':
    case 'f': {
      const int places = precision < 0 ? 2 : precision;
      return Layout{1, false, places, places};
    }
    case 'D':
    case 'd':
      if (!integerValue) return std::nullopt;
      return Layout{precision < 0 ? 1 : precision, false, 0, 0};
    default:
      return std::nullopt;
  }
}

// "00", "###,##0", "#,##0.00": only digit places, grouping commas and one decimal point.
std::optional<Layout> PatternLayout(std::string_view format) {
  const std::size_t dot = format.find('.');
  const std::string_view integerPart = format.substr(0, dot);
  const std::string_view fractionPart = dot == std::string_view::npos ? std::string_view{} : format.substr(dot + 1);
  // A second point ends up in fractionPart and is refused there. Requiring a digit place before
  // the point refuses ".00" and keeps back() and front() below off an empty view.
  if (integerPart.find_first_not_of("#0,") != std::string_view::npos ||
      fractionPart.find_first_not_of("#0") != std::string_view::npos ||
      integerPart.find_first_of("#0") == std::string_view::npos) {
    return std::nullopt;
  }
  // A comma after the last digit place divides by a thousand; nothing here needs that.
  if (integerPart.back() == ',' || integerPart.front() == ',') return std::nullopt;
  if (fractionPart.size() > static_cast<std::size_t>(kMaxDecimals)) return std::nullopt;

  Layout layout;
  layout.grouped = integerPart.find(',') != std::string_view::npos;
  // Every digit place from the first '0' on is shown, '#' ones included.
  const std::size_t firstZero = integerPart.find('0');
  layout.minInteger = 0;
  if (firstZero != std::string_view::npos) {
    // Commas are not digit places: "#,##0" gives 1, "0,000" gives 4 and "0##" gives 3.
    for (char c : integerPart.substr(firstZero)) layout.minInteger += c != ',' ? 1 : 0;
  }
  const std::size_t lastZero = fractionPart.rfind('0');
  // Places up to the last '0' are required, '#' ones among them: "0.0#0#" gives a minimum of 3 and
  // a maximum of 4.
  layout.minFraction = lastZero == std::string_view::npos ? 0 : static_cast<int>(lastZero) + 1;
  layout.maxFraction = static_cast<int>(fractionPart.size());
  return layout;
}

// No string fits both forms, since a standard format starts with a letter and a pattern admits
// none.
std::optional<Layout> LayoutOf(std::string_view format, bool integerValue) {
  if (auto layout = StandardLayout(format, integerValue)) return layout;
  return PatternLayout(format);
}

std::string Plain(std::int64_t value) {
  Digits digits = DigitsOf(value, 0);
  return digits.negative ? "-" + digits.integer : digits.integer;
}

std::string Plain(double value, const NumberLocale& locale) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text(buffer.data(), result.ptr);
  if (const std::size_t dot = text.find('.'); dot != std::string::npos) {
    text.replace(dot, 1, locale.decimalPoint);
  }
  return text;
}

void LogUnsupported(std::string_view format) {
  eng::log::warn("# unsupported number format \"{}\"; showing the number plainly", format);
}

NumberLocale& Current() {
  static NumberLocale locale;
  return locale;
}

}  // namespace

NumberLocale NumberLocale::ForName(std::string_view localeName) {
  static constexpr const char* kNoBreakSpace = "\u00A0";
  static constexpr const char* kNarrowNoBreakSpace = "\u202F";
  const LocaleParts parts = ParseLocaleName(localeName);
  const std::string& lang = parts.language;
  // Country exceptions must come before the language lists below: "es_MX" would otherwise match
  // "es" and get the marks the wrong way round for Mexico.
  if (lang == "de" && (parts.country == "CH" || parts.country == "LI")) return {"\u2019", "."};
  if (lang == "es" && (parts.country == "MX" || parts.country == "US")) return {",", "."};
  if (lang == "pt" && parts.country == "PT") return {kNoBreakSpace, ","};
  if (lang == "fr") return {kNarrowNoBreakSpace, ","};
  for (const char* dotted : {"de", "es", "it", "pt", "nl", "id", "tr", "da", "el", "ro", "hr", "sr", "sl", "vi"}) {
    if (lang == dotted) return {".", ","};
  }
  for (const char* spaced :
       {"ru", "uk", "pl", "cs", "sk", "fi", "sv", "nb", "nn", "no", "hu", "bg", "lt", "lv", "et", "be"}) {
    if (lang == spaced) return {kNoBreakSpace, ","};
  }
  return {};
}

// The reference is to the live object, so a caller that keeps it sees later changes.
const NumberLocale& CurrentNumberLocale() { return Current(); }

void SetCurrentNumberLocale(NumberLocale locale) { Current() = std::move(locale); }

// The old locale is copied before the body overwrites it. Nested scopes must end in reverse order,
// or an outer locale is restored too early.
ScopedNumberLocale::ScopedNumberLocale(NumberLocale locale) : m_previous(Current()) { Current() = std::move(locale); }

ScopedNumberLocale::~ScopedNumberLocale() { Current() = std::move(m_previous); }

std::string FormatNumber(std::int64_t value, std::string_view format, const NumberLocale& locale) {
  if (format.empty()) return Plain(value);
  const std::optional<Layout> layout = LayoutOf(format, true);
  if (!layout) {
    LogUnsupported(format);
    return Plain(value);
  }
  return Render(DigitsOf(value, layout->maxFraction), *layout, locale);
}

std::string FormatNumber(double value, std::string_view format, const NumberLocale& locale) {
  // These must be answered before DigitsOf, which relies on finding a decimal point in the printed
  // text.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (format.empty()) return Plain(value, locale);
  const std::optional<Layout> layout = LayoutOf(format, false);
  if (!layout) {
    LogUnsupported(format);
    return Plain(value, locale);
  }
  return Render(DigitsOf(value, layout->maxFraction), *layout, locale);
}

std::string FormatPattern(std::string_view pattern, std::initializer_list<NumberArg> args, const NumberLocale& locale) {
  const auto fail = [&](std::string_view why) {
    eng::log::warn("# bad number pattern \"{}\": {}", pattern, why);
    return std::string(pattern);
  };
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    // Doubled braces are tested before single ones, so "{{0}}" comes out as the text "{0}" and
    // uses no argument.
    if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
      out += c;
      i += 2;
      continue;
    }
    if (c == '}') return fail("unmatched '}'");
    if (c != '{') {
      out += c;
      ++i;
      continue;
    }
    const std::size_t close = pattern.find('}', i);
    if (close == std::string_view::npos) return fail("unclosed '{'");
    const std::string_view place = pattern.substr(i + 1, close - i - 1);
    const std::size_t colon = place.find(':');
    const std::string_view indexText = place.substr(0, colon);
    const std::string_view format = colon == std::string_view::npos ? std::string_view{} : place.substr(colon + 1);
    std::size_t index = 0;
    const auto parsed = std::from_chars(indexText.data(), indexText.data() + indexText.size(), index);
    // The whole index must be digits: "{}", "{x}" and "{1x}" all fail, as does a number too large
    // for size_t. Failing discards the text built so far.
    if (indexText.empty() || parsed.ec != std::errc{} || parsed.ptr != indexText.data() + indexText.size()) {
      return fail("a place needs a number, as in {0} or {0:00}");
    }
    if (index >= args.size()) return fail("no number for a place");
    // The variant's type picks the integer or double form. An unsupported format inside a place
    // only shows that number plainly; the pattern goes on. Places may repeat or skip arguments.
    out += std::visit([&](auto number) { return FormatNumber(number, format, locale); }, *(args.begin() + index));
    i = close + 1;
  }
  return out;
}

}  // namespace eng
