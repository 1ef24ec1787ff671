#pragma once
// The only code that touches the settings store. Values that matter to progress and the wallet
// carry an integrity tag (MD5 over the value, the private key and one of five salts) in two
// companion entries, KEY + "_encryption_check" and KEY + "_used_key"; a value whose tag does not
// check reads as the caller's default, so a hand-edited save is ignored. The rest is stored
// plainly. Nothing is cached: every read goes to the store.
//
// The key and the salts are deployment settings ("store.private_key", "store.salts"); they must
// never change between releases, or every tag stored before fails.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/singleton.h"
#include "platform/store/settings_store.h"

namespace tav {

class PrefsManager : public eng::Singleton<PrefsManager> {
  ENG_COMPONENT(PrefsManager)

 public:
  // Stored keys. Those ending in "_" take a stage or bow number in plain decimal.
  static constexpr std::string_view KEY_INSTALL_APK_VERSION = "DB_INSTALL_APK_VERSION";
  static constexpr std::string_view KEY_USER_LEVEL = "DB_USER_LEVEL";
  static constexpr std::string_view KEY_USER_GOLD = "DB_USER_GOLD";
  static constexpr std::string_view KEY_USER_BOW_ = "DB_USER_BOW_";
  static constexpr std::string_view KEY_USER_STAGE_SCORE_ = "DB_USER_STAGE_SCORE_";
  static constexpr std::string_view KEY_USER_LEVEL_STAR_ = "DB_USER_LEVEL_STAR_";
  static constexpr std::string_view KEY_USER_BONUS_STAGE_ = "DB_USER_BONUS_STAGE_";
  static constexpr std::string_view KEY_USER_TICKET = "DB_USER_TICKET";
  static constexpr std::string_view KEY_USER_TICKET_LAST_TIME = "DB_USER_TICKET_LAST_TIME";
  static constexpr std::string_view KEY_ADMIN_IS_TRAJECTORY_ON = "ADMIN_IS_TRAJECTORY_ON";
  static constexpr std::string_view KEY_CLIENT_USER_NAME = "CLIENT_USER_NAME";
  static constexpr std::string_view KEY_CLIENT_LAST_SPECIAL = "CLIENT_LAST_SPECIAL";
  static constexpr std::string_view KEY_USER_EQUIP_BOW = "selectedBow";
  static constexpr std::string_view KEY_ADS_POINT = "FullPageAd";
  static constexpr std::string_view KEY_CONFIRM_REVIEW = "IsReviewConfirmed";
  static constexpr std::string_view KEY_MUTE_BGM = "muteBGM";
  static constexpr std::string_view KEY_MUTE_SOUND = "muteSound";
  static constexpr std::string_view KEY_LAST_STAGE = "LastStage";
  static constexpr std::string_view KEY_COACH_HEALTH_SHOWN = "CoachHealthShown";
  static constexpr std::string_view KEY_CLIENT_LAST_LOGIN_DAY = "CLIENT_LAST_LOGIN_DAY";
  static constexpr std::string_view KEY_CLIENT_ADMIN_LOG = "CLIENT_ADMIN_LOG";
  // The older release's keys: read, migrated where noted, never written.
  static constexpr std::string_view KEY_LEGACY_LEVEL = "levelReached";
  static constexpr std::string_view KEY_LEGACY_GOLD = "gold";
  static constexpr std::string_view KEY_LEGACY_BOW_ = "HaveBow";
  static constexpr std::string_view KEY_LEGACY_STAGE_SCORE_ = "Lv ";
  static constexpr std::string_view KEY_LEGACY_PERFECT_LEVEL_ = "perfectLevel";

  static constexpr std::string_view SUFFIX_ENCRYPTION_CHECK = "_encryption_check";
  static constexpr std::string_view SUFFIX_USED_KEY = "_used_key";
  static constexpr std::string_view DEFAULT_TICKET_LAST_TIME = "11/28/2017 10:08:11 AM";
  static constexpr std::string_view DEFAULT_USER_NAME = "Welcome";
  static constexpr int DEFAULT_LAST_SPECIAL = 111;

  // The tag secret: 16 ASCII letters and digits, and five salts of 8, 9, 8, 8 and 11.
  [[nodiscard]] static const std::string& PRIVATE_KEY();
  [[nodiscard]] static const std::array<std::string, 5>& m_keys();

