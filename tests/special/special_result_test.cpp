/*
 * Drives the special games' result panel in an opened game scene and checks what it shows and
 * submits. Setup waits for the game services to connect; a case with scores to beat then seeds the
 * local board and loads it through the rank manager before the panel is shown. The badges, the
 * sound and the player's best are read back afterwards. A separate test raises ticket events by
 * hand to see when the pay buttons respond.
 */
#include "special/special_result.h"

#include <cstdint>
#include <optional>

#include "data/data_manager.h"
#include "platform/services/local_game_services.h"
#include "platform/services/services.h"
#include "ranking/game_service_manager.h"
#include "ranking/rank_manager.h"
#include "ranking/score_codec.h"
#include "special_fixture.h"

namespace tav::test {
namespace {

class SpecialResultTest : public SpecialFixture {
 protected:
  void SetUp() override {
    Open();
    // The manager may not exist on the first polls, so existing() is checked before the connection
    // is asked for.
    ASSERT_TRUE(
        h.RunUntil([] { return GameServiceManager::existing() && GameServiceManager::existing()->IS_CONNECTED(); }, 2));
  }
  // Puts a rival's top score and the player's own best on game 11's local board and loads it, as
  // the special lobby's rank view would.
  void Board(std::optional<std::int64_t> rival, std::optional<std::int64_t> mine) {
    auto* local = dynamic_cast<eng::LocalGameServices*>(&eng::Services::gameServices());
    ASSERT_NE(local, nullptr);
    if (rival) {
      ASSERT_TRUE(local->ReportScoreAs("Special_11", "rival", "Rival", *score_codec::Pack(*rival, "KR")));
    }
    if (mine) {
      // The entry has to carry the signed-in player's own id, or it would count as one more rival.
      const auto me = local->localPlayer();
      ASSERT_TRUE(me);
      ASSERT_TRUE(local->ReportScoreAs("Special_11", me->id, "Me", *score_codec::Pack(*mine, "KR")));
    }
    gRankManager* ranks = gRankManager::instance();
    ASSERT_TRUE(ranks->ReqRanking(11, 0));
    ASSERT_TRUE(h.RunUntil([&] { return ranks->eLOADED_STATUS() == gRankManager::eLoadStatus::Loaded; }, 2));
    ranks->eLOADED_STATUS(gRankManager::eLoadStatus::None);
  }
  [[nodiscard]] static bool Badge(const char* name) { return Shown(std::string("UI/SpecialResult/Frame/") + name); }
};

// An empty rival or mine means no such entry on the board; with both empty, Board is skipped and
// nothing is loaded beforehand.
struct ResultCase {
  const char* what;
  std::optional<std::int64_t> rival, mine;
  std::int32_t score;
  bool top, best;
  const char* sound;
  float volume;
  std::int64_t bestAfter;
};

class SpecialResultCases : public SpecialResultTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(SpecialResultCases, BadgesSoundsAndSubmissionFollowTopAndBest) {
  const ResultCase& c = GetParam();
  if (c.rival || c.mine) Board(c.rival, c.mine);
  result()->ShowResult(game()->gameObject(), c.score);
  h.Frames(1);
  EXPECT_EQ(Badge("TopScore"), c.top);
  EXPECT_EQ(Badge("BestScore"), c.best);
  EXPECT_FLOAT_EQ(PlayingVolume(c.sound), c.volume);
  EXPECT_EQ(gRankManager::instance()->GetBestScore(), c.bestAfter) << "a new best is submitted, nothing else";
}

// The two badges exclude each other: against a rival's 4000 and an own 1000, 2500 earns only
// BestScore, while 4500 earns only TopScore. Equalling the best is not beating it, so 1000 gets
// the quieter sound and no badge.
INSTANTIATE_TEST_SUITE_P(
    Scores, SpecialResultCases,
    ::testing::Values(
        ResultCase{"zero on an empty board", std::nullopt, std::nullopt, 0, false, false, "UI_SPECIAL_RESULT", 0.3f, 0},
        ResultCase{"first score", std::nullopt, std::nullopt, 1234, true, false, "UI_SUCCESS", 1.0f, 1234},
        ResultCase{"above the best only", 4000, 1000, 2500, false, true, "UI_SUCCESS", 1.0f, 2500},
        ResultCase{"above the top", 4000, 1000, 4500, true, false, "UI_SUCCESS", 1.0f, 4500},
        ResultCase{"equal to the best", 4000, 1000, 1000, false, false, "UI_SPECIAL_RESULT", 0.3f, 1000}));

TEST_F(SpecialResultTest, PayButtonFollowsTheTicketsWhileShown) {
  DataManager* data = DataManager::instance();
  data->IncreaseTicket(1);
  result()->Show(game()->gameObject());
  h.Frames(1);
  EXPECT_TRUE(Shown("UI/SpecialResult/Frame/KeyBtn"));
  EXPECT_FALSE(Shown("UI/SpecialResult/Frame/GoldBtn"));
  // Raised by hand with no ticket spent here, so the swap comes from the event's argument.
  DataManager::ActionUpdateTicket.Raise(false);
  EXPECT_FALSE(Shown("UI/SpecialResult/Frame/KeyBtn"));
  EXPECT_TRUE(Shown("UI/SpecialResult/Frame/GoldBtn"));
  result()->Hide();
  DataManager::ActionUpdateTicket.Raise(true);  // no longer heard once hidden
  // Reactivated directly, since Show could choose the buttons anew; GoldBtn still being up proves
  // the event raised while hidden changed nothing.
  result()->gameObject()->SetActive(true);
  EXPECT_TRUE(Shown("UI/SpecialResult/Frame/GoldBtn"));
}

}  // namespace
}  // namespace tav::test
