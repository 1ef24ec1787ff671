#pragma once
// The game's analytics events, one static operation each. Every operation builds the event's
// named values in a fixed order and hands them to the installed analytics service once; the
// service's answer is never looked at, so a dropped event is simply lost. "Level" values are
// the player's level at the moment of sending.
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/game_settings.h"
#include "platform/services/analytics.h"

namespace tav {

class AnalyticsHelper {
 public:
  static constexpr std::string_view EVENT_LEVEL_UP = "Level_409";
  static constexpr std::string_view EVENT_ALL_STAR = "AllStar_409";
  static constexpr std::string_view EVENT_ADVERTISE_FAIL = "AdvertiseFail2";
  static constexpr std::string_view EVENT_CLICK_FULL_ADS = "ClickAdsFull";
  static constexpr std::string_view EVENT_GOLD_BOW = "Gold_Bow";
  static constexpr std::string_view EVENT_GOLD_KEY = "Gold_Key";
  static constexpr std::string_view EVENT_GOLD_ONE_MORE_TIME = "Gold_OneMoreTime";
  static constexpr std::string_view EVENT_GOLD_AIM_HELPER = "Gold_AimHelper";
  static constexpr std::string_view EVENT_GOLD_MULLIGAN = "Gold_Mulligan";
  static constexpr std::string_view EVENT_REVIEW = "Review";
  static constexpr std::string_view EVENT_CLICK_MY_ADS = "ClickMyAds";
  static constexpr std::string_view EVENT_SPECIAL = "Special_205";
  static constexpr std::string_view EVENT_ATTENDANCE = "Attendance";

  // "Stage"; the last level (MAX_LEVEL) is followed by AllStar().
  static void LevelGame_LevelUp(int nStageNo);
  // "DataH", "DataL": the three-star masks of the level stages (65 … 90 and 1 … 64).
  static void AllStar();
  // "Type": 11, 12, 21 or 22, see AdManager::ViewFullPageAd.
  static void AdvertiseFail(int mFailType);
  // "Type" (1 network advert, 2 video advert), "Level".
  static void ClickFullAds(int nType);
  // "BowNo", "Gold" (left after paying).
  static void ByuBow(int nBowNo);
  // "Stage": the special stage being entered.
  static void BuyKey();
  // "Level".
  static void BuyOneMoreTime();
  static void BuyAimHelper();
  // "Stage".
  static void BuyMuliigan(int eStageNo);
  // "Star".
  static void Review(int nStar);
  // "Level", "AdNo": the top picture's row, 11 start popup, 12 exit popup.
  static void ClickMyAds(int nAdNo);
  // "Stage".
  static void PlaySpecial(int eStageNo);
  // "Gold".
  static void Attendance(int nGold);
  static void LogCustomEvent(std::string_view eventName, const std::vector<eng::AnalyticsParam>& eventData);

 private:
  [[nodiscard]] static int Level();
};

}  // namespace tav
