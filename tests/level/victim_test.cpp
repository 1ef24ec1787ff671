// Captives: the drain, the sad head, arrow hits, death, rescue and revival.
#include "level_fixture.h"
#include "platform/physics/hinge_joint2d.h"
#include "platform/render/sprite_renderer.h"

namespace tav::test {
namespace {

// Checks a captive's health from drain to death, rescue and revival, on a stage of two captives
// built anew for each test. Most tests drive the first captive directly through v, setting her
// health or calling her message handlers, and then read back her health, bar and head sprite or
// the game's status. Tests of timed effects also run the harness clock, because the drain, the
// delayed fail and the safe pose need game time to pass.
class VictimTest : public LevelFixture {
 protected:
  void SetUp() override {
    Open({R"({"template": "Captive", "name": "Captive_1", "position": [3, 0]},
             {"template": "Captive", "name": "Captive_2", "position": [-1, 0]})",
          3, 2});
    v = victim("StageData/Captive_1");
  }
  [[nodiscard]] std::string head() const { return v->HeadObj->sprite(); }
  [[nodiscard]] float bar() const { return v->TimerBar->transform().localScale().x; }
  // Looked up only after Open has built the stage; the fixture does not own it.
  Victim* v = nullptr;
};

TEST_F(VictimTest, DrainsAboutATenthInThreeSecondsAndStopsWhilePaused) {
  h.Seconds(3);
  EXPECT_GT(v->HP(), 0.89f);
  EXPECT_LT(v->HP(), 0.93f);
  EXPECT_FLOAT_EQ(bar(), v->HP());
  const float held = v->HP();
  game()->STATUS(LevelGame::GameState::Pause);
  h.Seconds(2);
  EXPECT_FLOAT_EQ(v->HP(), held);
  game()->STATUS(LevelGame::GameState::Playing);
  h.Seconds(0.5);
  EXPECT_LT(v->HP(), held);
}

TEST_F(VictimTest, HeadTurnsSadBelowPointFour) {
  v->HP(0.42f);
  // 0.42 falls to 0.41, still above the limit, then to 0.39. No frame runs in between, so the
  // sprite has to change within ReduceHp itself.
  v->ReduceHp(0.01f);
  EXPECT_EQ(head(), "characters/captive_head_normal");
  v->ReduceHp(0.02f);
  EXPECT_EQ(head(), "characters/captive_head_sad");
}

TEST_F(VictimTest, SixHitsFromFullHealthKillAndFailTheStage) {
  for (int i = 0; i < 5; ++i) v->OnMsgDamageByArrow();
  EXPECT_GT(v->HP(), 0.0f) << "five hits of 0.2 leave a sliver in 32-bit floats";
  EXPECT_TRUE(v->alive());
  v->OnMsgDamageByArrow();
  // The sixth hit takes more than is left, so health stops at 0 instead of going negative.
  EXPECT_FLOAT_EQ(v->HP(), 0);
  EXPECT_FALSE(v->alive());
  EXPECT_NE(h.Find("StageData/CaptiveDead"), nullptr) << "the death template is placed beside her";
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Playing) << "the fail waits a second";
  h.Seconds(1.1);
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Fail);
}

TEST_F(VictimTest, AHitAtPointFifteenKills) {
  v->HP(0.15f);
  v->OnMsgDamageByArrow();
  EXPECT_FALSE(v->alive());
}

TEST_F(VictimTest, RescueCountsTheHealthLeftOnceAndStopsTheDrain) {
  v->HP(0.55f);
  v->OnMsgRescued();
  EXPECT_FLOAT_EQ(game()->TOTAL_HP(), 0.55f);
  EXPECT_EQ(game()->saveCountLeft(), 1);
  EXPECT_FALSE(v->TimerBar->transform().parent()->gameObject()->activeSelf());
  v->OnMsgRescued();
  EXPECT_EQ(game()->saveCountLeft(), 1) << "a second cut rope does not count again";
  v->OnMsgDamageByArrow();
  h.Seconds(1);
  EXPECT_FLOAT_EQ(v->HP(), 0.55f) << "a freed captive neither drains nor takes damage";
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Playing);
  // The stage needs both captives, so only this second rescue wins it.
  victim("StageData/Captive_2")->OnMsgRescued();
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Success);
}

TEST_F(VictimTest, FreedCaptiveIsShownSafeAfterHerFall) {
  v->gameObject()->SendMessage("OnMsgRescued");  // as the arrow sends it
  h.Seconds(1.8);
  EXPECT_FALSE(v->objPerson->activeSelf());
  EXPECT_NE(h.Find("StageData/CaptiveSafe"), nullptr);
}

TEST_F(VictimTest, RevivalLiftsHealthToAtLeastPointEight) {
  struct Case {
    float hp;
    float expected;
  };
  for (const Case c : {Case{0.3f, 0.8f}, Case{0.9f, 0.9f}, Case{0.0f, 0.8f}}) {
    // The hit takes 0.2 off again: 0.5 becomes 0.3 and 0.2 becomes 0. For 0.9 the start is 1.1, so
    // the setter must accept values above full health; capped at 1, the hit would leave 0.8 and
    // the case would fail.
    v->HP(c.hp + 0.2f);
    v->OnMsgDamageByArrow();  // to c.hp, and dead when it reaches 0
    v->Revival();
    EXPECT_FLOAT_EQ(v->HP(), c.expected) << c.hp;
    EXPECT_TRUE(v->alive()) << c.hp;
    EXPECT_FLOAT_EQ(bar(), c.expected) << c.hp;
  }
}

}  // namespace
}  // namespace tav::test
