#pragma once
// The one-time review prompt, on the root of the "ReviewPanel" copy that the lobby makes. The
// player picks one to five stars and rates: five stars open the app's store page and close the
// prompt; fewer are thanked for on a second view that the player closes.
//
// Star controls are named with a prefix, "_" and their star count ("Star_4").
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"

namespace tav {

class Review : public eng::Component {
  ENG_COMPONENT(Review)

 public:
  static constexpr int MAX_STARS = 5;

  eng::Ref<eng::UILabel> labelTitle;
  eng::Ref<eng::UILabel> labelText;
  eng::Ref<eng::UISprite> sprFill;
  eng::Ref<eng::UILabel> labelRateBtn;
  eng::ObjectRef objRating;
  eng::ObjectRef objNoGood;
  eng::Ref<eng::UILabel> labelNoGoodText;
  int m_nStarCount = 0;
  eng::ObjectRef objEventSystem;

  template <class V>
  void Fields(V& v) {
    v("labelTitle", labelTitle);
    v("labelText", labelText);
    v("sprFill", sprFill);
    v("labelRateBtn", labelRateBtn);
    v("objRating", objRating);
    v("objNoGood", objNoGood);
    v("labelNoGoodText", labelNoGoodText);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickStar", &Review::OnClickStarButton);
    m("OnClickRate", &Review::OnClickRate);
    m("OnClickOk", &Review::OnClickOk);
  }

  void Start() override;
  void OnEnable() override;

  // The star control `obj` was pressed.
  void OnClickStar(const eng::GameObject& obj);
  void OnClickRate();
  void OnClickOk();

 private:
  // By name from a star control's button: the button being clicked names the star.
  void OnClickStarButton();
  eng::Task coRating(int nStars);
};

}  // namespace tav
