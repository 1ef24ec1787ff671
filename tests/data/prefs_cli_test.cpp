/*
 * Drives the prefs inspector command in process and checks its exit codes, its listing and its
 * error text. Each test puts entries into the fixture's fresh store through the game's setters or
 * raw SQL, calls Run, and reads the two captured streams. Exit code 0 means the entries were
 * shown, 1 that the store or the key could not be read, and 2 that the command line was wrong. The
 * last two tests move the data folder after closing the store, because a bad store must be
 * reported without being created or altered.
 */
#include "data/prefs_cli.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/prefs_manager.h"
#include "data/prefs_store.h"
#include "platform/core/resources.h"
#include "player_data_fixture.h"

namespace tav {
namespace {

using P = PrefsManager;

class PrefsCliTest : public test::PlayerDataTest {
 protected:
  // Both streams are emptied first, so a test may call this repeatedly and its checks see just the
  // latest command's output.
  int Run(const std::vector<std::string>& args) {
    m_out.str({});
    m_err.str({});
    return RunPrefsCommand(args, m_out, m_err);
  }
  // The output line of one key, or "" when it is not listed.
  [[nodiscard]] std::string LineOf(const std::string& key) const {
    // The space after the key stops a short key from matching a longer one: "DB_USER_GOLD " does
    // not match the line of DB_USER_GOLD_used_key.
    std::istringstream in(m_out.str());
    for (std::string line; std::getline(in, line);)
      if (line.starts_with(key + " ")) return line;
    return {};
  }

  std::ostringstream m_out, m_err;
};

TEST_F(PrefsCliTest, ListShowsEveryEntryAndWhetherEachTagChecks) {
  ASSERT_TRUE(P::USER_GOLD(1200));
  ASSERT_TRUE(P::USER_TICKET(3));
  ASSERT_TRUE(P::EncyptSetFloat("SPEED", 2.5f));
  P::CLIENT_USER_NAME("Robin \"the\"\nArcher");
  PutRow("DB_USER_LEVEL", "int", "40");  // protected key without a tag
  // The tag was made for 3 and stays in place, so the edited 5 no longer agrees with it.
  Exec("UPDATE prefs SET value = 5 WHERE key = 'DB_USER_TICKET'");

  ASSERT_EQ(Run({"list"}), 0) << m_err.str();
  EXPECT_TRUE(m_out.str().starts_with("key "));
  struct Case {
    std::string key, type, value, tag;
  };
  // An empty value skips the value check, as for the salt index, which may be any of 0 to 4. An
  // empty tag demands that the line has no tag remark at all.
  const std::vector<Case> cases = {
      {"DB_USER_GOLD", "int", "1200", "tag ok"},
      {"DB_USER_TICKET", "int", "5", "tag FAILS"},
      {"SPEED", "float", "2.5", "tag ok"},
      {"DB_USER_LEVEL", "int", "40", "no tag"},
      {"CLIENT_USER_NAME", "string", R"("Robin \"the\"\nArcher")", ""},
      {"DB_USER_GOLD_used_key", "int", "", ""},
  };
  for (const Case& c : cases) {
    const std::string line = LineOf(c.key);
    ASSERT_FALSE(line.empty()) << c.key << " missing from\n" << m_out.str();
    std::istringstream words(line);
    std::string key, type;
    words >> key >> type;
    EXPECT_EQ(type, c.type) << line;
    if (!c.value.empty()) {
      EXPECT_NE(line.find(" " + c.value), std::string::npos) << line;
    }
    if (c.tag.empty()) {
      EXPECT_EQ(line.find("tag"), std::string::npos) << line;
    } else {
      EXPECT_TRUE(line.ends_with(c.tag)) << line;
    }
  }
  // One line per entry, plus the header: the escaped newline kept the name on one line.
  const std::string out = m_out.str();
  const auto lines = std::count(out.begin(), out.end(), '\n');
  EXPECT_EQ(lines, static_cast<long>(PrefsStore::Get().Entries().size()) + 1);
}

TEST_F(PrefsCliTest, GetShowsOneEntry) {
  ASSERT_TRUE(P::USER_GOLD(75));
  ASSERT_EQ(Run({"get", "DB_USER_GOLD"}), 0);
  EXPECT_TRUE(m_out.str().starts_with("DB_USER_GOLD  int  75  tag ok")) << m_out.str();
  ASSERT_EQ(Run({"prefs", "get", "DB_USER_GOLD"}), 0);  // the command word may be passed along
  EXPECT_EQ(Run({"get", "NOT_THERE"}), 1);
  EXPECT_NE(m_err.str().find("'NOT_THERE'"), std::string::npos) << m_err.str();
  // Run cleared the output of the successful get, so this proves that a failed one prints nothing
  // there.
  EXPECT_TRUE(m_out.str().empty());
}

TEST_F(PrefsCliTest, BadCommandsAnswerTwoAndSayWhatWasWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{}, "no command"},
      {{"lst"}, "unknown command 'lst'"},
      {{"get"}, "prefs get: wrong number of arguments"},
      {{"get", "A", "B"}, "prefs get: wrong number of arguments"},
      {{"list", "all"}, "prefs list: wrong number of arguments"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), 2) << c.says;
    EXPECT_NE(m_err.str().find(c.says), std::string::npos) << m_err.str();
    EXPECT_NE(m_err.str().find("prefs get KEY"), std::string::npos) << m_err.str();
  }
}

TEST_F(PrefsCliTest, AMissingStoreIsReportedAndNotCreated) {
  // The fixture has already opened a store, so it is closed before the folder moves to a path that
  // was never created.
  PrefsStore::Close();
  const std::filesystem::path elsewhere = m_temp.path() / "typo";
  eng::Paths::SetDataDir(elsewhere);
  EXPECT_EQ(Run({"list"}), 1);
  EXPECT_NE(m_err.str().find((elsewhere / "prefs.db").string()), std::string::npos) << m_err.str();
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "prefs.db"));
}

// The inspector reads a damaged or foreign store as it is: it says what it found, answers 1,
// and leaves the file where and as it was.
TEST_F(PrefsCliTest, ADamagedStoreIsReportedAndLeftAsItIs) {
  // The single zero byte is built with a count because the literal "\0" would convert to an empty
  // string.
  const std::pair<const char*, std::string> cases[] = {
      {"garbage", std::string(4096, 'Z')},
      {"one byte", std::string(1, '\0')},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    PrefsStore::Close();
    const std::filesystem::path folder = m_temp.path() / "damaged";
    // Removing the folder keeps files of the previous case out of the directory listing checked
    // below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The unnamed stream is destroyed at the end of this statement, so the bytes are on file
    // before the command reads them.
    std::ofstream(folder / "prefs.db", std::ios::binary) << bytes;
    eng::Paths::SetDataDir(folder);
    EXPECT_EQ(Run({"list"}), 1);
    EXPECT_NE(m_err.str().find("cannot be read"), std::string::npos) << m_err.str();
    EXPECT_TRUE(m_out.str().empty()) << m_out.str();
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A side file, a renamed original or a backup next to prefs.db would make this list longer.
    EXPECT_EQ(names, std::vector<std::string>{"prefs.db"});
    EXPECT_EQ(eng::ReadFile(folder / "prefs.db"), bytes);
  }
}

}  // namespace
}  // namespace tav
