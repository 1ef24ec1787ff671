// The level play controller with its real panels: score, stars, gold and best scores, the fail
// sequence with one more try, pause, stage changes and the leaderboard submission rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/game_settings.h"
#include "base/notice.h"
#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "frame/msg_box.h"
#include "frame/sound_manager.h"
#include "level/arrow.h"
#include "level/bow_control.h"
#include "level/level_game.h"
#include "level/victim.h"
#include "platform/core/engine.h"
#include "platform/core/engine_detail.h"
#include "platform/core/game_object.h"
#include "platform/core/resources.h"
#include "platform/core/scene.h"
#include "platform/core/scene_loader.h"
#include "platform/core/time.h"
#include "platform/render/sprite_renderer.h"
#include "platform/services/scripted_services.h"
#include "platform/services/services.h"
#include "platform/store/settings_store.h"
#include "platform/ui/button.h"
#include "platform/ui/sprite.h"
#include "support/harness.h"

namespace tav::test {
namespace {

// Scene paths of the two result panels, handed to shown(). starsShown() also builds the star paths
// from kSuccess, so moving the panel in the scene means changing this constant and the longer
// "UI/SuccessPanel/..." literals in the tests.
constexpr const char* kSuccess = "UI/SuccessPanel";
constexpr const char* kContinue = "UI/ContinuePanel";
// Seconds from the last rescue until the success panel has counted up and landed its stars.
constexpr double kSettled = 2.0;

// The shipped "LevelGame" scene opened together with a stage "Lv N" built from text, as the
// game opens a stage.
class LevelGameTest : public ::testing::Test {
 protected:
  // saveCnt and captives are independent: the first goes into the stage record as the number of
  // rescues needed, the second is how many captive objects are placed. A test with two captives
  // that must both be freed has to set both to 2.
  struct StageSpec {
    int stageNo = 7;
    int arrows = 3;
    int saveCnt = 1;
    int starOffset = 0;
    int captives = 1;
  };

  // Builds the controller scene first and the stage second, then steps the engine until play runs.
  // The fatal checks here end Open alone, not the test that called it, because a gtest ASSERT
  // returns from the function it stands in.
  void Open(const StageSpec& spec) {
    const auto text = eng::Resources::ReadText("scenes/LevelGame.json");
    ASSERT_TRUE(text);
    eng::Scene* own = Build("LevelGame", *text);
    std::string captives;
    // Captives are numbered from 1 and stand three units apart going left: number 1 at x = 1,
    // number 2 at x = -2. Each piece starts with a comma because it is appended after BowPos in
    // the children array, so zero captives still give valid JSON.
    for (int i = 1; i <= spec.captives; ++i)
      captives += R"(, {"template": "Captive", "name": "Captive_)" + std::to_string(i) + R"(", "position": [)" +
                  std::to_string(4 - 3 * i) + ", 0]}";
    // The scene name carries the stage number; the stage-change test looks scenes up by this same
    // "Lv N" form. BowPos must stay a child of StageData, since the record points to it by path.
    Build("Lv " + std::to_string(spec.stageNo),
          R"({"objects": [{"name": "StageData", "components": [{"type": "LevelStage", "nSaveCnt": )" +
              std::to_string(spec.saveCnt) + R"(, "nArrowCnt": )" + std::to_string(spec.arrows) +
              R"(, "nStarOffset": )" + std::to_string(spec.starOffset) +
              R"(, "transBowPos": "StageData/BowPos"}], "children": [{"name": "BowPos", "position": [-6, -1]})" +
              captives + "]}]}");
    h().engine().SetActiveScene(own);
    // The controller is looked up again on each step and tested for null first, so the wait also
    // holds while no LevelGame can be found. It gives up after 2 seconds.
    ASSERT_TRUE(h().RunUntil([this] { return game() && game()->IS_PLAYING(); }, 2.0));
  }

  [[nodiscard]] LevelGame* game() const { return eng::FindObjectOfType<LevelGame>(); }
  [[nodiscard]] BowControl* bow() const { return eng::FindObjectOfType<BowControl>(); }
  // The index starts at 1, as in the object names. An index beyond the stage's captives gives
  // nullptr, which Rescue and the tests use without a check, so stay within spec.captives.
  [[nodiscard]] Victim* victim(int i) const {
    eng::GameObject* go = h().Find("StageData/Captive_" + std::to_string(i));
    return go ? go->GetComponent<Victim>() : nullptr;
  }
  // An object that is not found counts as hidden, the same as one that is inactive or sits under
  // an inactive parent. A changed path therefore turns a positive check red but leaves a negative
  // one green.
  [[nodiscard]] bool shown(const std::string& path) const {
    eng::GameObject* go = h().Find(path);
    return go && go->activeInHierarchy();
  }
  // Gives 0 while the success panel itself is hidden, because shown() looks at the whole parent
  // chain and not just at the star.
  [[nodiscard]] int starsShown() const {
    int n = 0;
    for (int i = 1; i <= 3; ++i) n += shown(std::string(kSuccess) + "/Frame/Star_" + std::to_string(i)) ? 1 : 0;
    return n;
  }
  // Goes through the captive, as a cut rope does, whereas Win() calls the controller directly.
  // Health is set before the message because it is what the rescue is scored with: 0.9 becomes 900
  // points for a single captive.
  void Rescue(int i, float hp) {
    victim(i)->HP(hp);
    victim(i)->OnMsgRescued();
  }
  // Frees the last captive as a captive reports it and runs the success sequence to its end
  // (no advert is due on a fresh save): the slow motion, the panel, the count-up and the stars.
  // Works again after StartPlay, unlike a cut rope.
  void Win(float hp) {
    // The health is passed in by hand and the captive is left untouched. The closing check makes
    // sure the result buttons are open again, since a tap made while they are blocked is ignored.
    game()->Rescued(hp);
    h().Seconds(kSettled);
    ASSERT_FALSE(game()->buttonsBlocked());
  }
  // The quiver has to be empty before the stop is raised: a stop with arrows left does not fail
  // the stage. Nothing has failed yet on return; the caller must run about a second and a half for
  // the panel to open.
  void RunOutOfArrows() {
    bow()->ARROW_CNT(0);
    Arrow::ActionArrowStopped.Raise(0.0f);
  }

