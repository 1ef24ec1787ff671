#pragma once
// The makers' panel, in admin builds only: resets or completes progress, clears the bonus
// stages and the bought bows, switches the administrator view and the aiming trajectory, and
// takes a coupon code that grants gold. Every button acts on the stores at once; the panel
// keeps nothing of its own.
#include <string>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"

namespace tav {

class AdminPanel : public eng::Component {
  ENG_COMPONENT(AdminPanel)

 public:
  static constexpr int COUPON_GOLD = 5000;

  eng::Ref<eng::UIInput> inputCoupon;
  eng::Ref<eng::UILabel> labelAdmin;
  eng::Ref<eng::UILabel> labelTrajectory;

  template <class V>
  void Fields(V& v) {
    v("inputCoupon", inputCoupon);
    v("labelAdmin", labelAdmin);
    v("labelTrajectory", labelTrajectory);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickClose", &AdminPanel::OnClickClose);
    m("OnClickLevelInit", &AdminPanel::OnClickLevelInit);
    m("OnClickLevelFull", &AdminPanel::OnClickLevelFull);
    m("OnClickBonusInit", &AdminPanel::OnClickBonusInit);
    m("OnClickInvenInit", &AdminPanel::OnClickInvenInit);
    m("OnClickAdminOff", &AdminPanel::OnClickAdminOff);
    m("OnClickTrajectoryOn", &AdminPanel::OnClickTrajectoryOn);
    m("OnSubmitCoupon", &AdminPanel::OnSubmitCoupon);
  }

  void OnEnable() override;

  void OnClickClose();
  void OnClickLevelInit();
  void OnClickLevelFull();
  void OnClickBonusInit();
  void OnClickInvenInit();
  void OnClickAdminOff();
  void OnClickTrajectoryOn();
  void OnSubmitCoupon();

  // The captions name what a press will do.
  [[nodiscard]] static const char* AdminCaption(bool bAdminOn) { return bAdminOn ? "Admin Off" : "Admin On"; }
  [[nodiscard]] static const char* TrajectoryCaption(bool bOn) { return bOn ? "Trajectory OFF" : "Trajectory ON"; }
  // The accepted code, a deployment setting ("admin.coupon_code"); empty accepts nothing.
  [[nodiscard]] static std::string CouponCode();

 private:
  void ShowCaptions();
};

}  // namespace tav
