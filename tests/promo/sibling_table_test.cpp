// The sibling-app table comes from the configuration: the shipped one, or a deployment's that
// replaces it when it is usable.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/config.h"
#include "platform/core/launch.h"
#include "platform/core/log.h"
#include "promo/promo_manager.h"
#include "support/harness.h"

namespace tav {
namespace {

// Writes deployment files into a temporary folder and reads the table back through PromoManager's
// static functions, so no scene is needed.
class SiblingTableTest : public ::testing::Test {
 protected:
  ~SiblingTableTest() override {
    // Cleared first, so that the reload no longer looks at the deployment file and later tests get
    // the shipped table again.
    eng::Launch::Clear();
    Config::Reload();
  }

  // The launch option has to be set before the reload that reads the file. Repeated calls
  // overwrite the same file, so each one replaces the earlier table.
  void Deploy(const std::string& text) {
    const auto file = m_dir.path() / "deploy.json";
    std::ofstream(file) << text;
    eng::Launch::Set("config", file.string());
    Config::Reload();
  }

  test::TempDir m_dir;
};

const std::vector<std::string> kShippedNames = {"Skyhook", "Pebbles", "Tavrin", "Lanterns", "Tidepool"};

TEST_F(SiblingTableTest, TheShippedTableHasThisAppAtRowTwo) {
  Config::Reload();
  EXPECT_EQ(PromoManager::ADS_NAME(), kShippedNames);
  ASSERT_EQ(PromoManager::ADS_URL().size(), 5u);
  // File names are built from the row's name: row 2 gives AdTop_ plus Tavrin plus .png, while the
  // centre pictures end in .jpg. Rows count from 0 to 4, and a row outside them gives an empty
  // name, not an error.
  EXPECT_EQ(PromoManager::TopAdsFile(2), "AdTop_Tavrin.png");
  EXPECT_EQ(PromoManager::CenterAdsFile(4), "AdCenter_Tidepool.jpg");
  EXPECT_EQ(PromoManager::TopAdsFile(5), "") << "no sixth row";
  EXPECT_EQ(PromoManager::CenterAdsFile(-1), "");
}

TEST_F(SiblingTableTest, ADeploymentTableReplacesTheShippedOne) {
  Deploy(R"({"promotion": {"ads_name": ["A", "B", "Me", "C", "D"],
             "ads_url": ["com.a.one", "com.b.two", "com.me.app", "com.c.three", "com.d.four"]}})");
  EXPECT_EQ(PromoManager::ADS_NAME(), (std::vector<std::string>{"A", "B", "Me", "C", "D"}));
  EXPECT_EQ(PromoManager::ADS_URL()[2], "com.me.app");
  EXPECT_EQ(PromoManager::TopAdsFile(2), "AdTop_Me.png");
}

TEST_F(SiblingTableTest, ABadDeploymentTableIsReportedWithItsFileAndKey) {
  struct Case {
    const char* promotion;
    const char* key;
    const char* says;
  };
  // A row's name becomes part of a file name, so a path or a dot is refused. A url entry must look
  // like a store package id. Wrong row counts and wrong types are refused as well.
  const Case cases[] = {
      {R"({"ads_name": ["A", "B", "C", "D"]})", "promotion.ads_name", "must have 5 rows, has 4"},
      {R"({"ads_name": ["A", "B", "../up", "C", "D"]})", "promotion.ads_name", "cannot name a picture file"},
      {R"({"ads_name": ["A", "B", "x.y", "C", "D"]})", "promotion.ads_name", "cannot name a picture file"},
      {R"({"ads_name": "Tavrin"})", "promotion.ads_name", "expected an array of strings"},
      {R"({"ads_url": ["com.a", "com.b", "not an id; rm", "com.c", "com.d"]})", "promotion.ads_url",
       "is not a store package id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.promotion);
    Deploy(std::string(R"({"promotion": )") + c.promotion + "}");
    // Counted after the reload, so the problem has to be logged by the table reads that follow.
    const int before = eng::log::ProblemCount();
    // One bad entry discards the whole column, not just its row: the names come back as shipped
    // even when four of the five were usable.
    EXPECT_EQ(PromoManager::ADS_NAME(), kShippedNames);
    EXPECT_EQ(PromoManager::ADS_URL().size(), 5u);
    ASSERT_GT(eng::log::ProblemCount(), before);
    const std::string problem = eng::log::LastProblem();
    // The message must name the file, the key and the reason, so that whoever deploys it can find
    // the entry.
    EXPECT_NE(problem.find("deploy.json"), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.key), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
  }
}

}  // namespace
}  // namespace tav
