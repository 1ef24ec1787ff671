/*
 * Checks the three table parsers for bows, bonus stages and game strings: which attribute fills
 * which field, what absent values become, and how bad rows are reported. The first tests look at
 * one parser each. The last one runs the same faults through all three, using small adapters that
 * reduce every result to the keys of the rows kept. Its input is made by Row, which fills a key
 * into a good row, and Spoil, which damages one attribute of it.
 */
#include "content/table_parse.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tav {
namespace {

// Flattening to text lets one comparison check the number, order and wording of the reports
// together.
std::vector<std::string> Texts(const Diagnostics& diag) {
  std::vector<std::string> out;
  for (const Diagnostic& d : diag) out.push_back(d.Text());
  return out;
}

TEST(ParseBowTable, ReadsEveryColumnByNameWhateverTheOrder) {
  const std::string_view xml =
      "<Table><Object bSell=\"1\" nID_New=\"9\" nImageNo=\"4\" nPrice=\"1500\" nCoolTime=\"1500\""
      " nForce=\"2100\" szName=\"Horn Bow\" nID=\"3\"/></Table>";
  Diagnostics diag;
  const std::vector<tbBow> bows = ParseBowTable(xml, "Table/tb_test", diag);
  EXPECT_TRUE(diag.empty());
  ASSERT_EQ(bows.size(), 1u);
  EXPECT_EQ(bows[0].nId, 3);
  EXPECT_EQ(bows[0].strName, "Horn Bow");
  EXPECT_EQ(bows[0].nPrice, 1500);
  EXPECT_EQ(bows[0].nForce, 2100);
  EXPECT_EQ(bows[0].nCoolTime, 1500);
  EXPECT_EQ(bows[0].nImageNo, 4);
  EXPECT_TRUE(bows[0].bSell);
  EXPECT_EQ(bows[0].nId_New, 9);
}

TEST(ParseBowTable, AbsentNumbersReadZeroAndAMissingNameIsReportedButKept) {
  Diagnostics diag;
  const std::vector<tbBow> bows = ParseBowTable("<T>\n<Object nID=\"2\" bSell=\"0\"/>\n</T>", "bows", diag);
  ASSERT_EQ(bows.size(), 1u);
  EXPECT_EQ(bows[0].strName, "");
  EXPECT_EQ(bows[0].nForce, 0);
  EXPECT_EQ(bows[0].nPrice, 0);
  EXPECT_FALSE(bows[0].bSell);
  EXPECT_EQ(Texts(diag), (std::vector<std::string>{"bows:2: row has no szName"}));
}

TEST(ParseBonusStageTable, ReadsTheFruitCountsInKindOrderAndTheFloatInterval) {
  Diagnostics diag;
  // nFruit1 to nFruit3 land at indexes 0 to 2 of the array.
  const std::vector<tbBonusStage> stages = ParseBonusStageTable(
      "<T><Object nStageNo=\"4\" nBomb=\"4\" nFruit1=\"10\" nFruit2=\"5\" nFruit3=\"3\""
      " fInterval=\"1.25\" nFireMin=\"1\" nFireMax=\"3\"/></T>",
      "bonus", diag);
  EXPECT_TRUE(diag.empty());
  ASSERT_EQ(stages.size(), 1u);
  EXPECT_EQ(stages[0].nStageNo, 4);
  EXPECT_EQ(stages[0].nBombCnt, 4);
  EXPECT_EQ(stages[0].nFruitCnt, (std::array<int, 3>{10, 5, 3}));
  EXPECT_FLOAT_EQ(stages[0].fInterval, 1.25f);
  EXPECT_EQ(stages[0].nFireMin, 1);
  EXPECT_EQ(stages[0].nFireMax, 3);
}

TEST(ParseGameStringTable, BackslashNBecomesALineBreak) {
  Diagnostics diag;
  // The literals are escaped for C++, so "\\n" reaches the parser as a backslash and an n. In the
  // second text two backslashes stand before the n: the first stays and the second forms the pair
  // with the n.
  const auto texts = ParseGameStringTable(
      "<T><Object nID=\"1\" szMessage=\"Do you buy\\na bow?\"/>"
      "<Object nID=\"2\" szMessage=\"a\\\\nb \\n\\n c\\\"/>"
      "<Object nID=\"3\" szMessage=\"no break\\\"/></T>",
      "s", diag);
  EXPECT_TRUE(diag.empty());
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts.at(1), "Do you buy\na bow?");
  // Only backslash-n pairs count; a lone backslash stays.
  EXPECT_EQ(texts.at(2), "a\\\nb \n\n c\\");
  // A backslash at the very end has nothing to pair with, so it is kept.
  EXPECT_EQ(texts.at(3), "no break\\");
}

// Each fault, put into each table: the fault is reported with file and line, and the good rows
// on either side still load.
std::string Row(std::string_view pattern, int key) {
  std::string out(pattern);
  // Only the first "{}" is replaced. A pattern without one would make replace throw, since find
  // then gives no valid position.
  out.replace(out.find("{}"), 2, std::to_string(key));
  return out;
}

using KeysOf = std::function<std::vector<int>(std::string_view, Diagnostics&)>;