  [[nodiscard]] Harness& h() const { return *m_h; }
  // A new runtime with an empty data folder, for one more case of a table.
  void Fresh() {
    // The old harness is destroyed before the new one is constructed. A single assignment would
    // build the second runtime while the first was still alive. Pointers taken earlier from
    // game(), bow() or victim() dangle after this call.
    m_h.reset();
    m_h = std::make_unique<Harness>();
  }

 private:
  // Held by pointer so that Fresh() can replace the whole runtime in the middle of a test.
  std::unique_ptr<Harness> m_h = std::make_unique<Harness>();

  eng::Scene* Build(const std::string& name, const std::string& json) {
    // The scene that BeginBuild returns is handed back to EndBuild even when the text fails to
    // parse, because the result is checked only afterwards. Roots are woken once the build is
    // closed. The check is an EXPECT since gtest's ASSERT cannot be used in a function that
    // returns a value.
    eng::Scene* scene = h().engine().CreateScene(name);
    std::vector<eng::GameObject*> roots;
    std::string error;
    eng::Scene* prev = eng::EngineDetail::BeginBuild(h().engine(), scene);
    const bool ok = eng::SceneLoader::BuildSceneFromText(json, name + ".json", roots, &error);
    eng::EngineDetail::EndBuild(h().engine(), prev);
    EXPECT_TRUE(ok) << error;
    for (auto* r : roots) eng::SceneLoader::Wake(r);
    return scene;
  }
};

// Needs no runtime, as the three scoring functions are static. The score is health × 1000 shared
// over the rescues needed, plus 500 per arrow left. Without an offset, two stars need more than
// 500 and three need more than 850.
TEST(LevelScore, ScoreAndStars) {
  struct Case {
    float totalHp;
    int saveCnt, arrowsLeft, starOffset, score, stars;
  };
  for (const Case c : {Case{0.9f, 1, 2, 0, 1900, 3},   // arrows left weigh 500 each
                       Case{0.8f, 2, 0, 0, 400, 1},    // 0.5 + 0.3 over two captives
                       Case{1.0f, 1, 0, 0, 1000, 3},   // full health, no arrow left
                       Case{0.501f, 1, 0, 0, 501, 2},  // just above the two-star line
                       Case{0.5f, 1, 0, 0, 500, 1},    // on the line is not above it
                       Case{0.85f, 1, 0, 0, 850, 2}, Case{0.851f, 1, 0, 0, 851, 3},
                       Case{0.9f, 1, 0, 100, 900, 2},                                    // the offset raises both lines
                       Case{0.6f, 1, 0, 100, 600, 1}, Case{0.999f, 3, 0, 0, 333, 1}}) {  // truncated, not rounded
    const int score = LevelGame::ScoreOf(c.totalHp, c.saveCnt, c.arrowsLeft);
    EXPECT_EQ(score, c.score) << c.totalHp << " " << c.saveCnt;
    // An offset of 100 moves the lines to 600 and 950, so 900 drops from three stars to two and
    // exactly 600 earns one.
    EXPECT_EQ(LevelGame::StarsOf(score, c.starOffset), c.stars) << score << " offset " << c.starOffset;
  }
  // The total adds ten points per stage number and ten more: 1900 + 70 + 10. In the same way stage
  // 2 adds 30 and stage 3 adds 40. Stars are judged on the score before this addition.
  EXPECT_EQ(LevelGame::TotalOf(1900, 7), 1980);
}

TEST_F(LevelGameTest, FirstClearPaysGoldStoresProgressAndALaterClearPaysNothing) {
  Open({.stageNo = 7, .arrows = 3});
  EXPECT_FALSE(shown(kSuccess));
  // One arrow counts as spent, so the two left are worth 1000 and the expected total is exact.
  bow()->ARROW_CNT(2);
  const int goldBefore = DataManager::GOLD();
  Rescue(1, 0.9f);
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Success);
  EXPECT_FALSE(bow()->IS_ACTIVE());
  EXPECT_FALSE(shown("UI/PauseToggle"));
  h().Seconds(0.5);
  EXPECT_FALSE(shown(kSuccess)) << "the panel waits 0.8 s";
  h().Seconds(kSettled - 0.5);
  ASSERT_TRUE(shown(kSuccess));
  EXPECT_EQ(h().Label("UI/SuccessPanel/Frame/Panel/Score"), "1980");  // 900 + 1000 + 70 + 10
  EXPECT_EQ(starsShown(), 3);
  const int gold = game()->rewardGold();
  // The reward is not a fixed sum, so it is checked against its range first; the wallet and the
  // label are then compared with the very amount the controller reports.
  EXPECT_GE(gold, 114);
  EXPECT_LE(gold, 213);
  EXPECT_EQ(DataManager::GOLD(), goldBefore + gold);
  EXPECT_TRUE(shown("UI/SuccessPanel/Frame/Gold"));
  EXPECT_EQ(h().Label("UI/SuccessPanel/Frame/Gold"), std::to_string(gold));
  EXPECT_TRUE(shown("UI/SuccessPanel/Frame/Panel/BestNew"));
  EXPECT_EQ(h().Label("UI/SuccessPanel/Frame/Panel/BestNew"), "1980");
  EXPECT_FALSE(shown("UI/SuccessPanel/Frame/Panel/BestUp")) << "a best of 0 was beaten";
  EXPECT_FALSE(shown("UI/SuccessPanel/Frame/Panel/Best"));

