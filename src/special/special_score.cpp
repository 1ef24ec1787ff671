/*
 * Keeps the scores of a row-based board and writes them into its labels. Awake sizes the labels,
 * overlays and scores to one common row count, and that count is the bound Record and score check
 * against. Until Awake has run there are no rows and Record refuses every call. Record adds up
 * from row 0 each time, so the rows are meant to be filled in order after Clear.
 */
#include "special/special_score.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/transform.h"
#include "platform/device/number_format.h"
#include "platform/ui/label.h"

namespace tav {

namespace {

eng::GameObject* Child(const eng::ObjectRef& row, std::string_view name) {
  eng::GameObject* go = row.Get();
  eng::Transform* t = go ? go->transform().Find(name) : nullptr;
  return t ? t->gameObject() : nullptr;
}

void SetActive(const eng::ObjectRef& ref, bool on) {
  if (eng::GameObject* go = ref.Get()) go->SetActive(on);
}

}  // namespace

void SpecialScore::Awake() {
  const size_t rows = std::min(transBars.size(), STR_ORDER.size());
  if (rows < transBars.size())
    eng::log::warn("# score board '{}': {} rows laid out, only the first {} are used", gameObject()->name(),
                   transBars.size(), rows);
  // Rows start with empty references, so a row that lacks a child is skipped later while its score
  // still counts.
  labelScores.assign(rows, {});
  objOverlays.assign(rows, {});
  m_nScore.assign(rows, 0);
  for (size_t i = 0; i < rows; ++i) {
    if (eng::GameObject* order = Child(transBars[i], "Label_Order"))
      if (auto* label = order->GetComponent<eng::UILabel>()) label->text(std::string(STR_ORDER[i]));
    if (eng::GameObject* score = Child(transBars[i], "Label_Score"))
      labelScores[i] = eng::Ref<eng::UILabel>(score->GetComponent<eng::UILabel>());
    objOverlays[i] = eng::ObjectRef(Child(transBars[i], "BG_Overlay"));
  }
}

std::string SpecialScore::FormatScore(long long v, int nDot) {
  // The decimals are held to 0 … 9: −1 formats like 0 and 12 like 9.
  const int dot = std::clamp(nDot, 0, 9);
  return eng::FormatNumber(static_cast<double>(v) / std::pow(10.0, dot), "F" + std::to_string(dot));
}

// Leaving m_nScore alone works while rows are recorded from 0 upwards, since each old value is
// replaced before it is summed. Recording row 2 first would add the previous game's rows 0 and 1.
int SpecialScore::Clear() {
  if (eng::UILabel* total = labelTotalScore.Get()) total->text("");
  for (size_t i = 0; i < labelScores.size(); ++i) {
    if (eng::UILabel* label = labelScores[i].Get()) label->gameObject()->SetActive(false);
    SetActive(objOverlays[i], false);
  }
  return rows();
}

int SpecialScore::Record(int nOrder, int nScore, int nDot) {
  if (nOrder < 0 || nOrder >= rows()) {
    eng::log::warn("# score board: row {} does not exist (the board has {}); not recorded", nOrder, rows());
    return 0;
  }
  const auto row = static_cast<size_t>(nOrder);
  m_nScore[row] = std::max(nScore, 0);
  if (eng::UILabel* label = labelScores[row].Get()) {
    label->text(FormatScore(m_nScore[row], nDot));
    // Tests the raw nScore, not the stored one: a real 0 stays visible, while −1 is also stored as
    // 0 but hidden.
    label->gameObject()->SetActive(nScore >= 0);
  }
  SetActive(objOverlays[row], true);
  // Several large scores can exceed an int, so the sum is wider; the label shows it in full and
  // only the answer is capped. After 950 in row 0, recording 820 in row 1 answers 1770.
  long long sum = 0;
  for (size_t i = 0; i <= row; ++i) sum += m_nScore[i];
  if (eng::UILabel* total = labelTotalScore.Get()) total->text(FormatScore(sum, nDot));
  return static_cast<int>(std::min<long long>(sum, std::numeric_limits<int>::max()));
}

int SpecialScore::score(int nOrder) const {
  return nOrder >= 0 && nOrder < rows() ? m_nScore[static_cast<size_t>(nOrder)] : 0;
}

ENG_REGISTER_COMPONENT(SpecialScore);

}  // namespace tav
