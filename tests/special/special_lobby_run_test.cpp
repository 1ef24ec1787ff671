// Each special game as a player meets it, by the real binary driven by one input script: from
// the main lobby through its special button into the special lobby, a game chosen there and paid
// for, the game played to its result, and back in the special lobby the new best on that game's
// board. The games' own scripts (written for a run opened on the game's scene) are replayed
// after the lobby part, shifted by the time the way in takes.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/game_settings.h"
#include "data/player_data_fixture.h"
#include "data/prefs_manager.h"
#include "data/prefs_store.h"
#include "platform/core/resources.h"
#include "platform/device/clock.h"
#include "ranking/rank_manager.h"
#include "ranking/score_codec.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(TAVRIN_TEST_DATA);

// Reference-screen pixels of the buttons on the way (tools/ui/make_lobby.py, make_special.py and
// the result panel's exit).
constexpr const char* kLobbySpecialBtn = "1015 370";
constexpr const char* kPayBtn = "265 566";
constexpr const char* kResultExitBtn = "450 500";
// The game scene opens one frame after the pay button's release at 3.1 s; a run opened on the
// game's scene has it from its first frame, so the games' scripts move by 186 frames.
constexpr double kGameShift = 3.1;

struct RunCase {
  const char* name;
  GameSettings::eSpecial eNo;
  int card;  // the game's card in the special lobby; -1: the game start-up reopens (no card)
  bool byTicket;
  fs::path gameScript;
  double exitAt;          // the result panel is open by then
  const char* stageName;  // the special lobby's name of the game; none for the game without a card
  const char* board;
  bool hasBoard;
  RankType eType;
};

class SpecialLobbyRunTest : public PlayerDataTest, public testing::WithParamInterface<RunCase> {
 protected:
  // The player's script: the way in, the game's own shots moved in time, the way back.
  static std::string Script(const RunCase& c) {
    std::ostringstream s;
    if (c.card >= 0) {
      s << "1.0 press " << kLobbySpecialBtn << "\n1.1 release\n";
      s << "2.0 press " << 100 + 165 * c.card << " 298\n2.1 release\n";
    }
    s << "3.0 press " << kPayBtn << "\n3.1 release\n";
    std::ifstream in(c.gameScript);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const size_t space = line.find(' ');
      s << std::stod(line.substr(0, space)) + kGameShift << line.substr(space) << "\n";
    }
    s << c.exitAt << " press " << kResultExitBtn << "\n" << c.exitAt + 0.1 << " release\n";
    return s.str();
  }

  // The player's best on a local board, unpacked.
  [[nodiscard]] std::optional<std::int64_t> LocalBest(const std::string& board) const {
    sqlite3* db = nullptr;
    std::optional<std::int64_t> best;
    const fs::path file = m_temp.path() / "leaderboards.db";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT MAX(value) FROM scores WHERE leaderboard = ?1", -1, &st, nullptr) ==
          SQLITE_OK) {
        sqlite3_bind_text(st, 1, board.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
          if (auto u = score_codec::Unpack(sqlite3_column_int64(st, 0))) best = u->nScore;
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return best;
  }

  static const nlohmann::json* Object(const nlohmann::json& dump, std::string_view path) {
    for (const auto& scene : dump["scenes"])
      if (scene["name"] == "Special")
        for (const auto& o : scene["objects"])
          if (o["path"] == path) return &o;
    return nullptr;
  }
  static std::string Text(const nlohmann::json& dump, std::string_view path) {
    const nlohmann::json* o = Object(dump, path);
    return o && o->contains("text") ? (*o)["text"].get<std::string>() : std::string();
  }
};

TEST_P(SpecialLobbyRunTest, FromTheLobbyThroughAGameToItsBestOnTheBoard) {
  const RunCase& c = GetParam();
  // A player of level 20 who last left towards the main lobby (or, for the game without a card,
  // from inside it), with tickets or, when paying in gold, none and no refill due.
  PrefsManager::USER_LEVEL(20);
  PrefsManager::USER_TICKET(c.byTicket ? 3 : 0);
  PrefsManager::USER_TICKET_LAST_TIME(eng::SystemLocalClock().Now().FormatGeneral());
  PrefsManager::USER_GOLD(1000);
  PrefsManager::CLIENT_LAST_SPECIAL(c.card >= 0 ? 111 : static_cast<int>(c.eNo));
  PrefsStore::Close();

  const fs::path script = m_temp.path() / "player.txt";
  const fs::path dump = m_temp.path() / "dump.json";
  {
    std::ofstream out(script);
    out << Script(c);
  }
  const std::string cmd = std::string(TAVRIN_BINARY) + " --headless --data-dir " + m_temp.path().string() +
                          " --input " + script.string() + " --seconds " + std::to_string(c.exitAt + 3) + " --dump " +
                          dump.string() + " >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
  const auto text = eng::ReadFile(dump);
  ASSERT_TRUE(text);
  const auto json = nlohmann::json::parse(*text);

  ASSERT_NE(Object(json, "SpecialManager"), nullptr) << "back in the special lobby";
  if (c.stageName) {
    EXPECT_EQ(Text(json, "UI/Choose/StageName/Label"), c.stageName);
  }
  EXPECT_EQ(PrefsManager::USER_TICKET(), c.byTicket ? 2 : 0);
  EXPECT_EQ(PrefsManager::USER_GOLD(), c.byTicket ? 1000 : 1000 - GameSettings::GOLD_SPECIAL_PLAY);

  const std::optional<std::int64_t> best = LocalBest(c.board);
  if (!c.hasBoard) {
    EXPECT_FALSE(best) << "the balloon game has no board";
    return;
  }
  ASSERT_TRUE(best) << "nothing reached " << c.board;
  EXPECT_GT(*best, 0);
  EXPECT_EQ(Text(json, "UI/RankPanel/MyRow/Rank"), "1");
  EXPECT_EQ(Text(json, "UI/RankPanel/MyRow/Score"), gRankManager::GetScoreString(*best, c.eType));
  EXPECT_EQ(Text(json, "UI/RankPanel/List/Content/Grid/1/Score"), gRankManager::GetScoreString(*best, c.eType))
      << "the new best heads the board";
}

INSTANTIATE_TEST_SUITE_P(Games, SpecialLobbyRunTest,
                         testing::Values(RunCase{"PaperTargetByTicket", GameSettings::eSpecial::Stage_11, 0, true,
                                                 kData / "special/SpecialGame1_1.txt", 27.5, "Robin Hood", "Special_11",
                                                 true, RankType::Point},
                                         RunCase{"FarTargetByGold", GameSettings::eSpecial::Stage_12, 1, false,
                                                 kData / "special/far_target_steady.txt", 33.0, "Ulysses", "Special_12",
                                                 true, RankType::Point},
                                         RunCase{"DistanceShotByTicket", GameSettings::eSpecial::Stage_31, 2, true,
                                                 kData / "special/SpecialGame3_1.txt", 48.5, "Heracles", "Special_31",
                                                 true, RankType::Distance},
                                         RunCase{"BalloonsFromTheStoredGame", GameSettings::eSpecial::Stage_21, -1,
                                                 true, kData / "special/SpecialGame2_1.txt", 42.0, nullptr,
                                                 "Special_21", false, RankType::Score}),
                         [](const testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tav::test
