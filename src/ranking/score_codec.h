#pragma once
// The one format of every value the game sends to a leaderboard: the score and the player's
// country merged into one signed 64-bit number, so every row of the rank view can show a flag.
//
//   value = score * 1000 + country number
//
// The country number of a code of exactly two capital letters is (first - 'A') * 32 +
// (second - 'A'): 0 ("AA") to 825 ("ZZ"), "KR" is 337. Any other code (the "Empty" placeholder
// before the locale is known, lower case, another length) counts as 0, so it reads back as "AA".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tav::score_codec {

inline constexpr std::int64_t COUNTRY_SPAN = 1000;
// The largest score that packs, whatever the country.
inline constexpr std::int64_t MAX_PACKED_SCORE = (INT64_MAX - (COUNTRY_SPAN - 1)) / COUNTRY_SPAN;

[[nodiscard]] int CountryNumber(std::string_view strCountry);

// Nothing above MAX_PACKED_SCORE, or when a negative score's value would leave the 64-bit range.
[[nodiscard]] std::optional<std::int64_t> Pack(std::int64_t nScore, std::string_view strCountry);

struct Unpacked {
  std::int64_t nScore = 0;
  std::string strCountry;  // two characters
};

// Nothing for a negative value, which no packed score can be.
[[nodiscard]] std::optional<Unpacked> Unpack(std::int64_t nValue);

}  // namespace tav::score_codec