  // The progress is on disk, tagged, where a fresh store reads it.
  eng::SettingsStore disk;
  // A second store is opened on the same file while the game runs, which shows that the values
  // were written out and not just kept in memory. It is closed again before play goes on.
  ASSERT_TRUE(disk.Open(h().dataDir() / "prefs.db"));
  // Clearing stage 7 makes 8 the player's level, the next stage to play.
  EXPECT_EQ(disk.GetInt(PrefsManager::KEY_USER_LEVEL), 8);
  EXPECT_EQ(disk.GetInt(std::string(PrefsManager::KEY_USER_LEVEL_STAR_) + "7"), 3);
  EXPECT_EQ(disk.GetInt(std::string(PrefsManager::KEY_USER_STAGE_SCORE_) + "7"), 1980);
  disk.Close();
  EXPECT_EQ(PrefsManager::GetLevelStar(7), 3);
  EXPECT_EQ(PrefsManager::USER_STAGE_BEST_SCORE(), 1980);

  // Played again worse: no gold, the stars and the best stay, the old best is shown.
  game()->StartPlay();
  EXPECT_FALSE(shown(kSuccess));
  // With no arrows and 0.3 health the replay totals 300 + 80 = 380 and earns one star. Both are
  // below what is stored, so a plain overwrite would show up here.
  bow()->ARROW_CNT(0);
  Win(0.3f);
  EXPECT_EQ(DataManager::GOLD(), goldBefore + gold);
  EXPECT_FALSE(shown("UI/SuccessPanel/Frame/Gold"));
  EXPECT_EQ(starsShown(), 1);
  EXPECT_EQ(PrefsManager::GetLevelStar(7), 3);
  EXPECT_EQ(PrefsManager::USER_STAGE_BEST_SCORE(), 1980);
  EXPECT_TRUE(shown("UI/SuccessPanel/Frame/Panel/Best"));
  EXPECT_EQ(h().Label("UI/SuccessPanel/Frame/Panel/Best"), "1980");
  EXPECT_FALSE(shown("UI/SuccessPanel/Frame/Panel/BestNew"));
  EXPECT_EQ(DataManager::instance()->LEVEL(), 8) << "replaying an old stage does not move the level";

  // Played again better: the margin over the old best shows.
  game()->StartPlay();
  // StartPlay has refilled the quiver that the previous round emptied, which is where the three
  // arrows in this sum come from.
  Win(1.0f);  // 1000 + 3 × 500 + 80
  EXPECT_EQ(h().Label("UI/SuccessPanel/Frame/Panel/BestNew"), "2580");
  EXPECT_TRUE(shown("UI/SuccessPanel/Frame/Panel/BestUp"));
  // The margin is taken against the best before this round: 2580 - 1980. On the first clear the
  // old best was 0 and the margin stayed hidden.
  EXPECT_EQ(h().Label("UI/SuccessPanel/Frame/Panel/BestUp"), "+600");
  EXPECT_EQ(PrefsManager::USER_STAGE_BEST_SCORE(), 2580);
}

// Reaching level 20 opens the special games; the clear that does it says so, and no other.
TEST_F(LevelGameTest, TheClearThatReachesLevelTwentyAnnouncesTheSpecialGames) {
  std::vector<std::string> notices;
  // The handler keeps a reference to notices, so the subscription is declared after it and is
  // destroyed first. It also outlives each Fresh() in the loop, which is why the list is emptied
  // per case.
  const eng::EventSubscription sub(
      Notice::ActionStatusNotice,
      Notice::ActionStatusNotice.Subscribe([&](std::string text, float) { notices.push_back(text); }));
  struct Case {
    int level, stage;
    bool announced;
  };
  // The notice belongs to the step from 19 to 20. A replay of stage 19 at level 20 moves nothing,
  // clearing stage 20 starts from an open state, and clearing 18 reaches 19, one short.
  for (const Case c : {Case{19, 19, true}, Case{20, 19, false}, Case{20, 20, false}, Case{18, 18, false}}) {
    SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.stage));
    Fresh();
    notices.clear();
    PrefsManager::USER_LEVEL(c.level);
    Open({.stageNo = c.stage});
    Win(0.9f);
    // Being open and being announced are separate: both level 20 cases have the special games open
    // without any notice. The second half of the condition covers level 19 rising to 20 through
    // this clear.
    EXPECT_EQ(DataManager::IS_SPECIAL_LEVEL(), c.level >= 20 || c.stage >= 19);
    EXPECT_EQ(notices, c.announced ? std::vector<std::string>{"The special games are open! Find them in the lobby."}
                                   : std::vector<std::string>{});
  }
}

TEST_F(LevelGameTest, TheLastRescueSlowsTimeThenTheScoreCountsUpAndTheStarsLandOneByOne) {
  Open({.stageNo = 2, .arrows = 3});
  // Calls the controller directly because Win() would run past the slow motion and the counting
  // that are observed here.
  game()->Rescued(1.0f);  // 1000 + 3 × 500 + 30
  h().Frames(2);
  EXPECT_LT(eng::Time::timeScale(), 1.0f) << "a moment of slow motion";
  ASSERT_TRUE(h().RunUntil([this] { return shown(kSuccess); }, 2.0));
  // Normal speed has to be back by the time the panel appears.
  EXPECT_EQ(eng::Time::timeScale(), 1.0f);
  const int first = std::stoi(h().Label("UI/SuccessPanel/Frame/Panel/Score"));
  EXPECT_LT(first, 2530) << "counting up";
  EXPECT_LT(starsShown(), 3);
  h().Seconds(0.3);
  const int later = std::stoi(h().Label("UI/SuccessPanel/Frame/Panel/Score"));
  EXPECT_GT(later, first);
  // This sample must catch one or two stars: none would fail the next check, and three would leave
  // nothing for the final comparison to exceed.
  const int starsLater = starsShown();
  EXPECT_GT(starsLater, 0);
  h().Seconds(0.6);
  EXPECT_EQ(h().Label("UI/SuccessPanel/Frame/Panel/Score"), "2530");
  EXPECT_EQ(starsShown(), 3);
  EXPECT_GT(starsShown(), starsLater) << "the stars land one after another";
}

