/*
 * Checks the score board of a special game through its labels and return values: what clearing
 * leaves behind, and how each recorded shot changes its row and the running total. The helpers
 * look objects up by scene path, so the tests compare what is displayed with what Record returns.
 */
#include "special/special_score.h"

#include "platform/ui/label.h"
#include "special_fixture.h"

namespace tav::test {
namespace {

class SpecialScoreTest : public SpecialFixture {
 protected:
  void SetUp() override { Open(); }
  [[nodiscard]] static std::string Text(std::string_view path) {
    const eng::GameObject* go = eng::GameObject::Find(path);
    // A missing object and one without a label both read as "<hidden>", which stays distinct from
    // a label with empty text, such as the cleared total.
    const auto* label = go ? go->GetComponent<eng::UILabel>() : nullptr;
    return label ? label->text() : "<hidden>";
  }
  [[nodiscard]] static std::string Row(int k, const char* part) {
    return Text("UI/SpecialScore/Bar_" + std::to_string(k) + "/" + part);
  }
  [[nodiscard]] static bool Highlit(int k) { return Shown("UI/SpecialScore/Bar_" + std::to_string(k) + "/BG_Overlay"); }
};

TEST_F(SpecialScoreTest, RowsAreNamedInOrderAndClearEmptiesTheBoard) {
  const char* order[] = {"1 st", "2nd", "3 rd", "4 th", "5 th"};
  // Fills one row first, so that Clear has a score and a highlight to remove.
  board()->Record(3, 420, 2);
  ASSERT_EQ(board()->Clear(), 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(Row(k, "Label_Order"), order[k]);
    EXPECT_EQ(Row(k, "Label_Score"), "<hidden>") << k;
    EXPECT_FALSE(Highlit(k)) << k;
  }
  EXPECT_EQ(Text("UI/SpecialScore/Total/Value"), "");
}

TEST_F(SpecialScoreTest, RecordShowsTheRowAndTheTotalUpToIt) {
  struct Case {
    // dot is the number of decimals, applied to the row and the total alike: 123 with dot 1 reads
    // 12.3, and the raw sum 900 + 800 + 1000 + 123 = 2823 reads 282.3.
    int row, score, dot;
    const char* shown;  // "<hidden>" for a taken-back shot
    int total;
    const char* totalText;
  };
  // Played in order on one board: each case sees the rows before it.
  const Case cases[] = {
      {0, 950, 2, "9.50", 950, "9.50"},
      {0, 900, 2, "9.00", 900, "9.00"},  // recorded over
      {1, 800, 2, "8.00", 1700, "17.00"},
      {2, -1, 2, "<hidden>", 1700, "17.00"},  // a mulligan's row stores 0 and keeps its highlight
      {2, 1000, 2, "10.00", 2700, "27.00"},
      {3, 123, 1, "12.3", 2823, "282.3"},  // tenths, as the balloon game counts
  };
  board()->Clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(board()->Record(c.row, c.score, c.dot), c.total);
    EXPECT_EQ(Row(c.row, "Label_Score"), c.shown);
    EXPECT_TRUE(Highlit(c.row));
    EXPECT_EQ(Text("UI/SpecialScore/Total/Value"), c.totalText);
  }
  EXPECT_FALSE(Highlit(4));
  // The later 1000 replaced the 0 stored for the taken-back shot.
  EXPECT_EQ(board()->score(2), 1000);
  EXPECT_EQ(board()->Record(7, 100, 2), 0) << "a row the board does not have records nothing";
}

}  // namespace
}  // namespace tav::test
