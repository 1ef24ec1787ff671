/*
 * Turns the solver's figures into a Markdown table and an SVG chart. For the table, each row's
 * scene file is parsed and walked into a StageFacts, whose contents become the cells beside the
 * solver's own numbers, and the result replaces what stood between two markers in an existing
 * document. The chart needs the rows alone and opens no scene. Both writers build their whole text
 * in memory before opening the output. Failures are reported through `error`, which must not be
 * null.
 */
#include "stage_table.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/core/resources.h"

namespace tav::tools {
namespace {

using nlohmann::json;

// Goes depth first through an object and its children, adding to what earlier calls gathered. An
// object without a template name still has its components and children visited.
void Walk(const json& object, std::map<std::string, int>& templates, StageFacts& facts) {
  if (!object.is_object()) return;
  if (const auto t = object.find("template"); t != object.end() && t->is_string()) {
    const std::string name = *t;
    // Captive templates are noted once per look, in the order met, and not counted: the number of
    // captives comes from nSaveCnt below.
    if (name.starts_with("Captive")) {
      if (std::find(facts.captiveLooks.begin(), facts.captiveLooks.end(), name) == facts.captiveLooks.end())
        facts.captiveLooks.push_back(name);
    } else {
      ++templates[name];
    }
  }
  if (const auto cs = object.find("components"); cs != object.end() && cs->is_array())
    for (const json& c : *cs)
      if (c.is_object() && c.value("type", "") == "LevelStage") {
        // Missing keys read as 0. Should a scene hold several such components, the one visited
        // last decides.
        facts.arrows = c.value("nArrowCnt", 0);
        facts.captives = c.value("nSaveCnt", 0);
        // A force counts only with a wind zone set. The contains test must come first, since
        // indexing a const object by a missing key is undefined.
        const bool windy = c.contains("windZone") && !c["windZone"].is_null();
        facts.wind = windy ? c.value("fWindForce", 0.0f) : 0.0f;
      }
  if (const auto kids = object.find("children"); kids != object.end() && kids->is_array())
    for (const json& kid : *kids) Walk(kid, templates, facts);
}

std::string Share(const StageRow& r) {
  // Also keeps the division below away from zero tried shots.
  if (!r.won || r.tried == 0) return "—";
  return fmt::format("{} of {} ({:.0f} %)", r.winning, r.tried, 100.0 * r.winning / r.tried);
}

std::string Mechanics(const StageFacts& f) {
  std::string out;
  const auto add = [&](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
  // The sign is written by hand as a true minus, so the number is negated first: −2 gives "wind
  // −2" without a second hyphen.
  if (f.wind != 0) add(f.wind < 0 ? fmt::format("wind −{:g}", -f.wind) : fmt::format("wind +{:g}", f.wind));
  // Every stage hangs its captives from beams on posts: those say nothing of the stage.
  for (const auto& [name, count] : f.templates)
    if (name != "Beam" && name != "Post") add(count > 1 ? fmt::format("{} ×{}", name, count) : name);
  return out.empty() ? "—" : out;
}

}  // namespace

bool ReadStageFacts(int stage, StageFacts& facts, std::string* error) {
  const auto file = eng::Resources::Root() / "scenes" / fmt::format("Lv {}.json", stage);
  std::ifstream in(file);
  // The last argument turns exceptions off: broken JSON yields a discarded value, which is caught
  // below.
  const json scene = json::parse(in, nullptr, false);
  if (!in.good() && !in.eof()) {
    *error = file.string() + ": cannot be read";
    return false;
  }
  if (scene.is_discarded() || !scene.is_object() || !scene.contains("objects")) {
    *error = file.string() + ": not a scene file";
    return false;
  }
  std::map<std::string, int> templates;
  // Cleared only once the file has passed its checks, so a failed read leaves the caller's facts
  // as they were.
  facts = {};
  for (const json& o : scene["objects"]) Walk(o, templates, facts);
  // The map hands the templates over sorted by name, which keeps the mechanics column in a stable
  // order.
  facts.templates.assign(templates.begin(), templates.end());
  return true;
}

bool WriteStageTable(const std::filesystem::path& markdown, const std::vector<StageRow>& rows, std::string* error) {
  std::ifstream in(markdown);
  if (!in) {
    *error = markdown.string() + ": cannot be read";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::string doc = text.str();
  // The first occurrence of each marker counts, and a closing marker ahead of the opening one is
  // refused like a missing one.
  const size_t begin = doc.find(kTableBegin), end = doc.find(kTableEnd);
  if (begin == std::string::npos || end == std::string::npos || end < begin) {
    *error = fmt::format("{}: the table's markers are missing; put the lines\n  {}\n  {}\ninto it where the table goes",
                         markdown.string(), kTableBegin, kTableEnd);
    return false;
  }
  std::string table = std::string(kTableBegin) + "\n\n";
  table += "| stage | mechanics | arrows | captives | fewest arrows | winning share |\n";
  table += "|---|---|---|---|---|---|\n";
  for (const StageRow& r : rows) {
    StageFacts f;
    // The document has not been opened for writing yet, so an unreadable scene leaves it
    // untouched.
    if (!ReadStageFacts(r.stage, f, error)) return false;
    std::string captives = std::to_string(f.captives);
    // A single plain "Captive" look adds nothing to the number. Otherwise the looks follow in
    // brackets, as in "2 (Captive, Captive2)".
    if (f.captiveLooks.size() > 1 || (f.captiveLooks.size() == 1 && f.captiveLooks[0] != "Captive"))
      for (size_t i = 0; i < f.captiveLooks.size(); ++i)
        captives += (i == 0 ? " (" : ", ") + f.captiveLooks[i] + (i + 1 == f.captiveLooks.size() ? ")" : "");
    table += fmt::format("| {} | {} | {} | {} | {} | {} |\n", r.stage, Mechanics(f), f.arrows, captives,
                         r.won ? std::to_string(r.fewestArrows) : "not won", Share(r));
  }
  table += "\n";
  // The opening marker is already part of `table` and the closing one is kept by the last substr,
  // so the next run finds both again.
  const std::string out = doc.substr(0, begin) + table + doc.substr(end);
  std::ofstream(markdown) << out;
  return true;
}

bool WriteDifficultyPlot(const std::filesystem::path& svg, const std::vector<StageRow>& rows, std::string* error) {
  constexpr double kW = 960, kH = 400, kLeft = 70, kRight = 20, kTop = 50, kBottom = 60;
  // At least 90, so charts of a few stages share one scale and the division by last - 1 in `x`
  // cannot be by zero.
  int last = 90;
  for (const StageRow& r : rows) last = std::max(last, r.stage);
  const double plotW = kW - kLeft - kRight, plotH = kH - kTop - kBottom;
  // The axis reaches just above the largest share, so that the hard stages near zero stay apart.
  double most = 0;
  for (const StageRow& r : rows)
    if (r.won && r.tried > 0) most = std::max(most, double(r.winning) / r.tried);
  // Takes the first step that holds the largest share: 9 of 66 is 0.136 and gives 0.2. Above 0.8
  // the axis stays at 1.
  double top = 1;
  for (const double t : {0.1, 0.2, 0.4, 0.6, 0.8})
    if (most <= t) {
      top = t;
      break;
    }
  const auto x = [&](double stage) { return kLeft + (stage - 1) / (last - 1) * plotW; };
  // SVG's y grows downwards, so the share is flipped: 0 lands at 340, the bottom of the plot, and
  // `top` at 50.
  const auto y = [&](double share) { return kTop + (1 - share / top) * plotH; };
  std::string s = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 {0} {1}\" width=\"{0}\" height=\"{1}\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n"
      "<rect width=\"{0}\" height=\"{1}\" fill=\"#fbfaf6\"/>\n"
      "<text x=\"{2}\" y=\"24\" font-size=\"16\" fill=\"#333\">Difficulty along the stages: the share of the "
      "solver's tried shots that win (lower is harder)</text>\n",
      kW, kH, kLeft);
  for (int i = 0; i <= 4; ++i) {
    const double share = top * i / 4;
    s += fmt::format("<line x1=\"{:.1f}\" y1=\"{:.1f}\" x2=\"{:.1f}\" y2=\"{:.1f}\" stroke=\"#ddd\"/>\n", kLeft,
                     y(share), kW - kRight, y(share));
    s += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" text-anchor=\"end\" fill=\"#555\">{:g} %</text>\n", kLeft - 8,
                     y(share) + 4, share * 100);
  }
  // The first step is 4 and the later ones 5, which puts the ticks at 1, 5, 10, 15 and so on.
  for (int stage = 1; stage <= last; stage += (stage == 1 ? 4 : 5)) {
    s += fmt::format("<line x1=\"{0:.1f}\" y1=\"{1:.1f}\" x2=\"{0:.1f}\" y2=\"{2:.1f}\" stroke=\"#999\"/>\n", x(stage),
                     y(0), y(0) + 5);
    s += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" text-anchor=\"middle\" fill=\"#555\">{}</text>\n", x(stage),
                     y(0) + 18, stage);
  }
  // Pages of the stage panel, 15 stages each.
  for (int page = 15; page < last; page += 15)
    s += fmt::format(
        "<line x1=\"{0:.1f}\" y1=\"{1:.1f}\" x2=\"{0:.1f}\" y2=\"{2:.1f}\" stroke=\"#c9c2b0\" "
        "stroke-dasharray=\"4 4\"/>\n",
        x(page + 0.5), y(1), y(0));
  s += fmt::format("<line x1=\"{0:.1f}\" y1=\"{1:.1f}\" x2=\"{2:.1f}\" y2=\"{1:.1f}\" stroke=\"#555\"/>\n", kLeft, y(0),
                   kW - kRight);
  s += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" text-anchor=\"middle\" fill=\"#333\">stage</text>\n",
                   kLeft + plotW / 2, kH - 16);
  // Points are joined in the order of `rows`, so these should come in stage order. A stage that
  // was not won is skipped and the line runs straight past it.
  std::string points;
  for (const StageRow& r : rows)
    if (r.won && r.tried > 0) points += fmt::format("{:.1f},{:.1f} ", x(r.stage), y(double(r.winning) / r.tried));
  if (!points.empty())
    s += "<polyline fill=\"none\" stroke=\"#3c78a8\" stroke-width=\"2\" points=\"" + points + "\"/>\n";
  // Drawn after the line so that the marks lie on top of it.
  for (const StageRow& r : rows) {
    if (r.won && r.tried > 0) {
      s += fmt::format(
          "<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"3.5\" fill=\"#3c78a8\"><title>stage {}: {} of {} tried shots win, "
          "{} arrow(s)</title></circle>\n",
          x(r.stage), y(double(r.winning) / r.tried), r.stage, r.winning, r.tried, r.fewestArrows);
    } else {
      // The cross sits on the zero line. Its path starts 4 up and left of the centre and draws two
      // 8 by 8 diagonals, which centres it on the stage.
      const double cx = x(r.stage), cy = y(0);
      s += fmt::format(
          "<path d=\"M{:.1f} {:.1f}l8 8m0 -8l-8 8\" stroke=\"#c0392b\" stroke-width=\"2\"><title>stage {}: not "
          "won</title></path>\n",
          cx - 4, cy - 4, r.stage);
    }
  }
  s += "</svg>\n";
  std::ofstream out(svg);
  out << s;
  if (!out) {
    *error = svg.string() + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace tav::tools