TEST_F(LevelGameTest, TwoCaptivesWinOnlyWhenBothAreFree) {
  // With no arrows the health alone decides: (0.5 + 0.3) / 2 × 1000 = 400, below the two-star
  // line, plus 40 for stage 3.
  Open({.stageNo = 3, .arrows = 0, .saveCnt = 2, .captives = 2});
  Rescue(1, 0.5f);
  h().Seconds(1.0);
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Playing);
  EXPECT_FALSE(shown(kSuccess));
  Rescue(2, 0.3f);
  h().Seconds(kSettled);
  EXPECT_TRUE(shown(kSuccess));
  EXPECT_EQ(h().Label("UI/SuccessPanel/Frame/Panel/Score"), std::to_string(400 + 40));
  EXPECT_EQ(starsShown(), 1);
}

TEST_F(LevelGameTest, OutOfArrowsOpensTheContinuePanelAndOneMoreTryRevives) {
  Open({.stageNo = 2, .arrows = 1});
  RunOutOfArrows();
  h().Seconds(0.9);
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Playing) << "the sequence waits a second";
  // Brings the wait to 1.4 seconds after the last arrow stopped, past the one-second delay before
  // the fail.
  h().Seconds(0.5);
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Fail);
  ASSERT_TRUE(shown(kContinue));
  EXPECT_TRUE(shown("UI/ContinuePanel/Frame/DeadArrow"));
  EXPECT_FALSE(shown("UI/ContinuePanel/Frame/DeadHp"));
  EXPECT_EQ(h().Label("UI/ContinuePanel/Frame/OneMoreBtn/Price"), "300");
  EXPECT_FALSE(bow()->IS_ACTIVE());

  // Short of gold: nothing changes.
  ASSERT_TRUE(DataManager::GOLD(299));
  game()->OnClickOneMoreTime();
  EXPECT_TRUE(shown(kContinue));
  EXPECT_EQ(DataManager::GOLD(), 299);
  EXPECT_EQ(bow()->ARROW_CNT(), 0);

  ASSERT_TRUE(DataManager::GOLD(1000));
  // Health is lowered first so that the lift to at least 0.8 can be put down to the revival.
  victim(1)->HP(0.2f);
  game()->OnClickOneMoreTime();
  game()->OnClickOneMoreTime();  // a second tap before play resumes buys nothing
  // 1000 - 300 = 700; had the second tap been charged as well, 400 would be left.
  EXPECT_EQ(DataManager::GOLD(), 700);
  EXPECT_FALSE(shown(kContinue));
  EXPECT_EQ(bow()->ARROW_CNT(), 1);
  EXPECT_GE(victim(1)->HP(), 0.8f);
  // Just over the 0.1 seconds that pass between buying the try and play resuming.
  h().Seconds(0.15);
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Playing);
  EXPECT_TRUE(bow()->IS_ACTIVE());
  EXPECT_TRUE(shown("UI/PauseToggle"));

  // The revived try can fail again.
  RunOutOfArrows();
  h().Seconds(1.5);
  EXPECT_TRUE(shown(kContinue));
}

TEST_F(LevelGameTest, ADeadCaptiveShowsTheHealthFace) {
  Open({.stageNo = 2});
  // Health is set low enough for a single arrow to kill. All three arrows are still in the quiver,
  // so the death is the one possible cause of the fail and decides which face the panel shows.
  victim(1)->HP(0.1f);
  victim(1)->OnMsgDamageByArrow();
  ASSERT_FALSE(victim(1)->alive());
  h().Seconds(1.5);
  ASSERT_TRUE(shown(kContinue));
  EXPECT_TRUE(shown("UI/ContinuePanel/Frame/DeadHp"));
  EXPECT_FALSE(shown("UI/ContinuePanel/Frame/DeadArrow"));
}

TEST_F(LevelGameTest, ARescueJustAfterBuyingOneMoreTryStaysWon) {
  Open({.stageNo = 2});
  RunOutOfArrows();
  h().Seconds(1.5);
  ASSERT_TRUE(DataManager::GOLD(300));
  game()->OnClickOneMoreTime();
  Rescue(1, 0.9f);  // within the 0.1 s before play resumes
  // Runs past the moment when the bought try would have resumed play. If that delayed step did not
  // notice the win, the state would be back to Playing and the bow active.
  h().Seconds(0.3);
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Success);
  EXPECT_FALSE(bow()->IS_ACTIVE());
}

TEST_F(LevelGameTest, ARescueWhileTheContinuePanelIsOpenStillWins) {
  Open({.stageNo = 2});
  RunOutOfArrows();
  h().Seconds(1.5);
  ASSERT_TRUE(shown(kContinue));
  Rescue(1, 0.6f);  // an arrow still in flight cuts the rope
  // No frame has run since the rescue, so the panel must close and the state must change within
  // the rescue call itself.
  EXPECT_FALSE(shown(kContinue));
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Success);
  h().Seconds(kSettled);
  EXPECT_TRUE(shown(kSuccess));
  EXPECT_EQ(h().Label("UI/SuccessPanel/Frame/Panel/Score"), std::to_string(600 + 30));
}

TEST_F(LevelGameTest, OnlyAStopWithNoArrowLeftFails) {
  struct Case {
    const char* name;
    int arrows;
    float value;
    bool fails;
  };
  // The first case differs by its arrows alone. The last one raises the event with 123 to show
  // that the number it carries plays no part in the decision.
  for (const Case c : {Case{"arrows left", 2, 0.0f, false}, Case{"last arrow", 0, 0.0f, true},
                       Case{"any value counts", 0, 123.0f, true}}) {
    Open({.stageNo = 2});
    bow()->ARROW_CNT(c.arrows);
    Arrow::ActionArrowStopped.Raise(c.value);
    h().Seconds(1.5);
    EXPECT_EQ(shown(kContinue), c.fails) << c.name;
    // The next case opens its scenes in a new runtime; without this a second controller and stage
    // would be built beside the first.
    Fresh();
  }
}

TEST_F(LevelGameTest, AStopAfterTheWinDoesNotFail) {
  Open({.stageNo = 2});
  Rescue(1, 1.0f);
  // The rescue comes first, so the stop arrives with an empty quiver but in a stage that is
  // already won.
  RunOutOfArrows();
  h().Seconds(1.5);
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Success);
  EXPECT_FALSE(shown(kContinue));
}

