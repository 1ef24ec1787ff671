/*
 * Checks how shipped settings and a deployment's own settings combine, and what gets logged when
 * the deployment's text is wrong. Most tests feed two JSON texts to Config::FromTexts and read
 * values back by dotted key; the fixture tests go through the process-wide Config::Current, which
 * depends on the launch options and the environment and so has to be reset around each test.
 * Syntax problems are logged while the text is parsed, wrong values only when they are read, and
 * the tests take their problem counts accordingly.
 */
#include "base/config.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/launch.h"
#include "platform/core/log.h"
#include "support/harness.h"

namespace tav {
namespace {

// Holds one value of each kind the getters read, and two keys under "ads" so that overriding one
// can be told from replacing the whole object.
constexpr const char* kDefaults = R"({
  "store": {"private_key": "AAAAbbbbCCCCdddd", "salts": ["a", "b"]},
  "ads": {"app_id": "shipped-app", "unit_banner": "shipped-banner"},
  "count": 3,
  "ratio": 0.5,
  "enabled": false
})";

// Problems are logged; the last one names the file and the key.
std::string ProblemAfter(int before) {
  // Empty when nothing was logged since `before`, so a search in it fails instead of matching an
  // older message.
  return eng::log::ProblemCount() > before ? eng::log::LastProblem() : std::string();
}