// One table kind for the shared fault test. The row types differ, so the test sees a parser only
// through its keys function.
struct Parser {
  std::string_view name;
  std::string_view keyName;
  std::string_view goodRow;     // "{}" stands for the key
  std::string_view numberAttr;  // a numeric column to spoil
  KeysOf keys;
};

// The strings table has no numeric column besides its key, so there the number faults hit nID
// itself.
const Parser kParsers[] = {
    {"bow", "nID", "<Object nID=\"{}\" szName=\"B\" nForce=\"1800\" nPrice=\"5\"/>", "nForce",
     [](std::string_view xml, Diagnostics& d) {
       std::vector<int> out;
       for (const tbBow& b : ParseBowTable(xml, "Table/tb_test", d)) out.push_back(b.nId);
       return out;
     }},
    {"bonus", "nStageNo", "<Object nStageNo=\"{}\" nBomb=\"2\" fInterval=\"1.5\"/>", "fInterval",
     [](std::string_view xml, Diagnostics& d) {
       std::vector<int> out;
       for (const tbBonusStage& s : ParseBonusStageTable(xml, "Table/tb_test", d)) out.push_back(s.nStageNo);
       return out;
     }},
    {"strings", "nID", "<Object nID=\"{}\" szMessage=\"Hi\"/>", "nID",
     [](std::string_view xml, Diagnostics& d) {
       std::vector<int> out;
       for (const auto& [id, text] : ParseGameStringTable(xml, "Table/tb_test", d)) out.push_back(id);
       return out;
     }},
};

// Replaces the text between the quotes of one attribute: nForce="1800" spoiled with 12x becomes
// nForce="12x". The attribute must be present in the row, as the end of its name is where the cut
// starts.
std::string Spoil(std::string row, std::string_view attr, std::string_view value) {
  const std::string key = std::string(attr) + "=\"";
  const std::size_t start = row.find(key) + key.size();
  row.replace(start, row.find('"', start) - start, value);
  return row;
}

TEST(ParseTables, BadRowsAreReportedWithFileAndLineAndTheOthersLoad) {
  for (const Parser& p : kParsers) {
    SCOPED_TRACE(p.name);
    const std::string head = "<Table>\n" + Row(p.goodRow, 1) + "\n";
    const std::string tail = Row(p.goodRow, 3) + "\n</Table>\n";
    const std::string keyName(p.keyName);
    struct Case {
      std::string name;
      std::string badRow;  // placed on line 3
      std::vector<int> keys;
      std::string diagnostic;
    };
    const std::vector<Case> cases = {
        {"malformed number",
         Spoil(Row(p.goodRow, 2), p.numberAttr, "12x"),
         {1, 3},
         "Table/tb_test:3: malformed " + std::string(p.numberAttr == "fInterval" ? "number" : "integer") +
             " '12x' in " + std::string(p.numberAttr) + " (row skipped)"},
        {"number with a comma",
         Spoil(Row(p.goodRow, 2), p.numberAttr, "1,5"),
         {1, 3},
         "Table/tb_test:3: malformed " + std::string(p.numberAttr == "fInterval" ? "number" : "integer") +
             " '1,5' in " + std::string(p.numberAttr) + " (row skipped)"},
        {"repeated key",
         Row(p.goodRow, 1),
         {1, 3},
         "Table/tb_test:3: repeated " + keyName + " 1, first given on line 2 (row skipped)"},
        {"row without key",
         [&] {
           // The attribute is erased with the space before it, and its value has to match the 2
           // passed to Row.
           std::string row = Row(p.goodRow, 2);
           const std::string attr = " " + keyName + "=\"2\"";
           row.erase(row.find(attr), attr.size());
           return row;
         }(),
         {1, 3},
         "Table/tb_test:3: row has no " + keyName + " (row skipped)"},
        {"key out of int range",
         Spoil(Row(p.goodRow, 2), p.keyName, "99999999999"),
         {1, 3},
         "Table/tb_test:3: malformed integer '99999999999' in " + keyName + " (row skipped)"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The list is new for each case, so the exact comparison below proves that one fault gives
      // one report and no follow-ups.
      Diagnostics diag;
      EXPECT_EQ(p.keys(head + c.badRow + "\n" + tail, diag), c.keys);
      EXPECT_EQ(Texts(diag), std::vector<std::string>{c.diagnostic});
    }

    // Truncated inside the third row: the first two rows load, the cut row does not.
    Diagnostics diag;
    const std::string truncated = head + Row(p.goodRow, 2) + "\n" + Row(p.goodRow, 3);
    EXPECT_EQ(p.keys(truncated.substr(0, truncated.size() - 6), diag), (std::vector<int>{1, 2}));
    ASSERT_EQ(diag.size(), 2u);
    // The first report is the XML error itself. Its wording is not compared, only its place,
    // because the cut falls at a different point of the attribute in each table.
    EXPECT_EQ(diag[0].file, "Table/tb_test");
    EXPECT_EQ(diag[0].line, 4);
    EXPECT_EQ(diag[1].Text(), "Table/tb_test:4: row cut off by the XML error (row skipped)");
  }
}

}  // namespace
}  // namespace tav