  // Protected values. Setters answer false (after logging) when the save did not reach the
  // disk; the value, its tag and its salt index are written as one save.
  static bool EncyptSetInt(std::string_view key, int value);
  [[nodiscard]] static int EncyptGetInt(std::string_view key, int defaultValue = 0);
  static bool EncyptSetString(std::string_view key, std::string_view value);
  [[nodiscard]] static std::string EncyptGetString(std::string_view key, std::string_view defaultValue = {});
  static bool EncyptSetFloat(std::string_view key, float value);
  [[nodiscard]] static float EncyptGetFloat(std::string_view key, float defaultValue = 0.0f);
  static bool EncyptDeleteKey(std::string_view key);
  [[nodiscard]] static std::string Md5(std::string_view strToEncrypt);
  // `type` is "int", "string" or "float"; `value` the value's tag text.
  static bool SaveEncryption(std::string_view key, std::string_view type, std::string_view value);
  [[nodiscard]] static bool CheckEncryption(std::string_view key, std::string_view type, std::string_view value);
  // The tag text of a float: the whole number floor(value * 1000) ("1500" for 1.5).
  [[nodiscard]] static std::string FloatTagText(float value);

  // Install and progress.
  [[nodiscard]] static bool IS_OLD_USER();
  [[nodiscard]] static int INSTALL_APK_VERSION();
  static bool INSTALL_APK_VERSION(int nVersion);
  [[nodiscard]] static int USER_LEVEL();
  static bool USER_LEVEL(int nLevel);
  [[nodiscard]] static int USER_GOLD();
  static bool USER_GOLD(int nGold);
  [[nodiscard]] static bool IsHaveBow(int nBowNo);
  static bool SetHaveBow(int nBowNo);
  [[nodiscard]] static int GetLevelScore(int nStageNo);
  // Of the stage GameSettings::STAGE_NO(); the setter always writes.
  [[nodiscard]] static int USER_STAGE_BEST_SCORE();
  static bool USER_STAGE_BEST_SCORE(int nScore);
  // Over the stages already cleared (1 up to the player's level, exclusive). 64-bit: legacy
  // scores are untagged and may hold anything.
  [[nodiscard]] static std::int64_t GetTotalLevelScore();
  // Stores the stage's star count when it improves; true only on the first clear ever.
  static bool trySaveLevelStar(int nStarCnt);
  [[nodiscard]] static int GetLevelStar(int nStageNo);
  // ORs into the masks the stages holding 3 stars: bit i of DataL for stage i + 1 (1 … 64),
  // bit j of DataH for stage j + 65 (65 … MAX_LEVEL).
  static void GetAllStar(std::uint64_t& DataH, std::uint64_t& DataL);
  [[nodiscard]] static bool IsBonusStageCompleted(int nStageNo);
  static bool SetBonusStageComplete(int nStageNo);
  [[nodiscard]] static int USER_TICKET();
  static bool USER_TICKET(int nTicket);
  [[nodiscard]] static std::string USER_TICKET_LAST_TIME();
  static bool USER_TICKET_LAST_TIME(std::string_view strTime);

  // Plain switches and counters.
  [[nodiscard]] static bool ADMIN_IS_TRAJECTORY_ON();
  static void ADMIN_IS_TRAJECTORY_ON(bool bOn);
  [[nodiscard]] static std::string CLIENT_USER_NAME();
  static void CLIENT_USER_NAME(std::string_view strName);
  [[nodiscard]] static int CLIENT_LAST_SPECIAL();
  static void CLIENT_LAST_SPECIAL(int nSpecial);
  // Equipped bow number minus one.
  [[nodiscard]] static int USER_EQUIP_BOW();
  static void USER_EQUIP_BOW(int nBow);
  [[nodiscard]] static int ADS_POINT();
  static void ADS_POINT(int nPoint);
  // Set once: any value given marks the review prompt as shown.
  [[nodiscard]] static bool CONFIRM_REVIEW();
  static void CONFIRM_REVIEW(bool bShown);
  [[nodiscard]] static bool MUTE_BGM();
  static void MUTE_BGM(bool bMute);
  [[nodiscard]] static bool MUTE_SOUND();
  static void MUTE_SOUND(bool bMute);
  // The hint on the captives' health bar has been shown; set once, never cleared.
  [[nodiscard]] static bool COACH_HEALTH_SHOWN();
  static void COACH_HEALTH_SHOWN(bool bShown);
  [[nodiscard]] static int LAST_STAGE();
  static void LAST_STAGE(int nStage);
  [[nodiscard]] static bool IS_ADMIN_LOG();
  static void IS_ADMIN_LOG(bool bOn);

  // True at the first call of each local calendar day (also after the clock was set back).
  static bool IsFirstLoginToday();

  // Admin panel: forget every owned bow, every completed bonus stage, or everything.
  static void AdminBowClear();
  static void AdminBonusStageClear();
  static void AdminLevelClear();

  // For the save inspector: whether the key is one of the tagged keys, and whether the value
  // stored under it, read as `type`, carries a tag that checks.
  [[nodiscard]] static bool IsProtectedKey(std::string_view key);
  [[nodiscard]] static bool CheckStoredValue(std::string_view key, eng::SettingsStore::ValueType type);
};

}  // namespace tav