TEST_F(LevelGameTest, PauseByToggleAndBackKey) {
  Open({.stageNo = 2});
  auto* tg = h().Find("UI/PauseToggle")->GetComponent<eng::UIToggle>();
  // Setting the value acts at once, so the state is checked without running a frame. The back key
  // below is given two frames before its effect is read.
  tg->value(true);  // as a click does
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Pause);
  EXPECT_TRUE(shown("UI/PausePanel"));
  EXPECT_FALSE(bow()->IS_ACTIVE());
  h().Back();
  h().Frames(2);
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Playing);
  EXPECT_FALSE(shown("UI/PausePanel"));
  // Resuming by key must also reset the toggle, or its next click would be out of step with the
  // real state.
  EXPECT_FALSE(tg->value());
  h().Back();
  h().Frames(2);
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Pause);
}

TEST_F(LevelGameTest, APauseDuringTheFailWaitFailsOncePlayResumes) {
  Open({.stageNo = 2});
  RunOutOfArrows();
  h().Seconds(0.5);
  h().Back();
  // The pause falls halfway into the one-second wait and lasts well beyond it. The fail must be
  // held back, not dropped and not shown over the pause panel.
  h().Seconds(1.5);
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Pause);
  EXPECT_FALSE(shown(kContinue));
  EXPECT_FALSE(game()->buttonsBlocked()) << "the pause panel's buttons must work";
  h().Back();
  h().Seconds(1.5);
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Fail);
  EXPECT_TRUE(shown(kContinue));
}

TEST_F(LevelGameTest, TwoArrowsStoppingAfterTheLastShotRunOneFailSequence) {
  Open({.stageNo = 2, .arrows = 1});
  RunOutOfArrows();
  h().Seconds(0.5);
  Arrow::ActionArrowStopped.Raise(0.0f);  // a second arrow lands within the second
  // This is 1.25 seconds after the first stop but 0.75 after the second. A sequence started by the
  // second stop would still be waiting when the try is bought, and would bring the panel back
  // during the 1.5 seconds run afterwards.
  h().Seconds(0.75);
  ASSERT_TRUE(shown(kContinue));
  ASSERT_TRUE(DataManager::GOLD(1000));
  game()->OnClickOneMoreTime();
  h().Seconds(1.5);
  EXPECT_EQ(DataManager::GOLD(), 700);
  EXPECT_FALSE(shown(kContinue)) << "the panel must not come back with a live arrow on the bow";
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Playing);
  EXPECT_TRUE(bow()->IS_ACTIVE());
  EXPECT_EQ(bow()->ARROW_CNT(), 1);
}

TEST_F(LevelGameTest, AFailBehindThePausePanelFailsOncePlayResumes) {
  struct Case {
    const char* name;
    bool captiveDies;
  };
  for (const Case c : {Case{"last arrow stops", false}, Case{"captive dies", true}}) {
    SCOPED_TRACE(c.name);
    Open({.stageNo = 2, .arrows = 1});
    // The pause comes before the fail here, so the cause arises while the stage is paused and must
    // be remembered until play resumes.
    h().Find("UI/PauseToggle")->GetComponent<eng::UIToggle>()->value(true);
    ASSERT_EQ(game()->STATUS(), LevelGame::GameState::Pause);
    if (c.captiveDies) {
      victim(1)->HP(0.1f);
      victim(1)->OnMsgDamageByArrow();  // an arrow still in flight
    } else {
      RunOutOfArrows();
    }
    h().Seconds(1.5);
    EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Pause);
    EXPECT_FALSE(shown(kContinue));
    // The pause panel's own button resumes.
    auto* resume = h().Find("UI/PausePanel/Frame/ResumeBtn")->GetComponent<eng::UIButton>();
    resume->OnPointerClick();
    EXPECT_FALSE(shown("UI/PausePanel"));
    h().Seconds(1.5);
    EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Fail);
    EXPECT_TRUE(shown(kContinue));
    // The cause has to survive the pause too: each case must show its own face and hide the other.
    EXPECT_EQ(shown("UI/ContinuePanel/Frame/DeadHp"), c.captiveDies);
    EXPECT_EQ(shown("UI/ContinuePanel/Frame/DeadArrow"), !c.captiveDies);
    Fresh();
  }
}

TEST_F(LevelGameTest, ThePausePanelResumesWhileThePauseToggleIsHidden) {
  Open({.stageNo = 2});
  RunOutOfArrows();
  // Halfway into the fail wait the toggle is already hidden, so the back key is the way in and the
  // panel's own button the way out.
  h().Seconds(0.5);
  ASSERT_FALSE(shown("UI/PauseToggle")) << "the fail sequence hides it";
  h().Back();
  h().Frames(2);
  ASSERT_TRUE(shown("UI/PausePanel"));
  h().Find("UI/PausePanel/Frame/ResumeBtn")->GetComponent<eng::UIButton>()->OnPointerClick();
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Playing);
  EXPECT_FALSE(shown("UI/PausePanel"));
  h().Seconds(1.5);
  EXPECT_TRUE(shown(kContinue));
}

