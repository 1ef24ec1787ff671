// The stage table and the difficulty plot that scripts/stage-table writes into docs/.
#include "stage_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/harness.h"

namespace {

std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search resumes one character past each match rather than past its end, so overlapping
// matches would count too; the tag prefix looked for here cannot overlap itself.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(StageTableTest, FillsTheMarkedPlaceFromTheStageFilesAndKeepsTheRest) {
  tav::test::TempDir dir;
  const auto doc = dir.path() / "stages.md";
  const std::string before = "# Stages\n\nintro\n\n", after = "\n## Stages 46 … 60\n\ntheirs\n";
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before WriteStageTable opens the file.
  std::ofstream(doc) << before << tav::tools::kTableBegin << "\n| old | row |\n" << tav::tools::kTableEnd << after;
  // Stage 5 of the shipped game: a headwind of −2 and a wood wall of two blocks.
  const std::vector<tav::tools::StageRow> rows = {{5, true, 1, 66, 4}, {7, false, 0, 0, 0}};
  std::string error;
  ASSERT_TRUE(tav::tools::WriteStageTable(doc, rows, &error)) << error;
  const std::string once = Read(doc);
  EXPECT_TRUE(once.starts_with(before + tav::tools::kTableBegin)) << once;
  EXPECT_TRUE(once.ends_with(std::string(tav::tools::kTableEnd) + after)) << once;
  EXPECT_EQ(once.find("| old | row |"), std::string::npos);
  // Mechanics, arrows and captives come from the stage's scene file, the last two cells from the
  // row: 4 of 66 is 6.06 %, printed as 6.
  EXPECT_NE(once.find("| 5 | wind −2, WallWood ×2 | 3 | 1 | 1 | 4 of 66 (6 %) |"), std::string::npos) << once;
  EXPECT_NE(once.find("| 7 | wind −4, "), std::string::npos) << once;
  EXPECT_NE(once.find("| 4 | 2 | not won | — |"), std::string::npos) << once;
  // A second run replaces its own table.
  ASSERT_TRUE(tav::tools::WriteStageTable(doc, rows, &error)) << error;
  // Holds because both markers survive a run, so the second finds the same place and adds no blank
  // lines.
  EXPECT_EQ(Read(doc), once);
}

TEST(StageTableTest, ADocumentWithoutTheMarkersIsLeftAsItWas) {
  tav::test::TempDir dir;
  const auto doc = dir.path() / "stages.md";
  // Only the opening marker is written. The marker check comes before any scene is read or the
  // output opened, which is why the text must come back unchanged.
  std::ofstream(doc) << "# Stages\n" << tav::tools::kTableBegin << "\n";
  std::string error;
  EXPECT_FALSE(tav::tools::WriteStageTable(doc, {{1, true, 1, 66, 3}}, &error));
  EXPECT_NE(error.find(doc.string()), std::string::npos) << error;
  EXPECT_NE(error.find(tav::tools::kTableEnd), std::string::npos) << error;
  EXPECT_EQ(Read(doc), std::string("# Stages\n") + tav::tools::kTableBegin + "\n");
  EXPECT_FALSE(tav::tools::WriteStageTable(dir.path() / "missing.md", {}, &error));
  EXPECT_NE(error.find("missing.md"), std::string::npos) << error;
}

TEST(StageTableTest, ThePlotMarksEveryStageAndFitsItsAxisToTheShares) {
  tav::test::TempDir dir;
  const auto svg = dir.path() / "plot.svg";
  std::string error;
  ASSERT_TRUE(
      tav::tools::WriteDifficultyPlot(svg, {{1, true, 1, 66, 9}, {2, true, 2, 132, 1}, {3, false, 0, 0, 0}}, &error))
      << error;
  const std::string text = Read(svg);
  EXPECT_TRUE(text.starts_with("<svg ")) << text;
  EXPECT_TRUE(text.ends_with("</svg>\n"));
  // Stages 1 and 2 are won and get circles; stage 3 gets a cross, drawn as a path, so it is not
  // counted here.
  EXPECT_EQ(Count(text, "<circle "), 2u);
  EXPECT_NE(text.find("stage 1: 9 of 66 tried shots win"), std::string::npos);
  EXPECT_NE(text.find("stage 3: not won"), std::string::npos);
  // The largest share is 14 %: the axis ends at 20 %, not at 100 %.
  EXPECT_NE(text.find(">20 %<"), std::string::npos) << text;
  // The angle brackets tie the match to a whole label. With 9 of 66 as the largest share, the
  // labels run 0, 5, 10, 15 and 20 %.
  EXPECT_EQ(text.find(">100 %<"), std::string::npos);
}

}  // namespace
