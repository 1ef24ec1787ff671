/*
 * Turns game happenings into named analytics events. Each public operation gathers its values,
 * reading level and gold from the data manager where needed, and passes them through
 * LogCustomEvent, the one place that reaches the service. No state is kept between calls, so
 * values are those at the moment of the call.
 */
#include "promo/analytics_helper.h"

#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "platform/services/services.h"

namespace tav {

using Param = eng::AnalyticsParam;

// Answers 0 when there is no data manager, so an event is still sent without a known level.
int AnalyticsHelper::Level() {
  DataManager* data = DataManager::instance();
  return data ? data->LEVEL() : 0;
}

void AnalyticsHelper::LogCustomEvent(std::string_view eventName, const std::vector<Param>& eventData) {
  eng::Services::analytics().LogEvent(eventName, eventData);
}

void AnalyticsHelper::LevelGame_LevelUp(int nStageNo) {
  LogCustomEvent(EVENT_LEVEL_UP, {Param("Stage", nStageNo)});
  // Reaching the last level sends two events, the level-up first and then the star masks.
  if (nStageNo == GameSettings::MAX_LEVEL) AllStar();
}

void AnalyticsHelper::AllStar() {
  // GetAllStar fills both masks through references; they are 64-bit, with one bit for each stage.
  std::uint64_t dataH = 0;
  std::uint64_t dataL = 0;
  PrefsManager::GetAllStar(dataH, dataL);
  LogCustomEvent(EVENT_ALL_STAR, {Param("DataH", dataH), Param("DataL", dataL)});
}

void AnalyticsHelper::AdvertiseFail(int mFailType) { LogCustomEvent(EVENT_ADVERTISE_FAIL, {Param("Type", mFailType)}); }

void AnalyticsHelper::ClickFullAds(int nType) {
  LogCustomEvent(EVENT_CLICK_FULL_ADS, {Param("Type", nType), Param("Level", Level())});
}

void AnalyticsHelper::ByuBow(int nBowNo) {
  // Gold is read here, so the call must follow the payment for the event to carry what is left.
  LogCustomEvent(EVENT_GOLD_BOW, {Param("BowNo", nBowNo), Param("Gold", DataManager::GOLD())});
}

void AnalyticsHelper::BuyKey() {
  // The service sees the special stage by its stored value (11, 12, 21, 31).
  LogCustomEvent(EVENT_GOLD_KEY, {Param("Stage", static_cast<int>(GameSettings::SPECIAL_eNO()))});
}

void AnalyticsHelper::BuyOneMoreTime() { LogCustomEvent(EVENT_GOLD_ONE_MORE_TIME, {Param("Level", Level())}); }

void AnalyticsHelper::BuyAimHelper() { LogCustomEvent(EVENT_GOLD_AIM_HELPER, {Param("Level", Level())}); }

void AnalyticsHelper::BuyMuliigan(int eStageNo) { LogCustomEvent(EVENT_GOLD_MULLIGAN, {Param("Stage", eStageNo)}); }

void AnalyticsHelper::Review(int nStar) { LogCustomEvent(EVENT_REVIEW, {Param("Star", nStar)}); }

void AnalyticsHelper::ClickMyAds(int nAdNo) {
  LogCustomEvent(EVENT_CLICK_MY_ADS, {Param("Level", Level()), Param("AdNo", nAdNo)});
}

void AnalyticsHelper::PlaySpecial(int eStageNo) { LogCustomEvent(EVENT_SPECIAL, {Param("Stage", eStageNo)}); }

void AnalyticsHelper::Attendance(int nGold) { LogCustomEvent(EVENT_ATTENDANCE, {Param("Gold", nGold)}); }

}  // namespace tav
