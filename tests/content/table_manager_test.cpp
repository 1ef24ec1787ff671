// The table manager's lookups and fallbacks, and the string table.
#include <gtest/gtest.h>

#include "content/game_string.h"
#include "content/table_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "support/harness.h"

namespace tav {
namespace {

// Checks what the table manager and the string table answer with the shipped tables, with
// hand-written XML and with nothing to read. The fixture builds a new engine and scene for each
// test, and the test body then reaches the managers through instance(). Bow and stage rows are
// there only after a load or parse call, so each test does its own loading, while the string table
// loads itself on a lookup.
class TableManagerTest : public ::testing::Test {
 protected:
  TableManagerTest() { engine.CreateScene("Test"); }
  eng::Engine engine;
};

TEST_F(TableManagerTest, ShippedTablesAndTheirGetters) {
  TableManager* t = TableManager::instance();
  t->LoadDataAll();
  EXPECT_GE(t->GetTbBowCount(), 12);
  EXPECT_FALSE(t->GetTbBowName(1).empty());
  EXPECT_GT(t->GetTbBowForce(1), 1);
  ASSERT_NE(t->GetTbBonusStage(1), nullptr);
  EXPECT_EQ(t->GetTbSpecialStageName(GameSettings::eSpecial::Stage_11), "Robin Hood");
  EXPECT_EQ(t->GetTbSpecialStageName(GameSettings::eSpecial::Stage_31), "Heracles");
  EXPECT_EQ(t->GetTbSpecialStageName(GameSettings::eSpecial::Stage_21), "") << "no row for the balloon game";
  ASSERT_NE(t->GetTbSpecialStage(1), nullptr);
  EXPECT_EQ(t->GetTbSpecialStage(1)->szName, "Ulysses");
}

TEST_F(TableManagerTest, MissingRowsAnswerTheFallbacks) {
  TableManager* t = TableManager::instance();
  // Nothing is loaded in this test, so a zero also shows that rows from another test do not carry
  // over.
  EXPECT_EQ(t->GetTbBowCount(), 0);
  EXPECT_EQ(t->GetTbBowName(3), "");
  // The fallback is 999999 and not 0, so an unknown bow does not come out as free.
  EXPECT_EQ(t->GetTbBowPrice(3), 999999);
  EXPECT_FALSE(t->GetTbBowIsSell(3));
  EXPECT_EQ(t->GetTbBowForce(3), 1);
  EXPECT_FLOAT_EQ(t->GetTbBowCoolTime(3), 1.0f);
  EXPECT_EQ(t->GetTbBonusStage(1), nullptr);
  EXPECT_EQ(t->GetTbSpecialStage(0), nullptr);
  EXPECT_EQ(t->GetTbBowImage(1), "") << "no pictures set";
}

TEST_F(TableManagerTest, ParsesNestedRowsAndSecondsOfReload) {
  TableManager* t = TableManager::instance();
  // The row sits inside a Group and is still found, while the Other element makes no row although
  // it has an nID. The reload time is given in thousandths, so 1500 reads back as 1.5.
  t->ParseXml(R"(<Table><Group><Object nID="2" szName="Yew" nForce="2000" nCoolTime="1500" nPrice="300"
                 nImageNo="2" bSell="1" nID_New="0"/></Group><Other nID="9"/></Table>)",
              TableManager::eType_Xml::eBow);
  EXPECT_EQ(t->GetTbBowCount(), 1);
  EXPECT_FLOAT_EQ(t->GetTbBowCoolTime(2), 1.5f);
  EXPECT_TRUE(t->GetTbBowIsSell(2));
  EXPECT_EQ(t->GetTbBowPrice(9), 999999);
  // The bow parsed above must survive this call: it is neither replaced nor joined by a second
  // row.
  t->ParseXml("<Table><Object nID=\"1\"/></Table>", TableManager::eType_Xml::eSound);
  EXPECT_EQ(t->GetTbBowCount(), 1) << "sound tables are ignored";
}

TEST_F(TableManagerTest, MissingResourceIsLoggedAndLeavesTheTableEmpty) {
  TableManager* t = TableManager::instance();
  t->LoadData("tb_nothing", TableManager::eType_Xml::eBow);
  EXPECT_EQ(eng::log::LastProblem(), "Load Fail : tb_nothing");
  EXPECT_EQ(t->GetTbBowCount(), 0);
}

TEST_F(TableManagerTest, StringsWithLineBreaksAndMissingIds) {
  GameString* g = GameString::instance();
  // This is a raw string, so the message holds a backslash and an n as two characters, and the
  // parser has to turn them into a line break.
  g->ParseXmlGameString(R"(<Table><Object nID="1" szMessage="one\ntwo"/></Table>)");
  EXPECT_EQ(g->GetString(1), "one\ntwo");
  auto ok = g->GetString(eString::BUTTON_OK);
  ASSERT_TRUE(ok.has_value()) << "the shipped table loads on first use";
  EXPECT_EQ(*ok, "OK");
  EXPECT_FALSE(g->GetString(4242).has_value());
}

TEST(GameStringMissingTest, MissingTableWarnsOnEveryLookup) {
  tav::test::TempDir empty;
  const auto saved = eng::Resources::Root();
  // The root outlives the engine, so it is put back at the end. The checks in between are EXPECTs,
  // which do not leave the test early.
  eng::Resources::SetRoot(empty.path());
  {
    eng::Engine engine;
    engine.CreateScene("Test");
    GameString* g = GameString::instance();
    const int before = eng::log::ProblemCount();
    EXPECT_FALSE(g->GetString(eString::BUTTON_CANCEL).has_value());
    EXPECT_FALSE(g->GetString(eString::BUTTON_CANCEL).has_value());
    // A failed load leaves the table uninitialized, so the second lookup tries again and logs
    // again.
    EXPECT_EQ(eng::log::ProblemCount(), before + 2);
    EXPECT_EQ(eng::log::LastProblem(), "Load Fail : Table/tb_gamestring");
    EXPECT_FALSE(g->initialized());
  }
  eng::Resources::SetRoot(saved);
}

}  // namespace
}  // namespace tav