TEST_F(LevelGameTest, ResultButtonsWaitOnlyForAnAdvertThatCanShowAndLookIt) {
  struct Case {
    const char* name;
    bool videoReady;
  };
  for (const Case c : {Case{"nothing to show", false}, Case{"video ready", true}}) {
    SCOPED_TRACE(c.name);
    auto video = std::make_unique<eng::ScriptedVideoAds>();
    if (!c.videoReady) video->readyPlacements.clear();
    // The ads service goes in before the scenes open, and a new one is made for each case because
    // installing gives up ownership. With its ready placements cleared, it has no video to show.
    eng::Services::Install(std::move(video));
    Open({.stageNo = 2});
    PrefsManager::ADS_POINT(61);  // waiting at the cap after several first clears
    // Win() would not do here: it requires the buttons to be free after 2 seconds, and with a
    // video ready they are still held then.
    game()->Rescued(1.0f);
    h().Seconds(1.3);  // the panel is up; an advert that can show holds the buttons 2.5 s more
    ASSERT_TRUE(shown(kSuccess));
    auto* next = h().Find("UI/SuccessPanel/Frame/NextBtn")->GetComponent<eng::UIButton>();
    auto* face = h().Find("UI/SuccessPanel/Frame/NextBtn")->GetComponent<eng::UISprite>();
    EXPECT_EQ(game()->buttonsBlocked(), c.videoReady);
    // The block is checked in three places that must agree: the controller's flag, the button's
    // enabled state and the faded look of its sprite.
    EXPECT_EQ(next->isEnabled, !c.videoReady);
    EXPECT_EQ(face->alpha() < 1.0f, c.videoReady) << "a waiting button looks switched off";
    h().Seconds(2.5);
    EXPECT_FALSE(game()->buttonsBlocked());
    EXPECT_TRUE(next->isEnabled);
    EXPECT_FLOAT_EQ(face->alpha(), 1.0f);
    Fresh();
  }
  // Services are installed through a static call and not through the harness, so they are reset to
  // keep the scripted ads out of later tests.
  eng::Services::Reset();
}

TEST_F(LevelGameTest, SoundTogglesFlipTheStoredMutes) {
  Open({.stageNo = 2});
  h().Find("UI/PauseToggle")->GetComponent<eng::UIToggle>()->value(true);
  auto* music = h().Find("UI/PausePanel/Frame/Music")->GetComponent<eng::UIToggle>();
  auto* sound = h().Find("UI/PausePanel/Frame/Sound")->GetComponent<eng::UIToggle>();
  // The toggles read as mutes: off means the music plays, and switching one on stores the mute.
  // Each is checked against the other's setting so that crossed wiring would show.
  EXPECT_FALSE(music->value());
  music->value(true);
  EXPECT_TRUE(PrefsManager::MUTE_BGM());
  EXPECT_FALSE(PrefsManager::MUTE_SOUND());
  sound->value(true);
  EXPECT_TRUE(PrefsManager::MUTE_SOUND());
  music->value(false);
  EXPECT_FALSE(PrefsManager::MUTE_BGM());
}

TEST_F(LevelGameTest, AimHelperCostsGoldAndStaysOpenWhenShort) {
  Open({.stageNo = 2});
  game()->OnClickAimHelper();
  ASSERT_TRUE(shown("UI/AimHelperPopup"));
  EXPECT_EQ(h().Label("UI/AimHelperPopup/Frame/PriceBack/Price"), "200");
  // 150 is below the price of 200, so confirming must take nothing and leave the popup open. Later
  // 250 pays for it and leaves 50.
  ASSERT_TRUE(DataManager::GOLD(150));
  game()->OnClickAimHelperOk();
  EXPECT_TRUE(shown("UI/AimHelperPopup"));
  EXPECT_EQ(DataManager::GOLD(), 150);
  game()->OnPressAimHelperCancel();
  EXPECT_FALSE(shown("UI/AimHelperPopup"));
  ASSERT_TRUE(DataManager::GOLD(250));
  game()->OnClickAimHelper();
  game()->OnClickAimHelperOk();
  EXPECT_FALSE(shown("UI/AimHelperPopup"));
  EXPECT_EQ(DataManager::GOLD(), 50);
}

TEST_F(LevelGameTest, AimHelperButtonIsOfferedAfterAShotFromLevelFive) {
  // 4 and 5 are the levels on either side of the limit. It depends on the player's level, not on
  // the stage, which is 2 both times.
  for (const int level : {4, 5}) {
    DataManager::instance()->LEVEL(level);
    Open({.stageNo = 2});
    h().Seconds(1.5);
    EXPECT_FALSE(shown("UI/AimHelperBtn")) << "no shot yet, level " << level;
    // Lowering the count from three to two is enough to pass for a shot; no arrow has to fly.
    bow()->ARROW_CNT(2);
    h().Seconds(1.5);
    EXPECT_EQ(shown("UI/AimHelperBtn"), level == 5) << level;
    if (level == 5) {
      EXPECT_EQ(h().Label("UI/AimHelperBtn/Price"), "AIM 200") << "the offer shows its price";
    }
    Fresh();
  }
}

TEST_F(LevelGameTest, NextStageGoesToTheBonusStageOrOnOrStopsAtTheLast) {
  struct Case {
    int stage;
    bool bonusDone;
    int expectStage;     // 0: the bonus game
    const char* notice;  // the status bar's text, or nullptr
  };
  // The bonus game goes first when its scene exists; until then the player goes on.
  const bool bonusScene = CommonManager::SceneExists("BonusGame");
  // A bonus stage belongs to each fifth stage, numbered stage / 5: stage 5 leads to bonus 1, while
  // stage 10 has bonus 2 already done and goes on to 11. Stage 7 has none, and 90 is the end of
  // the list.
  for (const Case c : {Case{5, false, bonusScene ? 0 : 6, nullptr}, Case{10, true, 11, nullptr},
                       Case{7, false, 8, nullptr}, Case{90, true, 90, "Last Stage."}}) {
    SCOPED_TRACE(c.stage);
    Open({.stageNo = c.stage});
    if (c.bonusDone) {
      ASSERT_TRUE(PrefsManager::SetBonusStageComplete(c.stage / 5));
    }
    // The result sequence must be over first, since NEXT is ignored while it runs.
    Win(1.0f);
    GameSettings::BONUS_STAGE_NO(1);
    const std::string before = CommonManager::instance()->SceneCur();
    game()->OnClickNextStage();
    if (c.expectStage == 0) {
      EXPECT_EQ(CommonManager::instance()->SceneCur(), "BonusGame");
      EXPECT_EQ(GameSettings::BONUS_STAGE_NO(), c.stage / 5);
    } else if (c.notice) {
      EXPECT_EQ(GameSettings::STAGE_NO(), c.stage);
      EXPECT_EQ(MsgBox::instance()->activeTab(), 1);
      EXPECT_EQ(h().Label("MsgBoxPanel/Root/Tab_StatusBar/Text"), c.notice);
    } else if (CommonManager::SceneExists(GameSettings::STAGE_NAME(c.expectStage))) {
      // The second tap must not carry the player one stage further than expected.
      game()->OnClickNextStage();  // a second tap while the change runs
      ASSERT_TRUE(h().RunUntil([this] { return game()->IS_PLAYING() && !shown(kSuccess); }, 2.0));
      EXPECT_EQ(GameSettings::STAGE_NO(), c.expectStage);
      EXPECT_EQ(h().Label("UI/Stage/No"), std::to_string(c.expectStage));
      // The stage scenes are swapped while the controller scene stays: the old "Lv N" is gone, the
      // new one is loaded and the current scene name is unchanged.
      EXPECT_EQ(eng::SceneManager::GetSceneByName("Lv " + std::to_string(c.stage)), nullptr);
      EXPECT_NE(eng::SceneManager::GetSceneByName("Lv " + std::to_string(c.expectStage)), nullptr);
      EXPECT_EQ(CommonManager::instance()->SceneCur(), before);
    } else {
      // A stage that does not exist: the player is told, and the number stays on the stage
      // that does, however often NEXT is tapped.
      h().Frames(5);
      game()->OnClickNextStage();
      h().Frames(5);
      EXPECT_EQ(GameSettings::STAGE_NO(), c.stage);
      EXPECT_EQ(h().Label("UI/Stage/No"), std::to_string(c.stage));
      EXPECT_TRUE(MsgBox::instance()->IsActiveMsg());
      EXPECT_EQ(h().Label("MsgBoxPanel/Root/Tab_Box/Message"), "Invalid Stage.");
      EXPECT_NE(eng::SceneManager::GetSceneByName("Lv " + std::to_string(c.stage)), nullptr) << "the stage stays";
      MsgBox::instance()->OnClickOk();
      game()->OnClickExit();
      EXPECT_EQ(PrefsManager::LAST_STAGE(), c.stage);
    }
    Fresh();
    PrefsManager::AdminBonusStageClear();
  }
}

