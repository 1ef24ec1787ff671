/*
 * Turns button presses into direct writes to the progress, preference and session stores. The two
 * switches read the current state, write its opposite and then redraw the captions from the
 * stores, as does enabling the panel. The coupon path compares the typed text with a configured
 * code before it adds gold.
 */
#include "lobby/admin_panel.h"

#include "base/config.h"
#include "base/game_settings.h"
#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "frame/global.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"

namespace tav {

void AdminPanel::OnEnable() { ShowCaptions(); }

void AdminPanel::ShowCaptions() {
  if (eng::UILabel* l = labelTrajectory.Get()) l->text(TrajectoryCaption(DataManager::instance()->IS_TRAJECTORY_ON()));
  if (eng::UILabel* l = labelAdmin.Get()) l->text(AdminCaption(Global::IS_ADMIN_VIEW()));
}

void AdminPanel::OnClickClose() { gameObject()->SetActive(false); }

void AdminPanel::OnClickLevelInit() {
  DataManager* data = DataManager::instance();
  data->LEVEL(1);
  PrefsManager::AdminLevelClear();
  DataManager::GOLD(0);
  eng::log::info("> admin: progress reset");
}

// One past the last level, so that the final level too lies below the stored progress.
void AdminPanel::OnClickLevelFull() { DataManager::instance()->LEVEL(GameSettings::MAX_LEVEL + 1); }

void AdminPanel::OnClickBonusInit() { PrefsManager::AdminBonusStageClear(); }

void AdminPanel::OnClickInvenInit() { PrefsManager::AdminBowClear(); }

void AdminPanel::OnClickAdminOff() {
  // The flag goes to both the running session and the preferences; the captions come last because
  // they read the session flag.
  const bool bOn = !Global::IS_ADMIN_VIEW();
  Global::IS_ADMIN_VIEW(bOn);
  PrefsManager::IS_ADMIN_LOG(bOn);
  ShowCaptions();
}

void AdminPanel::OnClickTrajectoryOn() {
  DataManager* data = DataManager::instance();
  const bool bOn = !data->IS_TRAJECTORY_ON();
  data->IS_TRAJECTORY_ON(bOn);
  ShowCaptions();
  PrefsManager::ADMIN_IS_TRAJECTORY_ON(bOn);
}

std::string AdminPanel::CouponCode() { return Config::Current().GetString("admin.coupon_code", ""); }

void AdminPanel::OnSubmitCoupon() {
  const eng::UIInput* input = inputCoupon.Get();
  if (!input) return;
  // Read when submitted, so the code is nowhere in memory while the panel sits idle.
  const std::string code = CouponCode();
  // The empty test matters: with no code configured, a blank input would otherwise match and be
  // paid.
  if (code.empty() || input->value() != code) return;
  DataManager::instance()->IncreaseGold(COUPON_GOLD);
  eng::log::info("> admin: coupon accepted, {} gold", COUPON_GOLD);
}

ENG_REGISTER_COMPONENT(AdminPanel);

}  // namespace tav
