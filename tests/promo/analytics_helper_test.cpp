/*
 * Checks the name, values and value order of the events that the analytics helper sends, as
 * recorded by the fixture's analytics service. Some values come from the call's argument and
 * others from the saved level, gold or selected special stage, so tests set that state before
 * sending. The star-mask tests write stage results straight into the preferences and compare the
 * two packed numbers.
 */
#include "promo/analytics_helper.h"

#include <functional>
#include <string>

#include "promo_fixture.h"

namespace tav {
namespace {

using Params = std::vector<eng::AnalyticsParam>;

// Level 12 and 750 gold are set for each test, so they can be recognised in events that read them
// from DataManager.
class AnalyticsHelperTest : public test::PromoTest {
 protected:
  AnalyticsHelperTest() {
    DataManager::instance()->LEVEL(12);
    DataManager::GOLD(750);
  }
  // Stores the stars under the key prefix followed by the stage number, so stage 64 has a key
  // ending in 64.
  static void Stars(int nStage, int nStars) {
    PrefsManager::EncyptSetInt(std::string(PrefsManager::KEY_USER_LEVEL_STAR_) + std::to_string(nStage), nStars);
  }
};

TEST_F(AnalyticsHelperTest, EveryEventWithItsValuesInOrder) {
  struct Case {
    std::function<void()> send;
    const char* name;
    Params values;
  };
  // BuyKey takes its stage from this setting and so reports 21, while PlaySpecial(11) reports its
  // own argument.
  GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_21);
  const Case cases[] = {
      {[] { AnalyticsHelper::LevelGame_LevelUp(12); }, "Level_409", {{"Stage", 12}}},
      {[] { AnalyticsHelper::AdvertiseFail(22); }, "AdvertiseFail2", {{"Type", 22}}},
      {[] { AnalyticsHelper::ClickFullAds(2); }, "ClickAdsFull", {{"Type", 2}, {"Level", 12}}},
      {[] { AnalyticsHelper::ByuBow(4); }, "Gold_Bow", {{"BowNo", 4}, {"Gold", 750}}},
      {[] { AnalyticsHelper::BuyKey(); }, "Gold_Key", {{"Stage", 21}}},
      {[] { AnalyticsHelper::BuyOneMoreTime(); }, "Gold_OneMoreTime", {{"Level", 12}}},
      {[] { AnalyticsHelper::BuyAimHelper(); }, "Gold_AimHelper", {{"Level", 12}}},
      {[] { AnalyticsHelper::BuyMuliigan(31); }, "Gold_Mulligan", {{"Stage", 31}}},
      {[] { AnalyticsHelper::Review(5); }, "Review", {{"Star", 5}}},
      {[] { AnalyticsHelper::ClickMyAds(11); }, "ClickMyAds", {{"Level", 12}, {"AdNo", 11}}},
      {[] { AnalyticsHelper::PlaySpecial(11); }, "Special_205", {{"Stage", 11}}},
      {[] { AnalyticsHelper::Attendance(100); }, "Attendance", {{"Gold", 100}}},
      {[] {
         AnalyticsHelper::LogCustomEvent("Custom", {{"A", 1}, {"B", 2}});
       },
       "Custom",
       {{"A", 1}, {"B", 2}}},
  };
  for (const Case& c : cases) {
    // Clearing first means that exactly one event must come from this call, so an extra one fails
    // the case too.
    m_analytics->events.clear();
    c.send();
    ASSERT_EQ(m_analytics->events.size(), 1u) << c.name;
    EXPECT_EQ(m_analytics->events[0].name, c.name);
    EXPECT_EQ(m_analytics->events[0].values, c.values) << c.name;
  }
  // The setting lives outside the fixture, so it is set to Stage_11 again for what runs next.
  GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_11);
}

TEST_F(AnalyticsHelperTest, LastLevelIsFollowedByTheStarMasks) {
  AnalyticsHelper::LevelGame_LevelUp(89);
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"Level_409"}));
  m_analytics->events.clear();
  // MAX_LEVEL is 90, as the Stage value shows; level 89 above sent no masks.
  AnalyticsHelper::LevelGame_LevelUp(GameSettings::MAX_LEVEL);
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"Level_409", "AllStar_409"}));
  EXPECT_EQ(m_analytics->events[0].values, (Params{{"Stage", 90}}));
}

TEST_F(AnalyticsHelperTest, AllStarMasks) {
  struct Case {
    std::vector<std::pair<int, int>> stars;  // stage, stars
    uint64_t dataH;
    uint64_t dataL;
  };
  // A stage with three stars sets one bit: stages 1 to 64 use bit n - 1 of DataL, later ones bit n
  // - 65 of DataH. Stage 90 gives bit 25, and stage 3 gives bit 2, which is 4.
  const Case cases[] = {
      {{}, 0, 0},
      {{{1, 3}, {64, 3}}, 0, 9223372036854775809ull},  // 1 + 2^63
      {{{65, 3}}, 1, 0},
      {{{90, 3}, {2, 2}, {3, 3}}, uint64_t{1} << 25, 4},  // two stars do not count
      {{{1, 1}, {65, 0}}, 0, 0},
  };
  for (const Case& c : cases) {
    // Each stage's key is deleted so that stars from the previous case do not stay in the masks.
    // The result is ignored, as many stages have no key.
    for (int stage = 1; stage <= GameSettings::MAX_LEVEL; ++stage)
      (void)PrefsManager::EncyptDeleteKey(std::string(PrefsManager::KEY_USER_LEVEL_STAR_) + std::to_string(stage));
    for (auto [stage, n] : c.stars) Stars(stage, n);
    m_analytics->events.clear();
    AnalyticsHelper::AllStar();
    ASSERT_EQ(m_analytics->events.size(), 1u);
    EXPECT_EQ(m_analytics->events[0].name, "AllStar_409");
    EXPECT_EQ(m_analytics->events[0].values, (Params{{"DataH", c.dataH}, {"DataL", c.dataL}}))
        << c.dataH << " " << c.dataL;
  }
}

}  // namespace
}  // namespace tav