TEST_F(LevelGameTest, ButtonsAreIgnoredWhileTheResultSequenceRuns) {
  Open({.stageNo = 4});
  Rescue(1, 1.0f);
  // The block is in force as soon as the rescue returns, before a frame has run, so there is no
  // gap in which a quick tap could leave the stage.
  EXPECT_TRUE(game()->buttonsBlocked());
  game()->OnClickNextStage();
  game()->OnClickExit();
  h().Frames(3);
  EXPECT_EQ(GameSettings::STAGE_NO(), 4);
  EXPECT_NE(CommonManager::instance()->SceneCur(), "Lobby");
  h().Seconds(kSettled);
  EXPECT_FALSE(game()->buttonsBlocked());
  game()->OnClickExit();
  EXPECT_EQ(CommonManager::instance()->SceneCur(), "Lobby");
  EXPECT_EQ(PrefsManager::LAST_STAGE(), 4);
}

TEST_F(LevelGameTest, LeaderboardTakesTheSummedBestsOnlyWhenTheyRiseAndStayInRange) {
  Open({.stageNo = 2});
  struct Case {
    std::vector<int> bests;  // stages 1, 2, …
    std::int64_t totalBefore;
    std::int64_t totalAfter;
  };
  // The sum is stored when it is above the previous total, -1 in the first case, and at most
  // 499999. 200000 + 200000 + 99999 just fits; one point more is refused and the old 600 stays.
  for (const Case& c : {Case{{100, 200, 300}, -1, 600}, Case{{100, 200, 300}, 600, 600},
                        Case{{100, 200, 250}, 600, 600},  // lower: kept
                        Case{{200000, 200000, 99999}, 600, 499999},
                        Case{{200000, 200000, 100000}, 600, 600}}) {  // above 499999: not sent
    for (size_t i = 0; i < c.bests.size(); ++i) {
      // The best score is written for the current stage number, so that number has to be set
      // before each write. The cases share one runtime, which means every case overwrites the
      // three values of the one before.
      GameSettings::STAGE_NO(static_cast<int>(i) + 1);
      ASSERT_TRUE(PrefsManager::USER_STAGE_BEST_SCORE(c.bests[i]));
    }
    // Three stages cleared mean level 4, so the level is set to match the number of bests.
    DataManager::instance()->LEVEL(static_cast<int>(c.bests.size()) + 1);
    DataManager::instance()->TOTAL_LEVEL_SCORE(c.totalBefore);
    game()->tryLeaderboardLevelScore();
    EXPECT_EQ(DataManager::instance()->TOTAL_LEVEL_SCORE(), c.totalAfter) << c.bests[2];
  }
}

TEST_F(LevelGameTest, AdminPanelOnlyInTheAdminView) {
  Open({.stageNo = 5});
  EXPECT_FALSE(shown("UI/Admin"));
  game()->OnClickAdminNext();
  // A few frames are run so that a stage change would have time to happen before the number is
  // compared.
  h().Frames(3);
  EXPECT_EQ(GameSettings::STAGE_NO(), 5) << "admin steps do nothing outside the admin view";

  // The release build never turns the admin view on at start-up; switched on by hand, the
  // steps work.
  Global::IS_ADMIN_VIEW(true);
  game()->OnClickAdminNext();
  h().Frames(3);
  // Switched off again before the check, so the flag does not stay on for whatever runs next.
  Global::IS_ADMIN_VIEW(false);
  EXPECT_EQ(GameSettings::STAGE_NO(), 6);
}

}  // namespace
}  // namespace tav::test

