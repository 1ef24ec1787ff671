/*
 * Checks the balloon game, first its rules as plain functions and then the real scene from
 * countdown to result. The scene tests either wait for balloons thrown by the catapults or raise
 * the hit event directly, which counts hits without any arrow. Hits count only while the game is
 * playing, so each scene test waits out the countdown before it expects a score. The stream of
 * balloon kinds is used up from its end, and the remaining count tells how far the throws have
 * come.
 */
#include "special/special_game2.h"

#include <map>
#include <vector>

#include "level/arrow.h"
#include "platform/core/transform.h"
#include "special_games_fixture.h"
#include "stage/explosives.h"
#include "stage/scenery.h"

namespace tav::test {
namespace {

// Both limits are exclusive: 20 hits or exactly 30.0 seconds play on, while 21 hits end the game
// even at half a second.
TEST(SpecialGame2Rules, TheGameEndsPastThirtySecondsOrPastTwentyHits) {
  struct Case {
    int hits;
    float seconds;
    bool over;
  };
  const Case cases[] = {{0, 0.0f, false},  {20, 29.9f, false}, {21, 0.5f, true},
                        {0, 30.0f, false}, {0, 30.01f, true},  {22, 10.0f, true}};
  for (const Case& c : cases) EXPECT_EQ(SpecialGame2::IsOver(c.hits, c.seconds), c.over) << c.hits << " " << c.seconds;
}

TEST(SpecialGame2Rules, TheStreamHoldsEveryBalloonOfTheGameShuffled) {
  std::vector<int> stream = SpecialGame2::StreamOf({300, 200, 100});
  // Kept as the sorted reference; a shuffle of 600 entries giving back this very order is too
  // unlikely to matter.
  const std::vector<int> ordered = stream;
  SpecialGame2::Shuffle(stream);
  ASSERT_EQ(stream.size(), 600u);
  std::map<int, int> byKind;
  for (int k : stream) ++byKind[k];
  EXPECT_EQ(byKind, (std::map<int, int>{{0, 300}, {1, 200}, {2, 100}}));
  EXPECT_NE(stream, ordered) << "not shuffled";
  // A zero or negative count adds nothing, so only the two balloons of kind 2 remain.
  EXPECT_TRUE(SpecialGame2::StreamOf({0, -3, 2}) == (std::vector<int>{2, 2}));
}

class SpecialGame2Test : public SpecialGamesFixture {
 protected:
  void SetUp() override {
    Open("SpecialGame2_1");
    ASSERT_NE(balloons(), nullptr);
  }
  [[nodiscard]] static std::vector<Balloon*> InTheAir() { return eng::FindObjectsOfType<Balloon>(); }
  /// Bursts as if an arrow had hit a balloon of kind 0.
  static void Burst(int n) {
    // Only the event is raised, so no balloon has to be in the air and none is taken from the
    // stream.
    for (int i = 0; i < n; ++i) Balloon::ActionHit.Raise(0, eng::Vec2{});
  }
};

TEST_F(SpecialGame2Test, FiveSecondsOfCountdownThenVolleysFromAlternatingCatapults) {
  EXPECT_EQ(balloons()->STATE(), SpecialGame2::GameState::Ready);
  EXPECT_TRUE(Shown("UI/StartCount"));
  EXPECT_EQ(balloons()->remainCount(), 600);
  // Stops just short of the five seconds, so the checks below still see the countdown.
  h.Seconds(4.9);
  EXPECT_EQ(GameSettings::SPECIAL_eNO(), GameSettings::eSpecial::Stage_21);
  EXPECT_EQ(balloons()->STATE(), SpecialGame2::GameState::Ready);
  EXPECT_FALSE(player()->READY()) << "no shot before the start";
  EXPECT_TRUE(InTheAir().empty());
  ASSERT_TRUE(h.RunUntil([] { return balloons()->IS_PLAYING(); }, 0.5));
  ASSERT_TRUE(h.RunUntil([] { return player()->READY(); }, 2)) << "the game readies the bow itself";

  // The first volley: balloons 599 and 598 of the stream, from catapults 599 % 2 and 598 % 2.
  const std::vector<int> stream = balloons()->shellList();
  ASSERT_TRUE(h.RunUntil([] { return InTheAir().size() >= 2; }, 3));
  EXPECT_EQ(balloons()->remainCount(), 598);
  const eng::GameObject* cup0 = h.Find("Catapult_0/Arm/Cup");
  const eng::GameObject* cup1 = h.Find("Catapult_1/Arm/Cup");
  ASSERT_TRUE(cup0 && cup1);
  // Keyed by the nearer catapult, 0 or 1, not by balloon kind; the value is the number of balloons
  // found beside it.
  std::map<int, float> xByKind;
  for (Balloon* b : InTheAir()) {
    const float x = b->transform().position().x;
    const float d0 = std::abs(x - cup0->transform().position().x), d1 = std::abs(x - cup1->transform().position().x);
    // Holds only because the balloons are looked at as soon as both exist, before they have flown
    // far.
    EXPECT_LT(std::min(d0, d1), 0.6f) << "thrown from a cup";
    xByKind[d1 < d0 ? 1 : 0] += 1;
  }
  EXPECT_EQ(xByKind[0], 1) << "one balloon from each catapult";
  EXPECT_EQ(xByKind[1], 1);
  std::vector<int> kinds;
  for (Balloon* b : InTheAir()) kinds.push_back(static_cast<int>(b->m_eType));
  // The order in which the scene lists its balloons says nothing about the stream, so both sides
  // are sorted before comparing.
  std::sort(kinds.begin(), kinds.end());
  std::vector<int> expected{stream[599], stream[598]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(kinds, expected) << "thrown from the end of the stream";
}

TEST_F(SpecialGame2Test, WithoutAHitTheResultComesJustAfterThirtySecondsOfPlay) {
  ASSERT_TRUE(h.RunUntil([] { return balloons()->IS_PLAYING(); }, 6));
  const double start = h.engine().time().unscaledTime;
  // The limit of 32 s only stops a game that never ends; the real bounds are checked on the
  // measured time.
  ASSERT_TRUE(h.RunUntil([] { return ResultShown(); }, 32));
  const double played = h.engine().time().unscaledTime - start;
  EXPECT_GT(played, 30.0);
  EXPECT_LT(played, 30.1);
  EXPECT_EQ(balloons()->STATE(), SpecialGame2::GameState::Finish);
  EXPECT_EQ(h.Label("UI/Hud/Hits/Value"), "0");
  // A throw under way at the end still lets go of its balloons; nothing more is thrown.
  h.Seconds(1);
  // Read after one second, once a throw begun before the end has let go; three more seconds must
  // not change it.
  const int thrown = 600 - balloons()->remainCount();
  h.Seconds(3);
  EXPECT_EQ(600 - balloons()->remainCount(), thrown) << "no volley after the end";
}

TEST_F(SpecialGame2Test, TwentyHitsPlayOnTheTwentyFirstEndsAndLaterBurstsCountForNothing) {
  Burst(3);
  EXPECT_EQ(balloons()->totalHit(), 0) << "bursts during the countdown do not count";
  ASSERT_TRUE(h.RunUntil([] { return balloons()->IS_PLAYING(); }, 6));
  Burst(20);
  h.Frames(2);
  EXPECT_TRUE(balloons()->IS_PLAYING());
  EXPECT_EQ(h.Label("UI/Hud/Hits/Value"), "20");
  Burst(1);
  h.Frames(1);
  EXPECT_EQ(balloons()->STATE(), SpecialGame2::GameState::Finish);
  EXPECT_TRUE(ResultShown());
  Burst(2);
  // 20 + 1 were counted during play, and the two bursts after the end are left out.
  EXPECT_EQ(balloons()->totalHit(), 21);
  EXPECT_EQ(h.Label("UI/Hud/Hits/Value"), "21");

  // A retry starts afresh, from the countdown.
  balloons()->gameObject()->SendMessage("OnMsgRetry");
  EXPECT_EQ(balloons()->totalHit(), 0);
  // The hits are cleared at once, but the state still reads Finish right after the message, so the
  // new start has to be awaited.
  EXPECT_EQ(balloons()->STATE(), SpecialGame2::GameState::Finish);
  ASSERT_TRUE(h.RunUntil([] { return balloons()->IS_PLAYING(); }, 6));
  EXPECT_EQ(balloons()->remainCount(), 600);
}

TEST_F(SpecialGame2Test, AnArrowThroughABalloonCountsItsKind) {
  ASSERT_TRUE(h.RunUntil([] { return balloons()->IS_PLAYING(); }, 6));
  ASSERT_TRUE(h.RunUntil([] { return !InTheAir().empty(); }, 3));
  Balloon* target = InTheAir().front();
  // Read before the shot, since the balloon may be gone once it is hit.
  const int kind = static_cast<int>(target->m_eType);
  // An arrow fired from just left of the balloon, straight at it.
  eng::GameObject* go =
      eng::Instantiate(eng::TemplateRef("Arrow"), target->transform().position() + eng::Vec2{-0.8f, 0}, 0.0f);
  ASSERT_NE(go, nullptr);
  go->GetComponent<Arrow>()->Fire(900, false);
  ASSERT_TRUE(h.RunUntil([] { return balloons()->totalHit() == 1; }, 1));
  // Hits are kept per kind, with the kind as index, beside the total shown on the hud.
  EXPECT_EQ(balloons()->hits()[static_cast<size_t>(kind)], 1);
  EXPECT_EQ(h.Label("UI/Hud/Hits/Value"), "1");
}

}  // namespace
}  // namespace tav::test