TEST(ConfigTest, DeploymentOverridesKeyByKey) {
  const Config c =
      Config::FromTexts(kDefaults, "tavrin.json", R"({"ads": {"app_id": "mine"}, "extra": "x"})", "deploy.json");
  EXPECT_EQ(c.GetString("ads.app_id", ""), "mine");
  EXPECT_EQ(c.GetString("ads.unit_banner", ""), "shipped-banner");  // a sibling stays shipped
  EXPECT_EQ(c.GetString("store.private_key", ""), "AAAAbbbbCCCCdddd");
  EXPECT_EQ(c.GetString("extra", ""), "x");
  EXPECT_EQ(c.GetInt("count", 0), 3);
  EXPECT_EQ(c.GetDouble("ratio", 0), 0.5);
  EXPECT_EQ(c.GetDouble("count", 0), 3.0);  // a whole number is a number too
  // The fallback is the opposite of the shipped value, so a fallback returned by mistake would
  // show.
  EXPECT_FALSE(c.GetBool("enabled", true));
  EXPECT_EQ(c.GetStringList("store.salts", {}), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(c.Has("ads.unit_banner"));
  EXPECT_FALSE(c.Has("ads.unit_full_page"));
  EXPECT_EQ(c.GetString("ads.unit_full_page", "fallback"), "fallback");
  EXPECT_EQ(c.GetString("ads.app_id.deeper", "fallback"), "fallback");  // a path through a string
}

TEST(ConfigTest, ABadValueNamesTheFileAndKeyAndTheShippedValueIsUsed) {
  struct Case {
    const char* deployment;
    // Reads the key and tells whether the shipped value came back; the fallbacks in these readers
    // differ from it, such as 0 against a shipped 3.
    std::function<bool(const Config&)> usesShipped;
    const char* key;
    const char* says;
  };
  // The second "count" case has a fraction, and the third is 2^64 - 1, which fits an unsigned
  // 64-bit number but no int. In the salts case one bad element rejects the whole list, so both
  // shipped salts return.
  const std::vector<Case> cases = {
      {R"({"ads": {"app_id": 5}})", [](const Config& c) { return c.GetString("ads.app_id", "") == "shipped-app"; },
       "ads.app_id", "expected a string, found a whole number"},
      {R"({"count": "three"})", [](const Config& c) { return c.GetInt("count", 0) == 3; }, "count",
       "expected a whole number, found a string"},
      {R"({"count": 2.5})", [](const Config& c) { return c.GetInt("count", 0) == 3; }, "count",
       "expected a whole number, found a number"},
      {R"({"count": 18446744073709551615})", [](const Config& c) { return c.GetInt("count", 0) == 3; }, "count",
       "too large"},
      {R"({"enabled": 1})", [](const Config& c) { return !c.GetBool("enabled", true); }, "enabled",
       "expected true or false"},
      {R"({"store": {"salts": ["a", 7]}})",
       [](const Config& c) { return c.GetStringList("store.salts", {}).size() == 2; }, "store.salts",
       "element 1: expected a string"},
      {R"({"store": {"private_key": "short"}})",
       [](const Config& c) {
         // A validator returns an empty string to accept and a message to reject. "short" has 5
         // characters and is refused; the shipped value has 16 and passes the same check.
         return c.GetString("store.private_key", "", [](const std::string& s) {
           return s.size() == 16 ? std::string() : std::string("must be 16 characters long");
         }) == "AAAAbbbbCCCCdddd";
       },
       "store.private_key", "must be 16 characters long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deployment);
    const Config config = Config::FromTexts(kDefaults, "tavrin.json", c.deployment, "deploy.json");
    // Counted after FromTexts, because these problems are expected at the read below and not at
    // parsing.
    const int before = eng::log::ProblemCount();
    EXPECT_TRUE(c.usesShipped(config));
    const std::string problem = ProblemAfter(before);
    EXPECT_NE(problem.find("deploy.json"), std::string::npos) << problem;
    // The quotes make sure the full dotted key is named, not just a part of it.
    EXPECT_NE(problem.find(std::string("'") + c.key + "'"), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    // Reported once, not at every read.
    const int after = eng::log::ProblemCount();
    EXPECT_TRUE(c.usesShipped(config));
    EXPECT_EQ(eng::log::ProblemCount(), after);
  }
}

TEST(ConfigTest, AMalformedFileIsReportedAtItsLineAndLeftOut) {
  // Counted before parsing this time, since a syntax error is reported by FromTexts itself.
  int before = eng::log::ProblemCount();
  const Config c =
      Config::FromTexts(kDefaults, "tavrin.json", "{\n  \"ads\": {\"app_id\": \"x\"},\n  oops\n}", "deploy.json");
  std::string problem = ProblemAfter(before);
  // The stray word stands on the third line of the text, after the brace and the "ads" entry.
  EXPECT_NE(problem.find("deploy.json:3"), std::string::npos) << problem;
  // The "ads" entry before the error was well formed, yet it is dropped too: a file that doesn't
  // parse counts for nothing.
  EXPECT_EQ(c.GetString("ads.app_id", ""), "shipped-app");

  before = eng::log::ProblemCount();
  const Config top = Config::FromTexts(kDefaults, "tavrin.json", "[1, 2]", "deploy.json");
  problem = ProblemAfter(before);
  EXPECT_NE(problem.find("deploy.json:1: expected a JSON object"), std::string::npos) << problem;
  EXPECT_EQ(top.GetInt("count", 0), 3);

  before = eng::log::ProblemCount();
  const Config twice =
      Config::FromTexts(kDefaults, "tavrin.json", R"({"ads": {"app_id": "a", "app_id": "b"}})", "deploy.json");
  problem = ProblemAfter(before);
  EXPECT_NE(problem.find("'app_id' appears twice"), std::string::npos) << problem;
  // Unlike a syntax error, a repeated key is only reported: the file still applies and the later
  // value wins.
  EXPECT_EQ(twice.GetString("ads.app_id", ""), "b");
}

// Keeps tests that change launch options and environment variables from affecting later ones: both
// variables are saved before the test body and put back after it.
class ConfigFileTest : public testing::Test {
 protected:
  ConfigFileTest() { eng::Launch::Clear(); }
  ~ConfigFileTest() override {
    eng::Launch::Clear();
    RestoreEnv("XDG_CONFIG_HOME", m_xdg);
    RestoreEnv("HOME", m_home);
    // Comes last, so that what is loaded next is based on the restored environment and no longer
    // on a file in this test's temporary directory.
    Config::Reload();
  }
  // Tells an unset variable from an empty one, and copies the value because a later setenv may
  // invalidate getenv's pointer.
  static std::optional<std::string> Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void RestoreEnv(const char* name, const std::optional<std::string>& v) {
    if (v) {
      setenv(name, v->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before Config reads it.
    std::ofstream(file) << text;
  }

  test::TempDir m_dir;
  // These initialisers run before the test body, so they hold the values the process started with.
  std::optional<std::string> m_xdg = Env("XDG_CONFIG_HOME"), m_home = Env("HOME");
};

TEST_F(ConfigFileTest, TheDeploymentFileIsFoundWhereTheUserKeepsIt) {
  setenv("HOME", "/home/archer", 1);
  setenv("XDG_CONFIG_HOME", "/etc/xdg-archer", 1);
  EXPECT_EQ(Config::DeploymentFile(), std::filesystem::path("/etc/xdg-archer/tavrin/config.json"));
  setenv("XDG_CONFIG_HOME", "relative/path", 1);  // ignored, as the convention says
  EXPECT_EQ(Config::DeploymentFile(), std::filesystem::path("/home/archer/.config/tavrin/config.json"));
  setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(Config::DeploymentFile(), std::filesystem::path("/home/archer/.config/tavrin/config.json"));
  // Both variables are still set here, so this shows the launch option winning over them.
  eng::Launch::Set("config", "/srv/tavrin.json");
  EXPECT_EQ(Config::DeploymentFile(), std::filesystem::path("/srv/tavrin.json"));
}

TEST_F(ConfigFileTest, CurrentReadsTheShippedFileAndTheNamedOne) {
  const std::filesystem::path mine = m_dir.path() / "mine.json";
  Write(mine, R"({"ads": {"app_id": "from-file"}})");
  eng::Launch::Set("config", mine.string());
  Config::Reload();
  // Taken after the first reload, to show below that another reload raises it; holders of older
  // values can compare the number.
  const std::uint64_t generation = Config::Generation();
  EXPECT_EQ(Config::Current().GetString("ads.app_id", ""), "from-file");
  EXPECT_EQ(Config::Current().GetString("store.private_key", "").size(), 16u);  // shipped

  // A file named on the command line that is not there is an error; the shipped values stay.
  eng::Launch::Set("config", (m_dir.path() / "missing.json").string());
  Config::Reload();
  EXPECT_GT(Config::Generation(), generation);
  // Counted after Reload, so the missing file has to be reported by the Current() call that
  // follows.
  const int before = eng::log::ProblemCount();
  EXPECT_EQ(Config::Current().GetString("ads.app_id", "none"), "");
  const std::string problem = ProblemAfter(before);
  EXPECT_NE(problem.find("missing.json: no such file"), std::string::npos) << problem;
}

TEST(ShippedConfigTest, HoldsAUsableStoreSecret) {
  // No deployment file is passed, so a developer's own settings can't change the outcome.
  const Config c = Config::Load(Config::DefaultsFile(), std::nullopt, false);
  auto alnum = [](const std::string& s) {
    // all_of is true for an empty string, hence the first check. The unsigned char keeps isalnum's
    // argument in range, and the limit of 128 rules out letters a locale might add.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char ch) { return ch < 128 && std::isalnum(ch); });
  };
  const std::string key = c.GetString("store.private_key", "");
  EXPECT_EQ(key.size(), 16u);
  EXPECT_TRUE(alnum(key));
  const std::vector<std::string> salts = c.GetStringList("store.salts", {});
  // Must stop the test on failure, since the loop indexes `lengths` by salt.
  ASSERT_EQ(salts.size(), 5u);
  // Lengths go by position, so swapping the first two salts would fail, while swapping the first
  // and third would not.
  const std::vector<std::size_t> lengths = {8, 9, 8, 8, 11};
  for (std::size_t i = 0; i < salts.size(); ++i) {
    EXPECT_EQ(salts[i].size(), lengths[i]) << i;
    EXPECT_TRUE(alnum(salts[i])) << i;
  }
}

}  // namespace
}  // namespace tav
