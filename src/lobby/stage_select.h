#pragma once
// The lobby's stage panel: six pages of 15 slots side by side in a clipped, horizontally
// scrolled strip, 1200 interface units to a page. Each slot shows its stage, whether it is
// open, its stars (level stages) or whether it is done (bonus stages), and the stage played
// last in red. A press on an open slot starts that stage.
//
// Slot objects are named with a prefix, "_" and the number ("Level_12", "Bonus_3"); a name that
// contains "Bonus" is a bonus slot. The press target of a slot is tagged "UI_DragBtn" and sits
// two levels below the slot, inside its open look, so a locked slot cannot be pressed.
#include <array>
#include <string>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"

namespace tav {

class StageSelect : public eng::Component {
  ENG_COMPONENT(StageSelect)

 public:
  static constexpr int STAGE_PER_PAGE = 15;
  static constexpr int PAGE_COUNT = 6;
  static constexpr float PAGE_WIDTH = 1200;

  eng::ObjectRef transCliping;  // the scrolled strip; its local x is -1200 × the page shown
  eng::Ref<eng::UIScrollView> scrollStage;
  eng::Ref<eng::UILabel> labelTotalScore;
  eng::ObjectRef objPrev;
  eng::ObjectRef objNext;

  template <class V>
  void Fields(V& v) {
    v("transCliping", transCliping);
    v("scrollStage", scrollStage);
    v("labelTotalScore", labelTotalScore);
    v("objPrev", objPrev);
    v("objNext", objNext);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickPrevPage", &StageSelect::OnClickPrevPage);
    m("OnClickNextPage", &StageSelect::OnClickNextPage);
    m("OnClickClose", &StageSelect::OnClickClose);
    m("OnClickGotoGame", &StageSelect::OnClickGotoGame);
  }

  void Start() override;
  void Update() override;

  void OnClickPrevPage();
  void OnClickNextPage();
  // Hides the panel and the band banner.
  void OnClickClose();
  // Finds the slot under the pointer and starts its stage.
  void OnClickGotoGame();

  // The page holding the stage played last: (LAST_STAGE − 1) ÷ 15, truncated towards zero.
  [[nodiscard]] static int PageOfLastStage(int nLastStage);
  // The page the strip rests on, or is settling towards.
  [[nodiscard]] int page() const { return m_nTargetPage; }
  [[nodiscard]] float contentX() const;

  int m_nCurPage = 0;  // the page opened first

 private:
  void MovePage(int nDelta);
  void Settle();
  // False when the slot's stage cannot be started (a completed or missing bonus stage).
  bool StartSlot(const eng::GameObject& slot);

  int m_nTargetPage = 0;
  bool m_bWasDragging = false;
};

class StageSlot : public eng::Component {
  ENG_COMPONENT(StageSlot)

 public:
  eng::Ref<eng::UILabel> labelLevel;
  eng::ObjectRef objOpen;
  std::array<eng::ObjectRef, 3> objStar;
  eng::ObjectRef objBonusComplete;

  template <class V>
  void Fields(V& v) {
    v("labelLevel", labelLevel);
    v("objOpen", objOpen);
    v("objStar", objStar);
    v("objBonusComplete", objBonusComplete);
  }

  // Read from the slot's name when it is first shown, with the look computed from progress.
  int m_nLevel = 1;
  bool m_bBobusStage = false;

  void Start() override;

  // Bonus stage n opens once stage 5n is cleared; a level stage once the player reaches it.
  [[nodiscard]] static bool IsOpen(bool bBonus, int nNumber, int nPlayerLevel);
  // "15-1" for bonus stage 3, "7" for stage 7.
  [[nodiscard]] static std::string LabelText(bool bBonus, int nNumber);
};

}  // namespace tav
