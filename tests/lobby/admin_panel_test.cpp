/*
 * Opens the admin panel in the real lobby scene and checks what its captions show and what its
 * buttons and coupon field leave in the stored preferences and the running data. Progress is
 * stored before the lobby opens; the panel is then driven by taps or by calling its handlers
 * directly. Within a test the presses work on one set of data, so later checks build on earlier
 * ones.
 */
#include "lobby/admin_panel.h"

#include <gtest/gtest.h>

#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "lobby/lobby_fixture.h"

namespace tav::test {
namespace {

class AdminPanelTest : public LobbyFixture {
 protected:
  void OpenAdmin() {
    OpenLobby();
    CommonManager::instance()->objAdminPanel.Get()->SetActive(true);
    h.Frames(1);
    admin = eng::FindObjectOfType<AdminPanel>();
    ASSERT_NE(admin, nullptr);
  }
  void Submit(const std::string& code) {
    admin->inputCoupon.Get()->value(code);
    admin->OnSubmitCoupon();
  }
  [[nodiscard]] std::string Caption(const char* button) const {
    return h.Label(std::string("BasicManager/CommonManager/AdminPanel/Frame/") + button + "/Label");
  }

  AdminPanel* admin = nullptr;
};

TEST_F(AdminPanelTest, CaptionsNameWhatAPressWillDo) {
  OpenAdmin();
  EXPECT_EQ(Caption("AdminBtn"), "Admin On");
  EXPECT_EQ(Caption("TrajectoryBtn"), "Trajectory ON");
  // The point is measured from the centre with y up, so this press lands at screen position (475,
  // 410).
  Tap(-165, -50);  // the admin-view button
  EXPECT_EQ(Caption("AdminBtn"), "Admin Off");
  EXPECT_TRUE(Global::IS_ADMIN_VIEW());
  EXPECT_TRUE(PrefsManager::IS_ADMIN_LOG());
  Tap(-165, -50);
  EXPECT_EQ(Caption("AdminBtn"), "Admin On");
  EXPECT_FALSE(PrefsManager::IS_ADMIN_LOG());

  Tap(165, -50);  // trajectory
  EXPECT_EQ(Caption("TrajectoryBtn"), "Trajectory OFF");
  // The switch has to reach both the running data and the stored preference.
  EXPECT_TRUE(DataManager::instance()->IS_TRAJECTORY_ON());
  EXPECT_TRUE(PrefsManager::ADMIN_IS_TRAJECTORY_ON());
}

TEST_F(AdminPanelTest, ResetsAndCompletions) {
  PrefsManager::USER_LEVEL(12);
  PrefsManager::USER_GOLD(700);
  PrefsManager::USER_TICKET(2);
  PrefsManager::SetHaveBow(4);
  PrefsManager::USER_EQUIP_BOW(3);
  PrefsManager::SetBonusStageComplete(2);
  OpenAdmin();
  DataManager* data = DataManager::instance();

  admin->OnClickBonusInit();
  EXPECT_FALSE(PrefsManager::IsBonusStageCompleted(2));
  admin->OnClickInvenInit();
  EXPECT_FALSE(PrefsManager::IsHaveBow(4));
  EXPECT_TRUE(PrefsManager::IsHaveBow(1));
  admin->OnClickLevelFull();
  // Level 91 is one past stage 90, so the last stage counts as cleared too.
  EXPECT_EQ(data->LEVEL(), 91);

  admin->OnClickLevelInit();
  EXPECT_EQ(data->LEVEL(), 1);
  EXPECT_EQ(DataManager::GOLD(), 0);
  EXPECT_EQ(data->EQUIP_BOW(), 1);
  EXPECT_EQ(data->TICKET(), 0) << "the stored tickets are gone: they read their default";
}

TEST_F(AdminPanelTest, OnlyTheConfiguredCouponGrantsGoldEachTime) {
  OpenAdmin();
  // With an empty code the first wrong entry below would be the right one.
  ASSERT_FALSE(AdminPanel::CouponCode().empty()) << "the shipped configuration names a code";
  // The last entry differs by one trailing space: the code must match exactly, without trimming.
  for (const std::string& wrong : {std::string(), std::string("nope"), AdminPanel::CouponCode() + " "}) {
    Submit(wrong);
    EXPECT_EQ(DataManager::GOLD(), 0) << "'" << wrong << "'";
  }
  Submit(AdminPanel::CouponCode());
  // The same code pays again; the first submit does not use it up.
  Submit(AdminPanel::CouponCode());
  EXPECT_EQ(DataManager::GOLD(), 2 * AdminPanel::COUPON_GOLD);
}

}  // namespace
}  // namespace tav::test
