#pragma once
// The rank view: one leaderboard as an endlessly scrolling list. A fixed set of row slots
// (RankSlot) under the grid is recycled as the list is dragged: the row leaving at one edge
// moves to the other and takes the next rank. Pages come from the leaderboard manager as the
// view nears the end of what is loaded (and, where the provider serves pages from any rank, as
// it nears the start); a separate row always shows the player's own rank and score.
//
// Idle -> loading (indicator shown: closing and further loads refused, 10 s at most) ->
// showing. View restarts the list at rank 1; pages stay in the manager for the rest of the run.
//
//   rankPanel->View(1, true, false);   // the level leaderboard, reloading its top page
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/routine.h"
#include "ranking/rank_manager.h"

namespace eng {
class UILabel;
class UISprite;
class UIScrollView;
class UIGrid;
class UIPanel;

template <>
struct EnumNames<tav::RankType> {
  static constexpr std::string_view names[] = {"Point", "Star", "Distance", "Score", "Korvex", "Percent"};
};
}  // namespace eng

namespace tav {

// One row of the list (or the player's own row).
class RankSlot : public eng::Component {
  ENG_COMPONENT(RankSlot)

 public:
  template <class V>
  void Fields(V& v) {
    v("labelRank", labelRank);
    v("labelName", labelName);
    v("labelScore", labelScore);
    v("labelScoreSplit", labelScoreSplit);
    v("labelLevel", labelLevel);
    v("sprFlag", sprFlag);
    v("sprBg", sprBg);
    v("labelFlagAdmin", labelFlagAdmin);
  }

  eng::Ref<eng::UILabel> labelRank;
  eng::Ref<eng::UILabel> labelName;
  eng::Ref<eng::UILabel> labelScore;       // may be absent
  eng::Ref<eng::UILabel> labelScoreSplit;  // the multi-field kinds; may be absent
  eng::Ref<eng::UILabel> labelLevel;       // not filled
  eng::Ref<eng::UISprite> sprFlag;
  eng::Ref<eng::UISprite> sprBg;
  eng::Ref<eng::UILabel> labelFlagAdmin;  // the country code, where no flag picture exists

  void SetType(eng::Color colorBg, RankType eRankType);
  void SetScrollInfo(const cUser& info, float fHeight);
  void SetInfo(const cUser& info);

  // The flag picture of a two-letter country code ("flags/KR"), or "" when there is none.
  [[nodiscard]] static std::string FlagSprite(const std::string& strCountry);

 private:
  RankType m_eRankType = RankType::Score;
  eng::Color m_colorBg = eng::Color::white;
  bool Is_bSprit = false;
};

class RankPanel : public eng::Component {
  ENG_COMPONENT(RankPanel)

 public:
  // How many ranks before the lowest loaded one a backward load starts.
  static inline int COUNT_SCORE_RANK_PER_PAGE = 7;
  static constexpr float LOAD_TIMEOUT = 10.0f;

  template <class V>
  void Fields(V& v) {
    v("eRankType", eRankType);
    v("colorBg", colorBg);
    v("labelTitle", labelTitle);
    v("m_myRankingBar", m_myRankingBar);
    v("scrollPanel", scrollPanel);
    v("gridItem", gridItem);
    v("objLoading", objLoading);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickClose", &RankPanel::OnClickClose);
  }

  RankType eRankType = RankType::Score;
  eng::Color colorBg = eng::Color::white;
  eng::Ref<eng::UILabel> labelTitle;
  eng::Ref<RankSlot> m_myRankingBar;
  eng::Ref<eng::UIScrollView> scrollPanel;
  eng::Ref<eng::UIGrid> gridItem;
  eng::ObjectRef objLoading;

  void Awake() override;
  void Update() override;

  void View(int nRankNo, bool bForceRefresh, bool bMultiUse);
  void OnClickClose();
  void SetTitle(const std::string& strName);
  void UpdateType();
  void SetRankingBar();
  int RepositionNext();
  int RepositionPrev();
  void UpdateCheckLoading(float fDelta);
  void ResetLoadingTimer() { m_fElapseTime = 0; }

  [[nodiscard]] bool IsLoading() const;
  [[nodiscard]] int START_VIEW_RANK() const { return m_nStartViewRank; }
  [[nodiscard]] int MIN_RANK() const { return m_nMinRank; }
  [[nodiscard]] int MAX_RANK() const { return m_nMaxRank; }
  [[nodiscard]] const std::vector<RankSlot*>& SLOTS() const { return m_RankBars; }

 private:
  eng::Task UpdateRankFromService(bool bForceRefresh);
  eng::Task DownLoadRanks(int nStartRank);
  void Scroll();
  [[nodiscard]] const cUser* Loaded(int nRank) const;
  [[nodiscard]] float RowHeight() const;
  void ShowMyRow();
  void SetLoading(bool bOn);
  // Keeps the content from being dragged past the last loaded row.
  void UpdateBounds();

  int m_nMinRank = 999999;
  int m_nMaxRank = 0;
  int m_nStartViewRank = 1;
  bool m_bMaxDowned = false;
  std::vector<RankSlot*> m_RankBars;  // children of the grid, which live as long as the panel
  int m_nGridCnt = 5;
  int m_nRankNo = 0;
  eng::UIPanel* m_panel = nullptr;
  float m_fElapseTime = 0;
};

}  // namespace tav
