// Every picture under resources/art must load in the renderer and carry the size, slice and
// pivot data the sprite code relies on. A broken file would otherwise show up only as a blank
// sprite on some screen nobody happened to open.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Splits the text on blanks, commas, tabs and line breaks and reads each piece as a double, so
// "0,0,64,64" and "0 0 64 64" give the same four values. The first piece that is not a number
// makes the whole answer nullopt. Empty text gives an empty list, not nullopt, so callers must
// also check how many numbers came back.
std::optional<std::vector<double>> parseNumbers(std::string_view text) {
  std::vector<double> values;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == ',' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r') {
      ++i;
      continue;
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
    // from_chars also accepts "inf" and "nan", which would slip through the range comparisons in
    // checkSvg, so they are refused here along with junk and overflow.
    if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    values.push_back(v);
    // A successful read consumes at least one character, so the loop moves forward and ends.
    i = static_cast<std::size_t>(end - text.data());
  }
  return values;
}

// Width and height may carry a "px" unit; any other unit would make the picture's size depend
// on the renderer's idea of an inch.
std::optional<double> parseLength(std::string_view text) {
  // A bare "px" keeps its letters and then fails as a number. With "64px" the suffix goes and 64
  // is read; "8mm" keeps its unit, so the read stops at "mm" and the length is refused.
  if (text.size() > 2 && text.substr(text.size() - 2) == "px") text.remove_suffix(2);
  const auto values = parseNumbers(text);
  // A missing attribute arrives as empty text and parses to an empty list; the count check turns
  // that into nullopt too.
  if (!values || values->size() != 1) return std::nullopt;
  return values->front();
}

bool sameLength(double a, double b) { return std::abs(a - b) < 1e-6; }

// Walks the tree depth first and adds one problem for each forbidden element. It looks at the
// children of the node it is given, not at the node itself, whose name checkSvg has already
// compared with "svg".
void checkNoBitmapsOrText(const pugi::xml_node& node, std::vector<std::string>& problems) {
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = child.name();
    if (name == "image" || name == "text" || name == "foreignObject" || name == "script" || name == "font")
      problems.push_back(std::string("contains <") + child.name() + ">, art must be plain shapes");
    // The walk goes on below a forbidden element as well, so nested ones are reported in the same
    // run.
    checkNoBitmapsOrText(child, problems);
  }
}

// Problems of one SVG document; an empty answer means the file is fit for the sprite loader.
std::vector<std::string> checkSvg(std::string_view text) {
  // Problems are gathered rather than stopping at the first, so one run shows as much as possible.
  // The early returns are for failures that leave the later checks nothing to work with: no parsed
  // tree, a foreign root, or no usable viewBox.
  std::vector<std::string> problems;
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) {
    const auto upTo = text.substr(0, std::min<std::size_t>(static_cast<std::size_t>(parsed.offset), text.size()));
    const auto line = 1 + std::count(upTo.begin(), upTo.end(), '\n');
    problems.push_back("line " + std::to_string(line) + ": " + parsed.description());
    return problems;
  }
  const pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) != "svg") {
    problems.push_back(std::string("root element is <") + root.name() + ">, not <svg>");
    return problems;
  }
  if (std::string_view(root.attribute("xmlns").as_string()) != "http://www.w3.org/2000/svg")
    problems.push_back("root lacks the SVG namespace");

  const auto box = parseNumbers(root.attribute("viewBox").as_string());
  // The order of the tests matters: the list must exist and hold four values before its third and
  // fourth are read. A missing viewBox parses to an empty list and fails on the count.
  if (!root.attribute("viewBox") || !box || box->size() != 4 || (*box)[2] <= 0 || (*box)[3] <= 0) {
    problems.push_back("needs viewBox=\"0 0 w h\" with a positive size");
    return problems;
  }
  // A shifted origin is only recorded, because the width and height are still usable for the
  // checks below.
  if ((*box)[0] != 0 || (*box)[1] != 0) problems.push_back("viewBox must start at 0 0");
  const double w = (*box)[2];
  const double h = (*box)[3];

  const auto width = parseLength(root.attribute("width").as_string());
  const auto height = parseLength(root.attribute("height").as_string());
  if (!width || !height)
    problems.push_back("needs width and height in pixels");
  else if (!sameLength(*width, w) || !sameLength(*height, h))
    problems.push_back("width/height differ from the viewBox size");

  // The slice is optional, and a missing attribute tests false. Borders may be zero, but each
  // opposite pair must add up to less than the picture's size: "32 28 32 36" on 96 x 88 gives 64 <
  // 96 and 64 < 88, while 32 + 32 on a width of 64 leaves nothing and is refused.
  if (const pugi::xml_attribute slice = root.attribute("data-slice")) {
    const auto b = parseNumbers(slice.as_string());
    if (!b || b->size() != 4)
      problems.push_back("data-slice needs four numbers: l t r b");
    else if (std::any_of(b->begin(), b->end(), [](double v) { return v < 0; }))
      problems.push_back("data-slice has a negative border");
    else if ((*b)[0] + (*b)[2] >= w || (*b)[1] + (*b)[3] >= h)
      problems.push_back("data-slice borders leave no centre to stretch");
  }
  // Also optional. Both coordinates are fractions with the ends included, so "1 0.5" passes and
  // "0.5 1.2" does not.
  if (const pugi::xml_attribute pivot = root.attribute("data-pivot")) {
    const auto p = parseNumbers(pivot.as_string());
    if (!p || p->size() != 2)
      problems.push_back("data-pivot needs two numbers: x y");
    else if (std::any_of(p->begin(), p->end(), [](double v) { return v < 0 || v > 1; }))
      problems.push_back("data-pivot is outside 0..1");
  }
  checkNoBitmapsOrText(root, problems);
  return problems;
}

