/*
 * Checks the distance shot: its score and sign rules as plain functions, then whole shots in the
 * real scene. A shot is made by holding the pad for a chosen time; the arrow flies, its stop is
 * reported, and after a delay the score lands in the next row and the bow is readied again. Tests
 * that need an exact distance hand the stop to the game directly instead. Since a shot stays
 * pending until it is recorded, tests wait for that before they read a row or expect a mulligan to
 * work.
 */
#include "special/special_game3.h"

#include <cmath>

#include "data/data_manager.h"
#include "level/arrow.h"
#include "special/special_score.h"
#include "special_games_fixture.h"

namespace tav::test {
namespace {

using Sign = SpecialGame3::eSign;

TEST(SpecialGame3Rules, ShotScoreIsFiftyAUnitRightOfTheBowman) {
  struct Case {
    float dist, playerX;
    int score;
  };
  const Case cases[] = {
      {14.0f, -6.0f, 1000},    // 20 units: 100.0 on the board
      {13.41f, -6.0f, 970},    // the perfect sound from here on
      {14.019f, -6.0f, 1000},  // truncated, not rounded
      {-6.0f, -6.0f, 0},       // at his feet
      {-7.5f, -6.0f, 0},       // behind him: never negative
      {-1.0f, -6.0f, 250},     // an arrow that touched nothing reports -1
      {25.0f, -6.0f, 1550},
  };
  // The score is 50 * (dist - playerX), cut to a whole number and held at 0 or above: 13.41 + 6 =
  // 19.41 units give 970.5, so 970. There is no upper limit: 31 units give 1550.
  for (const Case& c : cases)
    EXPECT_EQ(SpecialGame3::ShotScore(c.dist, c.playerX), c.score) << c.dist << " from " << c.playerX;
}

TEST(SpecialGame3Rules, TheShotPanelSignFollowsThePerfectBand) {
  struct Case {
    float control;
    Sign sign;
  };
  // Each band includes its upper edge: 0.99 is still Percent and 1.002 still Perfect, and the next
  // step above changes the sign.
  const Case cases[] = {{0.0f, Sign::Percent},    {0.5f, Sign::Percent}, {0.99f, Sign::Percent},
                        {0.9901f, Sign::Perfect}, {1.0f, Sign::Perfect}, {1.002f, Sign::Perfect},
                        {1.0021f, Sign::Over},    {1.05f, Sign::Over}};
  for (const Case& c : cases) EXPECT_EQ(SpecialGame3::SignOf(c.control), c.sign) << c.control;
}

class SpecialGame3Test : public SpecialGamesFixture {
 protected:
  // Waits until play has begun, so each test body starts with a full quiver and can shoot without
  // a start sequence of its own.
  void SetUp() override {
    Open("SpecialGame3_1");
    ASSERT_NE(distance(), nullptr);
    ASSERT_TRUE(h.RunUntil([] { return distance()->IS_PLAYING(); }, 10));
  }
  [[nodiscard]] static int ArrowsLeft() { return player()->ARROW_CNT(); }
  /// Runs until the shot in the air is on the board and the bow is ready (or the game is over).
  bool UntilRecorded() {
    // The pending shot is awaited first, as the bow comes back only later. After the last arrow it
    // never does, so the end of play also ends the second wait.
    return h.RunUntil([] { return !distance()->shotPending(); }, 15) &&
           h.RunUntil([] { return player()->READY() || !distance()->IS_PLAYING(); }, 5);
  }
  [[nodiscard]] std::string Row(int i) const { return h.Label("UI/Score/Bar_" + std::to_string(i) + "/Label_Score"); }
};

TEST_F(SpecialGame3Test, OpensOnItsOwnLeaderboardWithFiveRowsAndTheGauge) {
  EXPECT_EQ(GameSettings::SPECIAL_eNO(), GameSettings::eSpecial::Stage_31);
  EXPECT_EQ(distance()->ARROW_MAX(), 5);
  EXPECT_EQ(ArrowsLeft(), 5);
  EXPECT_TRUE(Shown("UI/Gauge"));
  EXPECT_FALSE(Shown("UI/Shot"));
  EXPECT_FALSE(Shown("UI/Mulligan")) << "no mulligan before a shot is on the board";
  EXPECT_EQ(h.Label("UI/Hud/Best/Value"), "0.0");
}

// One game, one release per row of the table: the shot panel's reading right after the shot,
// and the gauge marker's place while the string was held.
TEST_F(SpecialGame3Test, ThePanelShowsPercentPerfectOrOverByHowLongTheStringWasHeld) {
  struct Case {
    double hold;
    float control;  // about
    bool percent, perfect, over;
  };
  // The draw gains about 0.5 a second up to full at 2 s; past that it creeps, so 0.6 s more gives
  // about 1.05 and not 1.3.
  const Case cases[] = {
      {1.0, 0.5f, true, false, false},
      {2.0, 1.0f, false, true, false},
      {2.6, 1.05f, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hold);
    ASSERT_TRUE(player()->READY() || h.RunUntil([] { return player()->READY(); }, 10));
    h.Press(kPadX, kPadY);
    h.Seconds(c.hold);
    // Read while the string is still held, since the release hides the gauge.
    const float marker = h.Find("UI/Gauge/Marker")->transform().localPosition().x;
    // The marker starts at gaugeDist and runs down to 0 at full draw: half drawn it stands
    // halfway, and an overdraw takes it slightly below 0.
    EXPECT_NEAR(marker, distance()->gaugeDist() * (1 - player()->CONTROL()), 0.01f);
    EXPECT_TRUE(Shown("UI/Gauge")) << "the gauge shows while drawing";
    h.Release();
    h.Frames(1);
    EXPECT_FALSE(Shown("UI/Gauge")) << "hidden once the shot is away";
    ASSERT_TRUE(Shown("UI/Shot"));
    EXPECT_EQ(Shown("UI/Shot/Power"), c.percent);
    EXPECT_NEAR(player()->CONTROL(), c.control, 0.02f);
    if (c.percent) {
      // The label rounds to the nearest percent, so the expected text is built from the control
      // value itself and not from the table's rough figure.
      EXPECT_EQ(h.Label("UI/Shot/Power"), std::to_string(std::lround(player()->CONTROL() * 100)) + "%");
    }
    EXPECT_EQ(Shown("UI/Shot/Perfect"), c.perfect);
    EXPECT_EQ(Shown("UI/Shot/Over"), c.over);
    EXPECT_TRUE(Shown("UI/Shot/Angle"));
    ASSERT_TRUE(UntilRecorded());
    EXPECT_FALSE(Shown("UI/Shot")) << "the panel goes once the shot is scored";
    EXPECT_TRUE(Shown("UI/Gauge")) << "and the gauge is back for the next arrow";
    // Back at the full distance, which stands for a control of 0.
    EXPECT_NEAR(h.Find("UI/Gauge/Marker")->transform().localPosition().x, distance()->gaugeDist(), 1e-4f);
  }
}

TEST_F(SpecialGame3Test, EachArrowIsScoredWhereItCameToRestAndTheCameraFollowsIt) {
  std::vector<float> stops;
  // Listens to the same event as the game, so the expected score comes from where this arrow
  // really stopped.
  eng::EventSubscription sub(Arrow::ActionArrowStopped,
                             Arrow::ActionArrowStopped.Subscribe([&](float v) { stops.push_back(v); }));
  ASSERT_TRUE(Shoot(1.9));
  float farthestCamera = 0;
  // The condition runs again and again during the flight, so it also serves to record the farthest
  // point the camera reached.
  ASSERT_TRUE(h.RunUntil(
      [&] {
        farthestCamera = std::max(farthestCamera, h.Find("Main Camera")->transform().localPosition().x);
        return !stops.empty();
      },
      10));
  const float playerX = player()->transform().position().x;
  const int expected = SpecialGame3::ShotScore(stops[0], playerX);
  // 500 points are 10 units from the bowman.
  EXPECT_GT(expected, 500) << "a near-full draw carries well past the middle of the field";
  EXPECT_GT(farthestCamera, stops[0] - 1.0f) << "the camera followed the arrow to where it landed";
  ASSERT_TRUE(UntilRecorded());
  // The scene's score is in tenths and shown with one decimal, so 1000 reads "100.0".
  EXPECT_EQ(Row(0), SpecialScore::FormatScore(expected, 1));
  EXPECT_EQ(h.Label("UI/Score/Total/Value"), SpecialScore::FormatScore(expected, 1));
  EXPECT_NEAR(h.Find("Main Camera")->transform().localPosition().x, 0, 1e-3f) << "home again for the next arrow";
}

// The stops reported for arrows resting so far on from the bowman, one row each, as the shots of
// one game.
TEST_F(SpecialGame3Test, TwentyUnitsFromTheBowmanScoreAHundredAndNinetySevenSoundsPerfect) {
  struct Case {
    float units;
    const char* shown;
    bool perfect;
  };
  // The sound starts at 970: 19.5 units give 975 and play it, while 19.375 give 968.75, cut to
  // 968, and stay silent. A stop behind the bowman scores 0.
  const Case cases[] = {{20.0f, "100.0", true}, {19.5f, "97.5", true}, {19.375f, "96.8", false}, {-1.5f, "0.0", false}};
  for (size_t row = 0; row < std::size(cases); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.units);
    // The arrows left choose the row: 4 left writes row 0, 3 left row 1, and so on.
    player()->ARROW_CNT(4 - static_cast<int>(row));
    // Calls the handler itself, so no arrow flies and the distance is exact.
    distance()->OnActionArrowStopped(player()->transform().position().x + c.units);
    h.Seconds(1.05);
    EXPECT_EQ(Row(static_cast<int>(row)), c.shown);
    // PlayingVolume gives -1 when nothing plays the clip, so above 0 means it is heard at whatever
    // volume.
    EXPECT_EQ(PlayingVolume("UI_PERFECT") > 0, c.perfect);
    h.Seconds(2);  // the perfect sound dies away before the next row
  }
}

TEST_F(SpecialGame3Test, AMulliganTakesBackTheLastRecordedShotAndNeverTheOneInTheAir) {
  // Plenty of gold, so the refusal below is due to the shot in the air and not to the price.
  DataManager::instance()->IncreaseGold(5000);
  const int gold = DataManager::GOLD();
  ASSERT_TRUE(Shoot(1.0));
  EXPECT_FALSE(Shown("UI/Mulligan")) << "not while the shot flies";
  ASSERT_TRUE(UntilRecorded());
  const std::string first = Row(0);
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(Shown("UI/Mulligan"));

  // The second shot hides the button; a confirmation that still arrives while that shot is in
  // the air pays nothing and takes no row back.
  ASSERT_TRUE(Shoot(1.2));
  // Without a shot really in the air the refusal below would prove nothing.
  ASSERT_TRUE(distance()->shotPending());
  EXPECT_FALSE(Shown("UI/Mulligan"));
  distance()->OnClickMulligan();
  distance()->OnClickMulliganOk();
  EXPECT_FALSE(Shown("UI/MulliganPopup"));
  EXPECT_EQ(DataManager::GOLD(), gold);
  EXPECT_EQ(ArrowsLeft(), 3);
  ASSERT_TRUE(UntilRecorded());
  EXPECT_EQ(Row(0), first);
  const std::string second = Row(1);
  EXPECT_FALSE(second.empty());

  // Confirmed between shots: the second row is emptied and the next shot fills it.
  distance()->OnClickMulligan();
  distance()->OnClickMulliganOk();
  EXPECT_EQ(DataManager::GOLD(), gold - GameSettings::GOLD_SPECIAL_MULLIGAN);
  // Two shots used and one given back: 5 - 2 + 1 = 4.
  EXPECT_EQ(ArrowsLeft(), 4);
  EXPECT_FALSE(Shown("UI/Score/Bar_1/Label_Score"));
  EXPECT_TRUE(Shown("UI/Score/Bar_1/BG_Overlay"));
  EXPECT_EQ(h.Label("UI/Score/Total/Value"), first);
  EXPECT_FALSE(Shown("UI/Mulligan")) << "once per game";
  ASSERT_TRUE(Shoot(2.0));
  ASSERT_TRUE(UntilRecorded());
  EXPECT_TRUE(Shown("UI/Score/Bar_1/Label_Score"));
  // Row 2 still empty shows that the new shot went into the row taken back and not after it.
  EXPECT_FALSE(Shown("UI/Score/Bar_2/Label_Score"));
}

TEST_F(SpecialGame3Test, FiveShotsEndInTheResultAndAPauseHoldsTheBowman) {
  h.Back();
  h.Frames(2);
  EXPECT_TRUE(ResultShown()) << "Back during play pauses";
  h.Press(kPadX, kPadY);
  h.Seconds(0.5);
  h.Release();
  h.Frames(1);
  EXPECT_EQ(ArrowsLeft(), 5) << "the bowman ignores the pad while paused";
  h.Back();
  h.Frames(2);
  EXPECT_FALSE(ResultShown());

  // Shoot waits for the bow before each press, so every shot is recorded before the next begins;
  // only the last needs the wait below.
  for (int shot = 0; shot < 5; ++shot) ASSERT_TRUE(Shoot(1.5));
  ASSERT_TRUE(h.RunUntil([] { return ResultShown(); }, 15));
  EXPECT_EQ(distance()->STATE(), SpecialGame3::GameState::Finish);
  EXPECT_FALSE(Shown("UI/Mulligan"));
  for (int row = 0; row < 5; ++row) EXPECT_TRUE(Shown("UI/Score/Bar_" + std::to_string(row) + "/Label_Score")) << row;

  // A retry clears the board and hands out five arrows again.
  distance()->gameObject()->SendMessage("OnMsgRetry");
  ASSERT_TRUE(h.RunUntil([] { return distance()->IS_PLAYING(); }, 5));
  EXPECT_EQ(ArrowsLeft(), 5);
  // A cleared total is empty text, not "0.0".
  EXPECT_EQ(h.Label("UI/Score/Total/Value"), "");
  EXPECT_FALSE(Shown("UI/Score/Bar_0/Label_Score"));
  EXPECT_TRUE(Shown("UI/Gauge"));
}

}  // namespace
}  // namespace tav::test
