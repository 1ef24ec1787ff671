#pragma once
// The stage table and the difficulty plot of docs/: what each "Lv N" stage holds, read from its
// scene file, beside the solver's figures for it.
#include <filesystem>
#include <string>
#include <vector>

namespace tav::tools {

struct StageRow {
  int stage = 0;
  bool won = false;
  int fewestArrows = 0;  // the solver's solution
  int tried = 0;         // shots of the coarse grid fired along the solution
  int winning = 0;       // of them, those that did what the solution's shot did
};

/// What a stage's scene file says: its templates with their counts, the wind, arrows, captives.
struct StageFacts {
  std::vector<std::pair<std::string, int>> templates;  // by name, captives left out
  float wind = 0;
  int arrows = 0;
  int captives = 0;
  std::vector<std::string> captiveLooks;  // "Captive", "Captive2"
};
/// Reads "scenes/Lv N.json" under the resources; false with `error` naming the file.
bool ReadStageFacts(int stage, StageFacts& facts, std::string* error);

/// Replaces the lines between the table's markers in `markdown` with the table of `rows`.
bool WriteStageTable(const std::filesystem::path& markdown, const std::vector<StageRow>& rows, std::string* error);
/// Writes the winning share along the stages as an SVG line chart.
bool WriteDifficultyPlot(const std::filesystem::path& svg, const std::vector<StageRow>& rows, std::string* error);

inline constexpr const char* kTableBegin = "<!-- stage table: written by scripts/stage-table, do not edit -->";
inline constexpr const char* kTableEnd = "<!-- end of the stage table -->";

}  // namespace tav::tools
