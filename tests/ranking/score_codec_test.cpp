/*
 * Checks how a score and a two-letter country share one 64-bit number, and how scores are turned
 * into display text. The codec tests go from Pack to Unpack and then through both combined, while
 * the SplitScore test covers the manager's own way of reading the same number. The display tests
 * need no scene or services, but they fix the number locale first because separators depend on it.
 */
#include "ranking/score_codec.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/device/number_format.h"
#include "ranking/rank_manager.h"

namespace tav {
namespace {

TEST(ScoreCodec, PacksTheCountryBesideTheScore) {
  struct Case {
    std::int64_t score;
    const char* country;
    std::int64_t packed;
  };
  // The country number is the first letter times 32 plus the second, counting from A = 0: "KR" is
  // 10 * 32 + 17 = 337, and 4730 * 1000 + 337 = 4730337. Anything but two capital letters counts
  // as 0, the same as "AA"; "@" and "[" are the characters just outside A to Z.
  const Case cases[] = {
      {4730, "KR", 4730337},
      {4730, "AA", 4730000},
      {0, "ZZ", 825},
      {12, "Empty", 12000},
      {12, "kr", 12000},
      {12, "K", 12000},
      {12, "KRW", 12000},
      {12, "", 12000},
      {12, "K1", 12000},
      {1, "@A", 1000},
      {1, "[A", 1000},
      {-5, "KR", -4663},
      {score_codec::MAX_PACKED_SCORE, "ZZ", score_codec::MAX_PACKED_SCORE * 1000 + 825},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.score << " " << c.country);
    EXPECT_EQ(score_codec::Pack(c.score, c.country), c.packed);
  }
  // Multiplying by 1000 would leave the 64-bit range in either direction, so Pack returns nothing
  // instead of a wrapped value.
  EXPECT_EQ(score_codec::Pack(score_codec::MAX_PACKED_SCORE + 1, "AA"), std::nullopt);
  EXPECT_EQ(score_codec::Pack(INT64_MIN / 10, "AA"), std::nullopt);
}

TEST(ScoreCodec, UnpacksScoreAndCountry) {
  struct Case {
    std::int64_t packed;
    std::int64_t score;
    const char* country;
  };
  // INT64_MAX ends in 807, which is 25 * 32 + 7 and so "ZH". 999 is 31 * 32 + 7, and 31 places
  // after "A" is the backquote.
  const Case cases[] = {
      {4730337, 4730, "KR"}, {4730000, 4730, "AA"}, {825, 0, "ZZ"}, {0, 0, "AA"}, {INT64_MAX, INT64_MAX / 1000, "ZH"},
      {999, 0, "`H"},  // above "ZZ": no country of ours, still two characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    const auto unpacked = score_codec::Unpack(c.packed);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(unpacked->nScore, c.score);
    EXPECT_EQ(unpacked->strCountry, c.country);
  }
  // Negative values are refused although Pack produces them for negative scores, so those do not
  // survive a round trip.
  EXPECT_FALSE(score_codec::Unpack(-1));
  EXPECT_FALSE(score_codec::Unpack(INT64_MIN));
}

TEST(ScoreCodec, EveryCountryRoundTripsBelowTheThousands) {
  for (char a = 'A'; a <= 'Z'; ++a) {
    for (char b = 'A'; b <= 'Z'; ++b) {
      const std::string country{a, b};
      const int number = score_codec::CountryNumber(country);
      ASSERT_GE(number, 0);
      // "ZZ" gives the largest number, 25 * 32 + 25 = 825. Staying below 1000 keeps the country
      // from spilling into the score.
      ASSERT_LE(number, 825) << country;
      const auto unpacked = score_codec::Unpack(*score_codec::Pack(987654, country));
      ASSERT_TRUE(unpacked);
      EXPECT_EQ(unpacked->nScore, 987654);
      EXPECT_EQ(unpacked->strCountry, country);
    }
  }
}

TEST(ScoreCodec, SplitScoreRefusesNegativeValuesAndLeavesTheOutputs) {
  std::string country = "US";
  std::int64_t score = 77;
  // A refused value leaves both outputs untouched, so callers must check the result or set
  // defaults beforehand.
  EXPECT_FALSE(gRankManager::SplitScore_3(-4663, country, score));
  EXPECT_EQ(country, "US");
  EXPECT_EQ(score, 77);
  gRankManager::SplitScore(11, 4730337, country, score);
  EXPECT_EQ(country, "KR");
  EXPECT_EQ(score, 4730);
}

TEST(ScoreString, EveryDisplayKind) {
  const eng::ScopedNumberLocale english(eng::NumberLocale{});
  // Three counts in one number: the first from bit 32 up, the other two in 8 bits each from bits
  // 24 and 16.
  const std::int64_t star = (std::int64_t{3} << 32) | (std::int64_t{2} << 24) | (std::int64_t{1} << 16);
  // The middle count is at its 8-bit limit of 255, and the filled low 16 bits must not show in the
  // text.
  const std::int64_t wideStar = (std::int64_t{12} << 32) | (std::int64_t{255} << 24) | (std::int64_t{0} << 16) | 0xFFFF;
  struct Case {
    RankType type;
    std::int64_t score;
    const char* text;
  };
  // Some values stand for no score and show a dash: 99999 for Point, 0 and 999999999 for Score.
  // The same number can be ordinary elsewhere, as 99999 is "999.99" for Percent. Korvex keeps its
  // second number in the low 4 bits, so 57 * 16 + 9 shows 57 and 9. A type outside the known ones
  // prints the plain number.
  const Case cases[] = {
      {RankType::Point, 99999, "-"},
      {RankType::Point, 4730, "47.30"},
      {RankType::Point, 0, "0.00"},
      {RankType::Point, 5, "0.05"},
      {RankType::Point, 123456, "1234.56"},
      {RankType::Star, 0, " -    -    - "},
      {RankType::Star, star, " 3    2    1"},
      {RankType::Star, wideStar, "12   255    0"},
      {RankType::Distance, 1000, "1000"},
      {RankType::Distance, 0, "0"},
      {RankType::Score, 0, "-"},
      {RankType::Score, 999999999, "-"},
      {RankType::Score, 1234567, "1,234,567"},
      {RankType::Score, 999, "999"},
      {RankType::Korvex, 999999999, "-"},
      {RankType::Korvex, (57 << 4) | 9, " 57     9"},
      {RankType::Korvex, 0, "  0     0"},
      {RankType::Percent, 0, "-"},
      {RankType::Percent, 9950, "99.50"},
      {RankType::Percent, 99999, "999.99"},
      {static_cast<RankType>(9), 4730, "4730"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.type) << " " << c.score);
    EXPECT_EQ(gRankManager::GetScoreString(c.score, c.type), c.text);
  }
}

TEST(ScoreString, FollowsTheNumberLocale) {
  // The scoped locale swaps both separators: points group the thousands and a comma marks the
  // decimals.
  const eng::ScopedNumberLocale german(eng::NumberLocale::ForName("de_DE"));
  EXPECT_EQ(gRankManager::GetScoreString(1234567, RankType::Score), "1.234.567");
  EXPECT_EQ(gRankManager::GetScoreString(4730, RankType::Point), "47,30");
}

}  // namespace
}  // namespace tav
