/*
 * Checks the layer that turns XML text into rows: the strict number parsers, XmlTable with its
 * rows, and the registry that refuses repeated keys. A table is built from the text, a name used
 * in messages and a Diagnostics list, and later complaints from row reads, column checks and key
 * claims end up in that same list. A row can turn invalid at any of these steps, so the tests look
 * at the return value, the row's validity and the exact messages together.
 */
#include "content/xml_table.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav {
namespace {

TEST(StrictNumbers, IntegersAcceptOnlyACompleteDecimalWithOptionalSign) {
  struct Case {
    std::string_view text;
    std::optional<int> expected;
  };
  // The two ends of the int range are accepted and one past the top is refused, not clamped or
  // wrapped. Blanks, a second sign, a fraction, a hex prefix or a thousands comma make the whole
  // text invalid, so no leading part such as the 12 of "12a" is used.
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"+7", 7},
      {"2147483647", std::numeric_limits<int>::max()},
      {"-2147483648", std::numeric_limits<int>::min()},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-3", std::nullopt},
      {"12a", std::nullopt},
      {" 12", std::nullopt},
      {"12 ", std::nullopt},
      {"1.0", std::nullopt},
      {"0x10", std::nullopt},
      {"1,000", std::nullopt},
  };
  // The text is printed in quotes so that a leading or trailing blank shows in a failure.
  for (const Case& c : cases) EXPECT_EQ(ParseStrictInt(c.text), c.expected) << '"' << c.text << '"';
}