// Matching a fragment keeps the cases independent of the exact wording, and lets a file have other
// problems besides the expected one.
bool mentions(const std::vector<std::string>& problems, std::string_view fragment) {
  return std::any_of(problems.begin(), problems.end(),
                     [&](const std::string& p) { return p.find(fragment) != std::string::npos; });
}

std::string joined(const std::vector<std::string>& problems) {
  std::string out;
  for (const auto& p : problems) out += "\n  " + p;
  return out;
}

TEST(ArtFileCheck, FlagsEachKindOfBrokenFile) {
  // The tag is left open, so each case adds its own attributes and closes it.
  const std::string head = R"(<svg xmlns="http://www.w3.org/2000/svg" )";
  struct Case {
    const char* what;
    std::string text;
    const char* expected;  // nullptr: the file is fine
  };
  const std::vector<Case> cases = {
      {"good nine-slice", head + R"(width="96" height="88" viewBox="0 0 96 88" data-slice="32 28 32 36"/>)", nullptr},
      {"px units and a pivot", head + R"(width="64px" height="64px" viewBox="0,0,64,64" data-pivot="1 0.5"/>)",
       nullptr},
      {"zero border", head + R"(width="32" height="160" viewBox="0 0 32 160" data-slice="0 16 0 16"/>)", nullptr},
      {"unclosed tag", head + "width=\"8\" height=\"8\" viewBox=\"0 0 8 8\">\n<g>\n</svg>", "line 3"},
      {"not svg", R"(<html/>)", "not <svg>"},
      {"no namespace", R"(<svg width="8" height="8" viewBox="0 0 8 8"/>)", "namespace"},
      {"no viewBox", head + R"(width="8" height="8"/>)", "viewBox"},
      {"empty viewBox", head + R"(width="8" height="8" viewBox="0 0 0 8"/>)", "viewBox"},
      {"offset viewBox", head + R"(width="8" height="8" viewBox="2 0 8 8"/>)", "start at 0 0"},
      {"no size", head + R"(viewBox="0 0 8 8"/>)", "width and height"},
      {"size in mm", head + R"(width="8mm" height="8mm" viewBox="0 0 8 8"/>)", "width and height"},
      {"size mismatch", head + R"(width="16" height="8" viewBox="0 0 8 8"/>)", "differ"},
      {"slice too wide", head + R"(width="64" height="64" viewBox="0 0 64 64" data-slice="32 8 32 8"/>)", "no centre"},
      {"slice too tall", head + R"(width="64" height="64" viewBox="0 0 64 64" data-slice="8 40 8 30"/>)", "no centre"},
      {"slice negative", head + R"(width="64" height="64" viewBox="0 0 64 64" data-slice="8 -1 8 8"/>)", "negative"},
      {"slice short", head + R"(width="64" height="64" viewBox="0 0 64 64" data-slice="8 8 8"/>)", "four numbers"},
      {"slice junk", head + R"(width="64" height="64" viewBox="0 0 64 64" data-slice="8 a 8 8"/>)", "four numbers"},
      {"pivot outside", head + R"(width="64" height="64" viewBox="0 0 64 64" data-pivot="0.5 1.2"/>)", "outside"},
      {"pivot short", head + R"(width="64" height="64" viewBox="0 0 64 64" data-pivot="0.5"/>)", "two numbers"},
      {"bitmap inside", head + R"(width="8" height="8" viewBox="0 0 8 8"><g><image href="a.png"/></g></svg>)",
       "<image>"},
      {"text inside", head + R"(width="8" height="8" viewBox="0 0 8 8"><text>Hi</text></svg>)", "<text>"},
  };
  for (const Case& c : cases) {
    const auto problems = checkSvg(c.text);
    // The null check must come first, since a null pointer cannot be turned into the string_view
    // that mentions takes. A good file must have no problems at all.
    if (c.expected == nullptr)
      EXPECT_TRUE(problems.empty()) << c.what << ":" << joined(problems);
    else
      EXPECT_TRUE(mentions(problems, c.expected))
          << c.what << ": expected \"" << c.expected << "\", got:" << joined(problems);
  }
}