namespace tav::test {
namespace {

// A full draw and release on the play field, as a player would shoot: down into the ground
// before the captive, so the stage goes on.
void DragToShoot(Harness& h) { h.Drag(400, 400, 280, 300); }

TEST_F(LevelGameTest, TheBowStaysQuietBehindTheResultPanels) {
  struct Case {
    const char* panel;
    bool win;
  };
  for (const Case c : {Case{kSuccess, true}, Case{kContinue, false}}) {
    // Placed at the start of the loop, so both panels are tried in a new runtime with three
    // arrows.
    Fresh();
    Open({.stageNo = 2, .arrows = 3});
    if (c.win) {
      Win(0.9f);
    } else {
      victim(1)->HP(0.1f);
      victim(1)->OnMsgDamageByArrow();  // she dies with every arrow still in the quiver
      h().Seconds(kSettled);
    }
    ASSERT_TRUE(shown(c.panel)) << c.panel;
    // The press starts where DragToShoot starts its shot and is then pulled back, so on a live bow
    // it would begin a draw. The checks before the release look for a started draw, the ones after
    // it for a loosed arrow.
    h().Press(400, 400);
    h().Seconds(0.1);
    h().Move(250, 430);
    h().Seconds(0.1);
    EXPECT_FALSE(bow()->dragging()) << c.panel;
    EXPECT_LE(bow()->draw(), bow()->STRING_READY) << c.panel;
    h().Release();
    h().Seconds(0.5);
    EXPECT_EQ(bow()->ARROW_CNT(), 3) << c.panel;
    EXPECT_TRUE(eng::GameObject::FindGameObjectsWithTag("Arrow").empty()) << c.panel;
  }
}

TEST_F(LevelGameTest, TheReloadBarFillsOverTheBowsReloadTimeThenHides) {
  Open({.stageNo = 2, .arrows = 3});
  eng::GameObject* bar = h().Find("Bow/Reload");
  ASSERT_NE(bar, nullptr);
  eng::Transform* fillAt = bar->transform().Find("Fill");
  ASSERT_NE(fillAt, nullptr);
  eng::GameObject* fill = fillAt->gameObject();
  EXPECT_FALSE(fill->activeInHierarchy());
  DragToShoot(h());
  ASSERT_TRUE(h().RunUntil([&] { return bow()->reloading(); }, 1.0));
  const float shotAt = eng::Time::time();
  ASSERT_EQ(bow()->ARROW_CNT(), 2);
  const float cool = bow()->coolTime();
  // A very short reload would make the half-way sample below meaningless, as a frame or two would
  // then be a large share of the bar.
  ASSERT_GT(cool, 0.2f);
  // Waits on game time from the moment reloading was first seen, so the sample falls at half the
  // reload. The fill's x scale grows from 0 to 1 and should be near 0.5, with 0.1 allowed for
  // frame steps.
  ASSERT_TRUE(h().RunUntil([&] { return eng::Time::time() >= shotAt + cool / 2; }, cool));
  EXPECT_TRUE(fill->activeInHierarchy());
  EXPECT_NEAR(fill->transform().localScale().x, 0.5f, 0.1f);
  // The other half plus a small margin, so both the reload and its bar must have ended.
  h().Seconds(cool / 2 + 0.1);
  EXPECT_FALSE(bow()->reloading());
  EXPECT_FALSE(fill->activeInHierarchy());
  // The last arrow starts no reload: nothing is coming.
  bow()->ARROW_CNT(1);
  DragToShoot(h());
  h().Seconds(0.1);
  ASSERT_EQ(bow()->ARROW_CNT(), 0);
  EXPECT_FALSE(bow()->reloading());
}

TEST_F(LevelGameTest, ADyingCaptiveFaintsGreyWithASoundAndRecoversOnRevival) {
  Open({.stageNo = 2});
  eng::GameObject* body = h().Find("StageData/Captive_1/Person/Body");
  ASSERT_NE(body, nullptr);
  auto* sprite = body->GetComponent<eng::SpriteRenderer>();
  // The colour is copied before the death so that the revival can be compared with it exactly.
  const eng::Color before = sprite->color();
  victim(1)->HP(0.1f);
  victim(1)->OnMsgDamageByArrow();
  h().Seconds(0.8);
  const eng::Color grey = sprite->color();
  // Grey is recognised by red and green being nearly equal, and the second check makes sure it is
  // a dimmed tone, since plain white would pass the first one too.
  EXPECT_NEAR(grey.r, grey.g, 0.02f);
  EXPECT_LT(grey.r, 0.8f);
  EXPECT_EQ(victim(1)->HeadObj.Get()->sprite(), "characters/captive_head_faint");
  const auto& channels = SoundManager::instance()->channels();
  EXPECT_TRUE(
      std::any_of(channels.begin(), channels.end(), [](const auto& a) { return a.eId == eSound::LEVEL_DEATH; }));
  victim(1)->Revival();
  h().Seconds(0.1);
  EXPECT_EQ(sprite->color(), before);
  EXPECT_NE(victim(1)->HeadObj.Get()->sprite(), "characters/captive_head_faint");
}

TEST_F(LevelGameTest, TheHealthHintWaitsForTheDrainShowsOnceAndIsRemembered) {
  Open({.stageNo = 2});
  eng::GameObject* coach = h().Find("UI/CoachHealth");
  ASSERT_NE(coach, nullptr);
  eng::Transform* bubbleAt = coach->transform().Find("Bubble");
  ASSERT_NE(bubbleAt, nullptr);
  eng::GameObject* bubble = bubbleAt->gameObject();
  // Health drains as time passes. One second is too short for the hint, and the stored flag must
  // still be unset, so it cannot be written merely by opening the stage.
  h().Seconds(1.0);
  EXPECT_FALSE(bubble->activeInHierarchy());
  EXPECT_FALSE(PrefsManager::COACH_HEALTH_SHOWN());
  ASSERT_TRUE(h().RunUntil([&] { return bubble->activeInHierarchy(); }, 5.0));
  EXPECT_LT(victim(1)->HP(), 0.9f);
  // The flag is stored when the bubble appears, not when it closes, so leaving the stage early
  // still counts as having seen it.
  EXPECT_TRUE(PrefsManager::COACH_HEALTH_SHOWN());
  ASSERT_TRUE(h().RunUntil([&] { return !bubble->activeInHierarchy(); }, 6.0));
  // Health is put well below the 0.9 at which the hint came up, so the low value alone would call
  // for it again; the remembered flag has to hold it back.
  victim(1)->HP(0.5f);
  h().Seconds(1.0);
  EXPECT_FALSE(bubble->activeInHierarchy());
}

}  // namespace
}  // namespace tav::test
