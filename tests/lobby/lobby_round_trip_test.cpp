// The game as a player meets it: the binary, headless, driven by an input script from the
// lobby through stage 1 and back.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "data/player_data_fixture.h"
#include "data/prefs_manager.h"
#include "data/prefs_store.h"
#include "platform/core/resources.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;

const fs::path kScripts = fs::path(TAVRIN_TEST_DATA).parent_path() / "lobby" / "scripts";

class LobbyRoundTrip : public PlayerDataTest {
 protected:
  // Plays the script to its end plus a little and answers the final dump.
  std::optional<nlohmann::json> Play(const std::string& script, double seconds) {
    PrefsStore::Close();  // the game opens the store itself
    const fs::path dump = m_temp.path() / "dump.json";
    const std::string cmd = std::string(TAVRIN_BINARY) + " --headless --data-dir " + m_temp.path().string() +
                            " --input " + (kScripts / script).string() + " --seconds " + std::to_string(seconds) +
                            " --dump " + dump.string() + " >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) return std::nullopt;
    const auto text = eng::ReadFile(dump);
    if (!text) return std::nullopt;
    return nlohmann::json::parse(*text);
  }

  // The dumped object at `path` in the scene named `scene`, or null.
  static const nlohmann::json* Object(const nlohmann::json& dump, const std::string& scene, const std::string& path) {
    for (const auto& s : dump["scenes"])
      if (s["name"] == scene)
        for (const auto& o : s["objects"])
          if (o["path"] == path) return &o;
    return nullptr;
  }
};

TEST_F(LobbyRoundTrip, WinningStageOneReopensThePanelOnItsPage) {
  PrefsManager::USER_LEVEL(21);
  PrefsManager::LAST_STAGE(20);  // the panel first opens on the second page
  PrefsManager::CONFIRM_REVIEW(true);
  const auto dump = Play("win_stage_1.txt", 10.5);
  ASSERT_TRUE(dump);
  const nlohmann::json* panel = Object(*dump, "Lobby", "UI/StagePanel");
  ASSERT_NE(panel, nullptr) << "not back in the lobby";
  EXPECT_TRUE((*panel)["active"].get<bool>());
  const nlohmann::json* strip = Object(*dump, "Lobby", "UI/StagePanel/Clip/Strip");
  ASSERT_NE(strip, nullptr);
  EXPECT_FLOAT_EQ((*strip)["position"][0].get<float>(), 0) << "the page of stage 1";
  EXPECT_EQ(PrefsManager::LAST_STAGE(), 1);
  EXPECT_EQ(PrefsManager::GetLevelStar(1), 3);
}

TEST_F(LobbyRoundTrip, AtLevelFiveTheReviewPromptComesInstead) {
  PrefsManager::USER_LEVEL(5);
  const auto dump = Play("win_stage_1.txt", 10.5);
  ASSERT_TRUE(dump);
  const nlohmann::json* review = Object(*dump, "Lobby", "ReviewPanel");
  ASSERT_NE(review, nullptr) << "no review prompt in the lobby";
  EXPECT_TRUE((*review)["active"].get<bool>());
  const nlohmann::json* panel = Object(*dump, "Lobby", "UI/StagePanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE((*panel)["active"].get<bool>());
  EXPECT_TRUE(PrefsManager::CONFIRM_REVIEW());
}

}  // namespace
}  // namespace tav::test
