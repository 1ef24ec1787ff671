#include "ranking/score_codec.h"

namespace tav::score_codec {
namespace {

constexpr int kLetterBits = 32;

bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

int CountryNumber(std::string_view strCountry) {
  if (strCountry.size() != 2 || !IsCapital(strCountry[0]) || !IsCapital(strCountry[1])) return 0;
  return (strCountry[0] - 'A') * kLetterBits + (strCountry[1] - 'A');
}

std::optional<std::int64_t> Pack(std::int64_t nScore, std::string_view strCountry) {
  // The same bound for every country, so whether a score fits never depends on where it was made.
  if (nScore > MAX_PACKED_SCORE) return std::nullopt;
  std::int64_t value = 0;
  if (__builtin_mul_overflow(nScore, COUNTRY_SPAN, &value) ||
      __builtin_add_overflow(value, CountryNumber(strCountry), &value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<Unpacked> Unpack(std::int64_t nValue) {
  if (nValue < 0) return std::nullopt;
  const auto c = static_cast<int>(nValue % COUNTRY_SPAN);
  Unpacked out;
  out.nScore = nValue / COUNTRY_SPAN;
  // Values from elsewhere may hold numbers above 825; they still give two characters.
  out.strCountry = {static_cast<char>('A' + (c / kLetterBits) % kLetterBits), static_cast<char>('A' + c % kLetterBits)};
  return out;
}

}  // namespace tav::score_codec