TEST(ArtFiles, EverySvgLoadsWithSizeSliceAndPivot) {
  const fs::path root = fs::path(TAVRIN_SOURCE_RESOURCES) / "art";
  // This stops the test, because the directory iterator below throws when the folder does not
  // exist.
  ASSERT_TRUE(fs::is_directory(root)) << root << " is missing";

  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".svg") continue;
    ++count;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    // A file that is empty or cannot be read leaves the text empty; the parser rejects that, so
    // the file is reported and not skipped.
    text << in.rdbuf();
    const auto problems = checkSvg(text.str());
    EXPECT_TRUE(problems.empty()) << fs::relative(entry.path(), root).string() << ":" << joined(problems);
  }
  // The folders the game loads from must not be empty; an empty tree would pass the loop above.
  for (const char* folder : {"ui", "icons", "stage", "characters"})
    EXPECT_FALSE(fs::is_empty(root / folder)) << folder << "/ has no pictures";
  // A folder holding only other kinds of file is not empty either, so at least one SVG must really
  // have been checked.
  EXPECT_GT(count, 0u);
}

// The sprite code places figures by these pieces; a missing one is a blank hole in a stage.
TEST(ArtFiles, PiecesTheGameAssemblesArePresent) {
  const fs::path root = fs::path(TAVRIN_SOURCE_RESOURCES) / "art";
  const char* pieces[] = {
      "ui/panel.svg",
      "ui/popup_frame.svg",
      "ui/button_primary.svg",
      "ui/button_secondary.svg",
      "ui/button_disabled.svg",
      "ui/health_bar_back.svg",
      "ui/health_bar_fill.svg",
      "ui/star_full.svg",
      "ui/star_empty.svg",
      "ui/stage_slot_open.svg",
      "ui/stage_slot_current.svg",
      "ui/stage_slot_locked.svg",
      "characters/captive_arms.svg",
      "characters/captive_body.svg",
      "characters/captive_head_normal.svg",
      "characters/captive_head_sad.svg",
      "characters/bowman_body.svg",
      "characters/bowman_arm.svg",
      "stage/arrow.svg",
      "stage/rope_segment.svg",
      "icons/gold.svg",
      "icons/ticket.svg",
  };
  // Only presence is tested here; the contents are covered by the walk over the whole tree. A
  // missing path simply gives false, so all absent pieces are listed in one run.
  for (const char* piece : pieces) EXPECT_TRUE(fs::is_regular_file(root / piece)) << piece << " is missing";
}

}  // namespace
