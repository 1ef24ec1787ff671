// The end of the journey as a player meets it: the real binary, headless, plays stage 90 with
// its committed winning script, then taps the success panel's next button.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "data/player_data_fixture.h"
#include "data/prefs_manager.h"
#include "data/prefs_store.h"
#include "platform/core/resources.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;

// The success panel's next button in reference-screen pixels (its place in the panel, from the
// screen's centre, y down).
constexpr int kNextX = 640 + 110, kNextY = 360 + 195;

class LastStageRun : public PlayerDataTest {
 protected:
  // Every event of the stage's winning script, then a tap on the next button once the success
  // panel has settled; answers the final dump, or nothing when the run failed.
  std::optional<nlohmann::json> PlayStageNinetyThenNext() {
    const fs::path solution = fs::path(TAVRIN_TEST_DATA) / "solutions" / "Lv 90.txt";
    const auto text = eng::ReadFile(solution);
    if (!text) {
      ADD_FAILURE() << "no winning script " << solution;
      return std::nullopt;
    }
    std::string error;
    const auto events = app::ParseInputScript(*text, solution.string(), &error);
    if (!events || events->empty()) {
      ADD_FAILURE() << "bad winning script: " << error;
      return std::nullopt;
    }
    const double won = events->back().time;
    const fs::path script = m_temp.path() / "last_stage.txt";
    std::ofstream(script) << *text << "\n"
                          << won + 9 << " press " << kNextX << " " << kNextY << "\n"
                          << won + 9.05 << " release\n";

    PrefsStore::Close();  // the game opens the store itself
    const fs::path dump = m_temp.path() / "dump.json";
    std::ostringstream cmd;
    cmd << TAVRIN_BINARY << " --headless --data-dir '" << m_temp.path().string()
        << "' --scene LevelGame --stage 90 --input '" << script.string() << "' --seconds " << won + 10 << " --dump '"
        << dump.string() << "' >/dev/null 2>'" << (m_temp.path() / "run.err").string() << "'";
    const int rc = std::system(cmd.str().c_str());
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) {
      ADD_FAILURE() << cmd.str() << "\n" << eng::ReadFile(m_temp.path() / "run.err").value_or("");
      return std::nullopt;
    }
    const auto out = eng::ReadFile(dump);
    if (!out) return std::nullopt;
    return nlohmann::json::parse(*out);
  }

  // The analytics events written in the data folder, in order.
  [[nodiscard]] std::vector<nlohmann::json> Events() const {
    std::vector<nlohmann::json> out;
    std::istringstream in(eng::ReadFile(m_temp.path() / "analytics.jsonl").value_or(""));
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
  }
};

// The value named `name` among an event's values, or null.
nlohmann::json Value(const nlohmann::json& event, const std::string& name) {
  for (const auto& pair : event["values"])
    if (pair[0] == name) return pair[1];
  return nullptr;
}

// Every object shown in the dump whose text is `text`, as "scene:path".
std::vector<std::string> ShownTexts(const nlohmann::json& dump, const std::string& text) {
  std::vector<std::string> out;
  for (const auto& scene : dump["scenes"])
    for (const auto& o : scene["objects"])
      if (o.value("active", false) && o.value("text", "") == text)
        out.push_back(scene["name"].get<std::string>() + ":" + o["path"].get<std::string>());
  return out;
}

TEST_F(LastStageRun, WinningStageNinetySendsTheStarMasksAndNextSaysItIsTheLast) {
  PrefsManager::USER_LEVEL(90);  // every stage open, the last one not yet cleared
  for (const auto& [stage, stars] : {std::pair{1, 3}, {2, 2}, {65, 3}, {66, 2}})
    ASSERT_TRUE(
        PrefsManager::EncyptSetInt(std::string(PrefsManager::KEY_USER_LEVEL_STAR_) + std::to_string(stage), stars));
  // With the eighteenth bonus stage done, nothing follows stage 90.
  ASSERT_TRUE(PrefsManager::SetBonusStageComplete(18));

  const auto dump = PlayStageNinetyThenNext();
  ASSERT_TRUE(dump);

  const int stars = PrefsManager::GetLevelStar(90);
  ASSERT_GE(stars, 1) << "stage 90 was not won by its committed script";
  EXPECT_EQ(PrefsManager::USER_LEVEL(), 91);

  const std::vector<nlohmann::json> events = Events();
  size_t levelUp = events.size();
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i]["event"] == "Level_409" && Value(events[i], "Stage") == 90) levelUp = i;
  ASSERT_LT(levelUp, events.size()) << "no level event for stage 90";
  ASSERT_LT(levelUp + 1, events.size()) << "nothing after the level event of stage 90";
  const nlohmann::json& allStar = events[levelUp + 1];
  EXPECT_EQ(allStar["event"], "AllStar_409");
  // Three stars on stages 1 and 65 only. The level event comes before this clear's stars are
  // stored, so stage 90 (bit 25 of DataH) is not in the masks yet, whatever it earned.
  EXPECT_EQ(Value(allStar, "DataL"), 1u);
  EXPECT_EQ(Value(allStar, "DataH"), 1u) << "stars of stage 90: " << stars;

  // The tap on next stays in the level game and says so on the status bar.
  EXPECT_FALSE(ShownTexts(*dump, "Last Stage.").empty()) << "no \"Last Stage.\" on the screen";
  std::vector<std::string> scenes;
  for (const auto& s : (*dump)["scenes"]) scenes.push_back(s["name"]);
  EXPECT_NE(std::find(scenes.begin(), scenes.end(), "LevelGame"), scenes.end());
  EXPECT_EQ(std::find(scenes.begin(), scenes.end(), "BonusGame"), scenes.end());
}

}  // namespace
}  // namespace tav::test
