#pragma once
// The five-row score board of the special games: per row its order label, the shot's score and
// a highlight, and the total below. Scores are whole numbers shown as fixed-point values with
// the caller's number of decimals.
//
//   const int rows = board->Clear();        // 5
//   board->Record(0, 950, 2);               // row 0 shows "9.50", the total "9.50"; answers 950
//   board->Record(1, -1, 2);                // a taken-back shot: stores 0, hides its text
#include <array>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace eng {
class UILabel;
}

namespace tav {

class SpecialScore : public eng::Component {
  ENG_COMPONENT(SpecialScore)

 public:
  static constexpr std::array<std::string_view, 5> STR_ORDER{"1 st", "2nd", "3 rd", "4 th", "5 th"};

  template <class V>
  void Fields(V& v) {
    v("labelTotalScore", labelTotalScore);
    v("transBars", transBars);
  }

  eng::Ref<eng::UILabel> labelTotalScore;
  std::vector<eng::ObjectRef> transBars;  // each with "Label_Order", "Label_Score", "BG_Overlay"

  void Awake() override;

  /// Empties the board (the stored scores stay until recorded over) and answers its rows.
  int Clear();
  /// Stores max(nScore, 0) in row nOrder (0-based) and answers the sum of rows 0 … nOrder. A
  /// negative score marks a taken-back shot: its text is hidden, its highlight shown.
  int Record(int nOrder, int nScore, int nDot);

  /// v ÷ 10^nDot with nDot decimals.
  [[nodiscard]] static std::string FormatScore(long long v, int nDot);
  [[nodiscard]] int rows() const { return static_cast<int>(m_nScore.size()); }
  [[nodiscard]] int score(int nOrder) const;

 private:
  std::vector<eng::Ref<eng::UILabel>> labelScores;
  std::vector<eng::ObjectRef> objOverlays;
  std::vector<int> m_nScore;
};

}  // namespace tav
