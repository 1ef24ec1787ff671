#pragma once
// The result panel of a special game, which doubles as its pause panel. ShowResult compares the
// final score with the leaderboard's top score and the player's best, shows a badge for a new
// top score or a new best and submits a new best; Show opens it without a score. Its retry is
// paid again with a ticket (or gold when none is held) and sends "OnMsgRetry" to the game
// controller that opened it; its exit goes back to the special lobby.
//
//   result->ShowResult(gameObject(), 4520);   // 45.20 in special game 1
//   result->Show(gameObject());               // pause
//
// The ticket event is heard exactly while the panel is shown.
#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/fields.h"

namespace eng {
class UILabel;
}

namespace tav {

class SpecialResult : public eng::Component {
  ENG_COMPONENT(SpecialResult)

 public:
  template <class V>
  void Fields(V& v) {
    v("objKeyBtn", objKeyBtn);
    v("objGoldBtn", objGoldBtn);
    v("objTopScore", objTopScore);
    v("objBestScore", objBestScore);
    v("labelKeyGold", labelKeyGold);
    v("labelTitle", labelTitle);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickRetry_Ticket", &SpecialResult::OnClickRetry_Ticket);
    m("OnClickRetry_Gold", &SpecialResult::OnClickRetry_Gold);
    m("OnClickExit", &SpecialResult::OnClickExit);
  }

  eng::ObjectRef objKeyBtn;     // retry paid with a ticket
  eng::ObjectRef objGoldBtn;    // retry paid with gold
  eng::ObjectRef objTopScore;   // badge: a new top score of the leaderboard
  eng::ObjectRef objBestScore;  // badge: a new personal best
  eng::Ref<eng::UILabel> labelKeyGold;
  eng::Ref<eng::UILabel> labelTitle;  // may be absent: "PAUSE" or "RESULT"

  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override;

  void ShowResult(eng::GameObject* transParent, std::int32_t nScore);
  void ShowPause(eng::GameObject* transParent) { Show(transParent); }
  void Show(eng::GameObject* transParent);
  void Hide();
  void OnClickRetry_Ticket();
  void OnClickRetry_Gold();
  void OnClickExit();
  void OnActionUpdateTicket(bool bKey);

  [[nodiscard]] bool IsShown() const;

 private:
  void SendRetry();

  eng::ObjectRef m_transParent;
  eng::EventSubscription m_subTicket;
};

}  // namespace tav