TEST(StrictNumbers, FloatsUseADotAndMustBeFinite) {
  struct Case {
    std::string_view text;
    std::optional<float> expected;
  };
  // An exponent is allowed, but 1e999 does not fit a float and is refused instead of becoming
  // infinity. The accepted values are exact in binary, so plain equality works.
  const Case cases[] = {
      {"1.5", 1.5f},         {"-0.25", -0.25f},       {"+2", 2.0f},           {"3", 3.0f},
      {"1e1", 10.0f},        {"1,5", std::nullopt},   {"", std::nullopt},     {"inf", std::nullopt},
      {"nan", std::nullopt}, {"1e999", std::nullopt}, {"1.5s", std::nullopt}, {" 1.5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseStrictFloat(c.text), c.expected) << '"' << c.text << '"';
}

TEST(StrictNumbers, BooleansAreIntegersNonZeroMeaningTrue) {
  // An empty optional does not equal false, so this tells a parsed 0 from a refused text.
  EXPECT_EQ(ParseStrictBool("0"), false);
  EXPECT_EQ(ParseStrictBool("1"), true);
  EXPECT_EQ(ParseStrictBool("-3"), true);
  EXPECT_EQ(ParseStrictBool("true"), std::nullopt);
  EXPECT_EQ(ParseStrictBool(""), std::nullopt);
}

std::vector<std::string> Texts(const Diagnostics& diag) {
  std::vector<std::string> out;
  for (const Diagnostic& d : diag) out.push_back(d.Text());
  return out;
}

TEST(XmlTable, EveryObjectElementAtAnyDepthIsARowInDocumentOrder) {
  // The Other element holds a value that is no integer, so the reads below would fail if it were
  // taken for a row.
  const std::string_view xml =
      "<Table>\n"
      "  <Object n=\"1\"/>\n"
      "  <Group>\n"
      "    <Object n=\"2\"><Object n=\"3\"/></Object>\n"
      "    <Other n=\"x\"/>\n"
      "  </Group>\n"
      "  <Object n=\"4\"/>\n"
      "</Table>\n";
  Diagnostics diag;
  XmlTable table(xml, "t.xml", diag);
  EXPECT_TRUE(diag.empty());
  EXPECT_TRUE(table.IsWellFormed());
  std::vector<int> values;
  std::vector<int> lines;
  for (XmlRow& row : table.Rows()) {
    int n = 0;
    EXPECT_TRUE(row.Read("n", n));
    values.push_back(n);
    lines.push_back(row.Line());
  }
  EXPECT_EQ(values, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(lines, (std::vector<int>{2, 4, 4, 7}));
}

// Nesting thousands deep must neither overflow the stack nor lose the rows around it.
TEST(XmlTable, DeepNestingIsReportedOnceAndTheRowsAroundItStay) {
  std::string xml = "<Table>\n<Object n=\"1\"/>\n";
  for (int i = 0; i < 20000; ++i) xml += "<G>";
  xml += "<Object n=\"2\"/>";
  for (int i = 0; i < 20000; ++i) xml += "</G>";
  xml += "\n<Object n=\"3\"/>\n</Table>\n";
  Diagnostics diag;
  XmlTable table(xml, "deep.xml", diag);
  std::vector<int> values;
  for (XmlRow& row : table.Rows()) {
    int n = 0;
    EXPECT_TRUE(row.Read("n", n));
    values.push_back(n);
  }
  EXPECT_EQ(values, (std::vector<int>{1, 3}));
  ASSERT_EQ(diag.size(), 1u);
  // rfind with position 0 tests for a prefix, which leaves the depth limit itself out of the
  // check.
  EXPECT_EQ(diag[0].Text().rfind("deep.xml:3: elements nested more than", 0), 0u) << diag[0].Text();
}

TEST(XmlTable, AbsentAttributeLeavesTheDefaultAndMalformedOneRejectsTheRowAtItsLine) {
  const std::string_view xml =
      "<T>\n"
      "<Object a=\"5\"\n"
      "        b=\"five\" />\n"
      "</T>";
  Diagnostics diag;
  XmlTable table(xml, "Table/t", diag);
  ASSERT_EQ(table.Rows().size(), 1u);
  XmlRow& row = table.Rows()[0];
  int missing = 9;
  // Read returns false for an absent attribute as well as for a malformed one. Only IsValid tells
  // the two apart.
  EXPECT_FALSE(row.Read("c", missing));
  EXPECT_EQ(missing, 9);
  EXPECT_TRUE(row.IsValid());
  int b = 1;
  EXPECT_FALSE(row.Read("b", b));
  EXPECT_EQ(b, 1);
  EXPECT_FALSE(row.IsValid());
  EXPECT_EQ(Texts(diag), (std::vector<std::string>{"Table/t:3: malformed integer 'five' in b (row skipped)"}));
}

TEST(XmlTable, RepeatedAttributeRejectsTheRowAndUnknownOneIsOnlyReported) {
  const std::string_view xml =
      "<T>\n"
      "<Object a=\"1\" a=\"2\"/>\n"
      "<Object a=\"1\" typo=\"2\"/>\n"
      "</T>";
  Diagnostics diag;
  XmlTable table(xml, "t", diag);
  ASSERT_EQ(table.Rows().size(), 2u);
  // No attribute has been read yet: a repeated name spoils the row by itself.
  EXPECT_FALSE(table.Rows()[0].IsValid());
  // The caller passes the names it knows, and any other attribute is reported without harming the
  // row.
  table.Rows()[1].CheckColumns({"a"});
  EXPECT_TRUE(table.Rows()[1].IsValid());
  EXPECT_EQ(Texts(diag), (std::vector<std::string>{"t:2: attribute a given twice (row skipped)",
                                                   "t:3: unknown attribute typo (ignored)"}));
}

TEST(XmlTable, BrokenDocumentKeepsTheRowsCompletedBeforeTheError) {
  struct Case {
    std::string_view name;
    std::string_view xml;
    std::size_t rowsKept;
    std::vector<std::string> diagnostics;
  };
  const Case cases[] = {
      {"cut inside a tag",
       "<T>\n<Object a=\"1\"/>\n<Object a=\"2\" b=\"Bo",
       1,
       {"t:3: XML error: Error parsing element attribute", "t:3: row cut off by the XML error (row skipped)"}},
      {"missing end tag",
       "<T>\n<Object a=\"1\"/>\n<Object a=\"2\"/>\n",
       2,
       {"t:3: XML error: Start-end tags mismatch"}},
      {"garbage mid-file",
       "<T>\n<Object a=\"1\"/>\n<Object a=\"2\" <x/>\n<Object a=\"3\"/>\n</T>",
       1,
       {"t:3: XML error: Error parsing start element tag", "t:3: row cut off by the XML error (row skipped)"}},
      {"empty text", "", 0, {"t:1: XML error: No document element found"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Diagnostics diag;
    XmlTable table(c.xml, "t", diag);
    EXPECT_FALSE(table.IsWellFormed());
    EXPECT_EQ(table.Rows().size(), c.rowsKept);
    EXPECT_EQ(Texts(diag), c.diagnostics);
  }
}

TEST(KeyRegistry, FirstRowOfAKeyWinsAndTheRepeatNamesTheFirstLine) {
  const std::string_view xml = "<T>\n<Object/>\n<Object/>\n<Object/>\n</T>";
  Diagnostics diag;
  XmlTable table(xml, "t", diag);
  KeyRegistry keys;
  ASSERT_EQ(table.Rows().size(), 3u);
  EXPECT_TRUE(keys.Claim(4, "nID", table.Rows()[0]));
  EXPECT_TRUE(keys.Claim(5, "nID", table.Rows()[1]));
  // A refused claim does three things at once: it returns false, marks the later row invalid and
  // reports the line of the first.
  EXPECT_FALSE(keys.Claim(4, "nID", table.Rows()[2]));
  EXPECT_FALSE(table.Rows()[2].IsValid());
  EXPECT_EQ(Texts(diag), (std::vector<std::string>{"t:4: repeated nID 4, first given on line 2 (row skipped)"}));
}

}  // namespace
}  // namespace tav
