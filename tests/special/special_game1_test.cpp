/*
 * Plays the paper-target game in its real scene and checks how it scores a shot, takes one back,
 * ends, pauses and restarts. Most tests skip the bow: they raise the fired and stopped events
 * themselves, choose the distance, then run the clock and read the close-up, the score rows and
 * the wallet. The scene has to be opened and already playing before a shot is raised. A shot
 * reaches its row only after a delay, so the waits between steps decide whether a test sees it
 * pending or recorded.
 */
#include "special/special_game1.h"

#include <cmath>

#include "data/data_manager.h"
#include "platform/ui/label.h"
#include "ranking/game_service_manager.h"
#include "special_fixture.h"

namespace tav::test {
namespace {

class SpecialGame1Test : public SpecialFixture {
 protected:
  // Gives "<hidden>" when the path finds no object or the object has no label, so a row taken back
  // can be told from a label whose text is merely empty.
  [[nodiscard]] static std::string Text(std::string_view path) {
    const eng::GameObject* go = eng::GameObject::Find(path);
    const auto* label = go ? go->GetComponent<eng::UILabel>() : nullptr;
    return label ? label->text() : "<hidden>";
  }
  [[nodiscard]] static float MarkY() { return game()->m_TargetUi.transArrow.Get()->transform().localPosition().y; }
  // A shot as the game hears it: the bowman fires (one arrow fewer), the arrow stops at `dist`.
  static void Shot(float dist) {
    // The count drops before the events go out, so their listeners already see the arrows left
    // after this shot: 5 becomes 4 for the first row.
    player()->ARROW_CNT(player()->ARROW_CNT() - 1);
    Tavrin::ActionArrowFired.Raise();
    Arrow::ActionArrowStopped.Raise(dist);
  }
};

TEST_F(SpecialGame1Test, AShotScoresByItsHeightFromThePapersMiddle) {
  Open();
  ASSERT_TRUE(UntilPlaying());
  ASSERT_FLOAT_EQ(game()->paperHeight(), 2.0f);  // half height 1: a miss reported as -1 scores 0
  struct Case {
    float dist;
    const char* shown;
    bool perfect, nice, miss;
    float markY;  // on the close-up, 120 interface units per world unit of this paper
  };
  // With a half height of 1 the score is 1000 * (1 - |dist|), shown in hundredths: 0.5 gives 500,
  // "5.00", and 0.1001 gives 899.9, cut to 899, "8.99". The mark sits at dist * 120, so 0.05 lies
  // at 6, while every miss puts it at 500.
  const Case cases[] = {
      {0.0f, "10.00", true, false, false, 0},      {0.05f, "9.50", true, false, false, 6},
      {-0.08f, "9.20", false, true, false, -9.6f}, {0.1001f, "8.99", false, false, false, 12.01f},
      {0.5f, "5.00", false, false, false, 60},     {-1.0f, "0.00", false, false, true, 500},
      {1.0f, "0.00", false, false, true, 500},     {14.2f, "0.00", false, false, true, 500},
  };
  // Each case is sampled along one timeline after the stop: 0.15 s for the praise, 0.45 s for the
  // close-up, 1.65 s for the row, and 2.25 s for the close-up to be gone before the next shot.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dist);
    player()->ARROW_CNT(5);  // every case lands in the first row
    Shot(c.dist);
    h.Seconds(0.15);
    EXPECT_EQ(Shown("UI/Perfect"), c.perfect);
    EXPECT_EQ(Shown("UI/Nice"), c.nice);
    if (c.perfect) {
      EXPECT_FLOAT_EQ(PlayingVolume("UI_PERFECT"), 1.0f);
    }
    h.Seconds(0.3);
    EXPECT_TRUE(Shown("UI/CloseUp"));
    EXPECT_EQ(Shown("UI/CloseUp/Fail"), c.miss);
    EXPECT_NEAR(MarkY(), c.markY, 0.01f);
    h.Seconds(1.2);
    EXPECT_EQ(Text("UI/SpecialScore/Bar_0/Label_Score"), c.shown);
    EXPECT_FALSE(Shown("UI/Perfect") || Shown("UI/Nice"));
    h.Seconds(0.6);
    EXPECT_FALSE(Shown("UI/CloseUp"));
  }
  // The -1 of a miss counts as a distance of 1 here: 1000 * (1 - 1 / 1.2) is 166.7, cut to 166.
  EXPECT_EQ(SpecialGame1::ShotScore(-1, 1.2f), 166) << "a paper taller than 2 units would pay for a miss";
}

TEST_F(SpecialGame1Test, MulliganTakesTheLastRecordedShotBackOnceAndNeverOneInFlight) {
  Open();
  ASSERT_TRUE(UntilPlaying());
  DataManager* data = DataManager::instance();
  Shot(0.2f);  // 800
  h.Seconds(2.1);
  Shot(0.5f);  // 500, still on its way to the board
  h.Seconds(0.4);
  ASSERT_TRUE(Shown("UI/MulliganBtn"));
  // Enough for the price of 900, so the refusal that follows can only come from the pending shot,
  // not from an empty wallet.
  data->IncreaseGold(2000);
  const int gold = DataManager::GOLD();
  game()->OnClickMulligan();
  game()->OnClickMulliganOk();
  EXPECT_EQ(DataManager::GOLD(), gold) << "nothing paid while a shot waits for its row";
  EXPECT_EQ(player()->ARROW_CNT(), 3);
  // Brings the second shot to 2.1 s after its stop, the same wait that put the first one on the
  // board.
  h.Seconds(1.7);
  EXPECT_EQ(Text("UI/SpecialScore/Bar_0/Label_Score"), "8.00");
  EXPECT_EQ(Text("UI/SpecialScore/Bar_1/Label_Score"), "5.00");

  game()->OnClickMulliganOk();  // the popup stayed open; now the second shot is on the board
  EXPECT_EQ(DataManager::GOLD(), gold - 900);
  EXPECT_EQ(Text("UI/SpecialScore/Bar_1/Label_Score"), "<hidden>");
  EXPECT_TRUE(Shown("UI/SpecialScore/Bar_1/BG_Overlay"));
  EXPECT_EQ(Text("UI/SpecialScore/Total/Value"), "8.00");
  // Two of five arrows were shot and one is handed back: 5 - 2 + 1 = 4.
  EXPECT_EQ(player()->ARROW_CNT(), 4);
  EXPECT_FALSE(Shown("UI/MulliganBtn"));
  EXPECT_FALSE(Shown("UI/MulliganPopup"));

  Shot(0.1f);  // recorded in the row taken back
  h.Seconds(2.1);
  EXPECT_EQ(Text("UI/SpecialScore/Bar_1/Label_Score"), "9.00");
  EXPECT_EQ(Text("UI/SpecialScore/Total/Value"), "17.00");
  EXPECT_FALSE(Shown("UI/MulliganBtn")) << "once per game";
}

TEST_F(SpecialGame1Test, AMulliganTheWalletRefusesChangesNothing) {
  Open();
  ASSERT_TRUE(UntilPlaying());
  Shot(0.3f);
  h.Seconds(2.1);
  // Precondition: with 900 gold or more the mulligan would be paid and the refusal never reached.
  ASSERT_LT(DataManager::GOLD(), 900);
  game()->OnClickMulligan();
  game()->OnClickMulliganOk();
  EXPECT_EQ(Text("UI/SpecialScore/Bar_0/Label_Score"), "7.00");
  EXPECT_EQ(player()->ARROW_CNT(), 4);
  EXPECT_TRUE(Shown("UI/MulliganPopup"));
  EXPECT_TRUE(Shown("UI/MulliganBtn"));
}

TEST_F(SpecialGame1Test, TheLastArrowHidesTheMulliganAndOpensTheResult) {
  Open();
  ASSERT_TRUE(UntilPlaying());
  for (int k = 0; k < 5; ++k) {
    Shot(0.25f);
    // The last wait is short on purpose: at 0.4 s the fifth shot is not yet recorded, and the
    // button must be gone by then.
    h.Seconds(k < 4 ? 2.1 : 0.4);
  }
  EXPECT_FALSE(Shown("UI/MulliganBtn"));
  h.Seconds(1.8);
  ASSERT_TRUE(GameServiceManager::existing()->IS_CONNECTED());
  EXPECT_EQ(game()->STATE(), SpecialGame1::GameState::Finish);
  EXPECT_TRUE(Shown("UI/SpecialResult"));
  // Five shots at 0.25 score 750 each, 3750 together.
  EXPECT_EQ(Text("UI/SpecialScore/Total/Value"), "37.50");
  h.Seconds(0.5);
  EXPECT_EQ(Text("UI/Top/BestScore/Value"), "37.50") << "the new best is shown once the board took it";
}

TEST_F(SpecialGame1Test, BackPausesOnlyDuringPlayAndThePausedBowmanTakesNoPress) {
  Open();
  h.Seconds(1);
  h.Back();
  h.Frames(2);
  EXPECT_FALSE(Shown("UI/SpecialResult")) << "no pause during the start sequence";
  ASSERT_TRUE(UntilPlaying());
  h.Back();
  h.Frames(2);
  ASSERT_TRUE(Shown("UI/SpecialResult"));
  EXPECT_EQ(Text("UI/SpecialResult/Frame/Ribbon/Title"), "PAUSE");
  EXPECT_FALSE(player()->IS_ACTIVE());
  Hold(0.2);
  EXPECT_EQ(ArrowsInScene(), 0);
  h.Back();
  h.Frames(2);
  EXPECT_FALSE(Shown("UI/SpecialResult"));
  EXPECT_TRUE(player()->IS_ACTIVE());

  // A draw the pause cut short is let down, not shot behind the panel.
  h.Press(kPadX, kPadY);
  h.Seconds(0.2);
  h.Back();
  h.Frames(2);
  h.Release();
  h.Frames(2);
  EXPECT_EQ(ArrowsInScene(), 0);
  h.Back();
  h.Frames(2);
  // The same 0.2 s hold that shot nothing during the pause; one arrow now shows that the hold was
  // long enough and the pause held it back.
  Hold(0.2);
  EXPECT_EQ(ArrowsInScene(), 1);
}

TEST_F(SpecialGame1Test, ARetryPaysAgainAndStartsAFreshGameWithoutTheCameraWait) {
  Open();
  ASSERT_TRUE(UntilPlaying());
  Shot(0.1f);
  h.Seconds(2.1);
  DataManager* data = DataManager::instance();
  // Makes sure there is a ticket to pay with, whatever the data starts with.
  data->IncreaseTicket(1);
  const int tickets = data->TICKET();
  result()->Show(game()->gameObject());
  result()->OnClickRetry_Ticket();
  EXPECT_EQ(data->TICKET(), tickets - 1);
  EXPECT_FALSE(Shown("UI/SpecialResult"));
  h.Frames(1);
  EXPECT_EQ(Text("UI/SpecialScore/Total/Value"), "");
  EXPECT_EQ(player()->ARROW_CNT(), 5);
  EXPECT_TRUE(h.RunUntil([] { return player()->READY(); }, 1.8)) << "a retry skips the opening pan";

  // Without a ticket the retry is paid in gold, and refused without enough of it.
  while (data->TICKET() > 0) ASSERT_TRUE(data->ConsumeTicket());
  result()->Show(game()->gameObject());
  ASSERT_TRUE(Shown("UI/SpecialResult/Frame/GoldBtn"));
  result()->OnClickRetry_Gold();
  EXPECT_TRUE(Shown("UI/SpecialResult")) << "not enough gold";
  // The refused try took nothing, so 500 covers the price of 300 on the second.
  data->IncreaseGold(500);
  const int gold = DataManager::GOLD();
  result()->OnClickRetry_Gold();
  EXPECT_EQ(DataManager::GOLD(), gold - 300);
  EXPECT_FALSE(Shown("UI/SpecialResult"));
}

TEST_F(SpecialGame1Test, AMovingTargetStandsUpToAUnitCloserWithTheJudgeMarkerAlongside) {
  Open("SpecialGame1_2");
  ASSERT_TRUE(UntilPlaying());
  EXPECT_EQ(GameSettings::SPECIAL_eNO(), GameSettings::eSpecial::Stage_12) << "the scene names its game";
  const float laidOut = 15.5f;
  const float offset = game()->m_Target.transRoot.Get()->transform().localPosition().x - laidOut;
  EXPECT_GE(offset, -1.0f);
  EXPECT_LE(offset, 0.0f);
  // The marker moves 100 interface units per world unit: a target 0.4 closer puts it at -40.
  EXPECT_NEAR(game()->m_Target.transJudge.Get()->transform().localPosition().x, offset * 100, 1e-3f);
  EXPECT_FALSE(Shown("UI/Angle")) << "game 12 does not show the angle";
}

}  // namespace
}  // namespace tav::test
