#include "platform/core/compat.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace eng::compat {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when [p, last) starts with `word`, ignoring case.
bool StartsWithWord(const char* p, const char* last, const char* word) {
  const size_t n = std::strlen(word);
  if (static_cast<size_t>(last - p) < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (Lower(p[i]) != word[i]) return false;
  return true;
}

double Parse(const std::string& text, double*) { return std::strtod(text.c_str(), nullptr); }
float Parse(const std::string& text, float*) { return std::strtof(text.c_str(), nullptr); }

template <class T>
std::from_chars_result FromCharsImpl(const char* first, const char* last, T& value, std::chars_format fmt) {
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (negative) ++p;
  if (StartsWithWord(p, last, "inf")) {
    p += StartsWithWord(p, last, "infinity") ? 8 : 3;
    value = negative ? -HUGE_VAL : HUGE_VAL;
    return {p, std::errc{}};
  }
  if (StartsWithWord(p, last, "nan")) {
    p += 3;
    // An optional "(chars)" of letters, digits and underscores belongs to the number.
    if (p != last && *p == '(') {
      const char* q = p + 1;
      while (q != last && (IsDigit(*q) || (Lower(*q) >= 'a' && Lower(*q) <= 'z') || *q == '_')) ++q;
      if (q != last && *q == ')') p = q + 1;
    }
    value = negative ? -std::numeric_limits<T>::quiet_NaN() : std::numeric_limits<T>::quiet_NaN();
    return {p, std::errc{}};
  }
  const char* digitsStart = p;
  size_t digits = 0;
  while (p != last && IsDigit(*p)) ++p, ++digits;
  if (p != last && *p == '.') {
    ++p;
    while (p != last && IsDigit(*p)) ++p, ++digits;
  }
  if (digits == 0) return {first, std::errc::invalid_argument};
  const char* mantissaEnd = p;
  const bool exponentAllowed = fmt != std::chars_format::fixed;
  const bool exponentRequired = fmt == std::chars_format::scientific;
  bool hasExponent = false;
  if (exponentAllowed && p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    if (q != last && IsDigit(*q)) {
      while (q != last && IsDigit(*q)) ++q;
      p = q;
      hasExponent = true;
    }
  }
  if (exponentRequired && !hasExponent) return {first, std::errc::invalid_argument};
  if (!hasExponent) p = mantissaEnd;
  std::string text(negative ? "-" : "");
  text.append(digitsStart, p);
  errno = 0;
  const T parsed = Parse(text, static_cast<T*>(nullptr));
  if (errno == ERANGE) {
    // Out of range means the value would round to infinity or to zero; a result that merely
    // lands among the subnormals is an ordinary one.
    if (std::isinf(parsed) || parsed == 0) return {p, std::errc::result_out_of_range};
  }
  value = parsed;
  return {p, std::errc{}};
}

std::to_chars_result Copy(char* first, char* last, const std::string& text) {
  if (static_cast<size_t>(last - first) < text.size()) return {last, std::errc::value_too_large};
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), std::errc{}};
}

// The decimal digits (no leading or trailing zeros) and exponent of `value`'s correctly rounded
// form with `precision` significant digits: value ~ 0.d1d2... * 10^(exponent + 1).
void Scientific(double value, int precision, std::string& digits, int& exponent) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
  digits.clear();
  const char* p = buffer;
  if (*p == '-') ++p;
  for (; *p && *p != 'e'; ++p)
    if (IsDigit(*p)) digits.push_back(*p);
  exponent = std::atoi(p + 1);
}

std::string Compose(bool negative, double magnitude, const std::string& digits, int exponent) {
  const int n = static_cast<int>(digits.size());
  std::string fixed;
  if (exponent >= 0) {
    if (exponent + 1 > n) {
      // Padded with zeros the shortest digits would be as long as the exact integer, which is
      // then the closer of the two: fixed notation prints the value itself.
      char buffer[320];
      std::snprintf(buffer, sizeof buffer, "%.0f", magnitude);
      fixed = buffer;
    } else if (exponent + 1 == n) {
      fixed = digits;
    } else {
      fixed =
          digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
    }
  } else {
    fixed = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }
  std::string scientific = digits.substr(0, 1);
  if (n > 1) scientific += "." + digits.substr(1);
  char tail[16];
  std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  scientific += tail;
  // The shorter notation wins; fixed on a tie.
  return (negative ? "-" : "") + (scientific.size() < fixed.size() ? scientific : fixed);
}

template <class T>
std::to_chars_result ShortestImpl(char* first, char* last, T value, int maxDigits) {
  if (std::isnan(value)) return Copy(first, last, std::signbit(value) ? "-nan" : "nan");
  if (std::isinf(value)) return Copy(first, last, value < 0 ? "-inf" : "inf");
  if (value == 0) return Copy(first, last, std::signbit(value) ? "-0" : "0");
  const bool negative = value < 0;
  const double magnitude = std::fabs(static_cast<double>(value));
  std::string digits;
  int exponent = 0;
  for (int precision = 1; precision <= maxDigits; ++precision) {
    Scientific(magnitude, precision, digits, exponent);
    // The correctly rounded digits are the nearest of their length; where the value sits on a
    // power of two its rounding interval is lopsided, and a neighbour of them may read back when
    // they do not.
    const uint64_t rounded = std::strtoull(digits.c_str(), nullptr, 10);
    for (const uint64_t candidate : {rounded, rounded - 1, rounded + 1}) {
      std::string text = std::to_string(candidate);
      int e = exponent + static_cast<int>(text.size()) - precision;
      if (candidate == 0) continue;
      std::string sci = text.substr(0, 1) + "." + text.substr(1) + "e" + std::to_string(e);
      if (Parse(sci, static_cast<T*>(nullptr)) == static_cast<T>(magnitude)) {
        while (text.size() > 1 && text.back() == '0') text.pop_back();
        return Copy(first, last, Compose(negative, magnitude, text, e));
      }
    }
  }
  // Unreachable: max_digits10 digits always read back.
  Scientific(magnitude, maxDigits, digits, exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return Copy(first, last, Compose(negative, magnitude, digits, exponent));
}

}  // namespace

std::from_chars_result FromChars(const char* first, const char* last, double& value, std::chars_format fmt) {
  return FromCharsImpl(first, last, value, fmt);
}

std::from_chars_result FromChars(const char* first, const char* last, float& value, std::chars_format fmt) {
  return FromCharsImpl(first, last, value, fmt);
}

std::to_chars_result ToChars(char* first, char* last, double value) { return ShortestImpl(first, last, value, 17); }

std::to_chars_result ToChars(char* first, char* last, float value) { return ShortestImpl(first, last, value, 9); }

std::to_chars_result ToChars(char* first, char* last, double value, std::chars_format fmt, int precision) {
  const char* pattern = fmt == std::chars_format::scientific ? "%.*e"
                        : fmt == std::chars_format::general  ? "%.*g"
                                                             : "%.*f";
  const int n = std::snprintf(nullptr, 0, pattern, precision, value);
  if (n < 0) return {last, std::errc::value_too_large};
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), pattern, precision, value);
  text.resize(static_cast<size_t>(n));
  return Copy(first, last, text);
}

}  // namespace eng::compat
