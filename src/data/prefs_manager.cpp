/*
 * Builds the game's typed settings on top of the settings store. A protected setter goes through
 * ProtectedWrite and SaveEncryption to Tag, which hashes the value with the secret from Keys();
 * the matching getter reads the value back and has CheckEncryption build the same tag again. The
 * named progress accessors sit on these pairs and turn to an older release's entries while the
 * current key is absent, and plain switches go straight to the store. The secret is the one thing
 * held in memory here, and it is reloaded when the configuration generation changes.
 */
#include "data/prefs_manager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "base/config.h"
#include "base/game_settings.h"
#include "data/data_clock.h"
#include "data/prefs_store.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/device/md5.h"

namespace tav {
namespace {

using ValueType = eng::SettingsStore::ValueType;

// Also the exclusive upper bound of a stored salt index. The header spells the same count as a
// literal 5 in m_keys(), so the two have to change together.
constexpr int kSaltCount = 5;
constexpr std::size_t kPrivateKeyLength = 16;
// Matched by position: salt 1 must have 9 characters and salt 4 must have 11, so reordering the
// configured list can make it unusable.
constexpr std::array<std::size_t, kSaltCount> kSaltLengths = {8, 9, 8, 8, 11};
// Admin clears walk these numbers: every bow of the shop and every bonus stage.
constexpr int kBowCount = 15;
constexpr int kBonusStageCount = 18;

// Asked anew on each access because PrefsStore::Get() is what opens the store on first use and
// reopens it after a Close or a change of data folder.
eng::SettingsStore& Store() { return PrefsStore::Get(); }

// Plain decimal without padding: KEY_USER_BOW_ and 3 give "DB_USER_BOW_3". Another format would no
// longer find entries already saved.
std::string Numbered(std::string_view prefix, int n) { return fmt::format("{}{}", prefix, n); }
std::string CheckKey(std::string_view key) { return fmt::format("{}{}", key, PrefsManager::SUFFIX_ENCRYPTION_CHECK); }
std::string UsedKey(std::string_view key) { return fmt::format("{}{}", key, PrefsManager::SUFFIX_USED_KEY); }

// Older releases wrote some numbers as text ('12'), under either type name; they are read as
// the numbers they stand for, or the fallback when they are not whole numbers.
int LegacyInt(std::string_view key, int fallback) {
  // The raw row is read instead of GetInt so that a number kept as text can be parsed whichever
  // type name it carries.
  const std::optional<eng::SettingsStore::Entry> row = Store().GetEntry(key);
  if (!row || row->type == "float") return fallback;
  std::string_view text = row->value;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole trimmed text must be one int: " 12 " gives 12, while "", "12a", "1.5" and a number
  // too large for int give the fallback.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return fallback;
  return value;
}

// Answers the reason a setting is unacceptable, or an empty string when it is fine. The test
// against 127 comes first because isalnum depends on the locale and could accept bytes outside
// ASCII.
std::string AlnumProblem(const std::string& s, std::size_t length) {
  if (s.size() != length) return fmt::format("must be {} characters long, not {}", length, s.size());
  for (unsigned char c : s)
    if (c > 127 || !std::isalnum(c)) return "must hold only ASCII letters and digits";
  return {};
}

// The tag secret as last read from the configuration. When `usable` is false no tag can be made,
// so protected writes answer false and protected reads give their defaults.
struct KeyMaterial {
  std::string privateKey;
  std::array<std::string, kSaltCount> salts;
  bool usable = false;
  // The Config::Generation() this material was read at; Keys() reloads when the two differ.
  std::uint64_t generation = 0;
};

// Gives a reference to one static object that a reload overwrites in place, so a caller that needs
// the old contents across a configuration change must copy them.
const KeyMaterial& Keys() {
  static KeyMaterial keys;
  if (keys.generation == Config::Generation()) return keys;
  const Config& config = Config::Current();
  // Starts from empty material so that no salt of the previous generation survives when the new
  // configuration is unusable.
  keys = KeyMaterial{};
  // Recorded even if the settings turn out unusable, so the error below is logged once per
  // generation and not at every tag.
  keys.generation = Config::Generation();
  keys.privateKey = config.GetString("store.private_key", "",
                                     [](const std::string& s) { return AlnumProblem(s, kPrivateKeyLength); });
  const std::vector<std::string> salts =
      config.GetStringList("store.salts", {}, [](const std::vector<std::string>& list) -> std::string {
        if (list.size() != kSaltCount) return fmt::format("must hold {} salts, not {}", kSaltCount, list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
          if (std::string why = AlnumProblem(list[i], kSaltLengths[i]); !why.empty())
            return fmt::format("salt {} {}", i, why);
        return {};
      });
  // Both settings default to empty, so leaving out either one ends here as unusable.
  keys.usable = !keys.privateKey.empty() && salts.size() == kSaltCount;
  if (keys.usable) {
    std::copy(salts.begin(), salts.end(), keys.salts.begin());
  } else {
    // Writing tags with a wrong secret would spoil good progress for the day the file is
    // fixed, so tagged values are neither written nor believed until then.
    eng::log::error(
        "# no usable store.private_key and store.salts in {} or the deployment's file: "
        "protected progress is neither read nor saved",
        Config::DefaultsFile().string());
  }
  return keys;
}

// Empty when the key material is unusable; an empty tag never matches.
std::string Tag(std::string_view type, int saltIndex, std::string_view value) {
  const KeyMaterial& keys = Keys();
  // When checking, the index comes from a stored entry and may be any number, so it is tested
  // before it selects a salt.
  if (!keys.usable || saltIndex < 0 || saltIndex >= kSaltCount) return {};
  // For the int 250 with index 2 the hashed text is "int_", the private key, "_", salts[2] and
  // "_250". The order, the separators and the type names are part of the saved format: changing
  // one makes every stored tag fail.
  return PrefsManager::Md5(fmt::format("{}_{}_{}_{}", type, keys.privateKey, keys.salts[saltIndex], value));
}

// The value and its tag as one save, so a crash can never leave a value with a stale tag.
template <class WriteValue>
bool ProtectedWrite(std::string_view key, std::string_view type, std::string_view tagText, WriteValue writeValue) {
  // Stops before a batch is opened, leaving the old value and tag as they were. `tagText` must be
  // exactly the text the getter will derive from the value it reads back, or the saved value will
  // not check.
  if (!Keys().usable) return false;
  eng::SettingsStore& store = Store();
  const bool saved = store.WriteBatch([&] {
    // Each failed write makes the batch answer false and roll back.
    (void)writeValue(store);
    (void)PrefsManager::SaveEncryption(key, type, tagText);
  });
  if (!saved) eng::log::error("# could not save \"{}\"; the stored value is unchanged", key);
  return saved;
}

// The rest after the prefix must be digits only, so "DB_USER_BOW_12" matches while "DB_USER_BOW_"
// and the companion "DB_USER_BOW_12_used_key" do not.
bool IsNumberedKey(std::string_view key, std::string_view prefix) {
  if (!key.starts_with(prefix) || key.size() == prefix.size()) return false;
  for (char c : key.substr(prefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// Empty while the key material is unusable.
const std::string& PrefsManager::PRIVATE_KEY() { return Keys().privateKey; }
const std::array<std::string, 5>& PrefsManager::m_keys() { return Keys().salts; }

std::string PrefsManager::Md5(std::string_view strToEncrypt) { return eng::Md5Hex(strToEncrypt); }

std::string PrefsManager::FloatTagText(float value) {
  // Rounds down, also below zero: 0.1234 becomes 123 and -0.0004 becomes -1.
  const float thousandths = std::floor(value * 1000.0f) + 0.0f;  // + 0: no "-0"
  if (std::isfinite(thousandths) && std::fabs(thousandths) < 1e15f) return fmt::format("{:.0f}", thousandths);
  // Reached by huge, infinite and NaN results; a value whose thousandfold exceeds the float range
  // is tagged as "inf". Setter and getter share this function, so both arrive at the same text.
  return fmt::format("{}", thousandths);
}

bool PrefsManager::SaveEncryption(std::string_view key, std::string_view type, std::string_view value) {
  // The salt is drawn afresh at each save, so the same value can get a different tag next time.
  // The index is stored beside the tag because CheckEncryption cannot rebuild the tag without it.
  const int saltIndex = eng::Random::Range(0, kSaltCount);
  const std::string tag = Tag(type, saltIndex, value);
  if (tag.empty()) return false;
  eng::SettingsStore& store = Store();
  return store.WriteBatch([&] {
    (void)store.SetString(CheckKey(key), tag);
    (void)store.SetInt(UsedKey(key), saltIndex);
  });
}

bool PrefsManager::CheckEncryption(std::string_view key, std::string_view type, std::string_view value) {
  eng::SettingsStore& store = Store();
  // A missing index reads as 0, which is harmless because a missing tag then reads as "" and
  // cannot equal a real hash.
  const std::string expected = Tag(type, store.GetInt(UsedKey(key), 0), value);
  // The test for an empty `expected` matters when the key material is unusable: without it, a
  // value with no stored tag would compare "" with "" and pass.
  return !expected.empty() && store.GetString(CheckKey(key), "") == expected;
}

bool PrefsManager::EncyptSetInt(std::string_view key, int value) {
  return ProtectedWrite(key, "int", std::to_string(value), [&](eng::SettingsStore& s) { return s.SetInt(key, value); });
}

int PrefsManager::EncyptGetInt(std::string_view key, int defaultValue) {
  const int value = Store().GetInt(key, 0);
  // A missing entry reads as 0 and has no tag, so it yields the default. A stored 0 with a good
  // tag yields 0, whatever default was given.
  return CheckEncryption(key, "int", std::to_string(value)) ? value : defaultValue;
}

bool PrefsManager::EncyptSetString(std::string_view key, std::string_view value) {
  return ProtectedWrite(key, "string", value, [&](eng::SettingsStore& s) { return s.SetString(key, value); });
}

std::string PrefsManager::EncyptGetString(std::string_view key, std::string_view defaultValue) {
  std::string value = Store().GetString(key, "");
  // An empty string that was saved with its tag is returned as empty; the default is only for a
  // failed check.
  if (CheckEncryption(key, "string", value)) return value;
  return std::string(defaultValue);
}

bool PrefsManager::EncyptSetFloat(std::string_view key, float value) {
  // The float itself is stored in full; only the tag works on thousandths.
  return ProtectedWrite(key, "float", FloatTagText(value),
                        [&](eng::SettingsStore& s) { return s.SetFloat(key, value); });
}

float PrefsManager::EncyptGetFloat(std::string_view key, float defaultValue) {
  const float value = Store().GetFloat(key, 0.0f);
  return CheckEncryption(key, "float", FloatTagText(value)) ? value : defaultValue;
}

bool PrefsManager::EncyptDeleteKey(std::string_view key) {
  eng::SettingsStore& store = Store();
  // All three entries go in one batch, so a value is not left behind without its companions.
  return store.WriteBatch([&] {
    (void)store.DeleteKey(key);
    (void)store.DeleteKey(CheckKey(key));
    (void)store.DeleteKey(UsedKey(key));
  });
}

// ---- install and progress ---------------------------------------------------------------------

bool PrefsManager::IS_OLD_USER() { return Store().HasKey(KEY_USER_LEVEL) && INSTALL_APK_VERSION() == 0; }

// 0 means no version was recorded or its tag failed; IS_OLD_USER relies on that.
int PrefsManager::INSTALL_APK_VERSION() { return EncyptGetInt(KEY_INSTALL_APK_VERSION, 0); }
bool PrefsManager::INSTALL_APK_VERSION(int nVersion) { return EncyptSetInt(KEY_INSTALL_APK_VERSION, nVersion); }

// Reading can write: the first call without a current entry copies the old level, or 1, into the
// new key. Since IS_OLD_USER looks for that key, the first call here can change its answer while
// no install version is stored.
int PrefsManager::USER_LEVEL() {
  if (Store().HasKey(KEY_USER_LEVEL)) return EncyptGetInt(KEY_USER_LEVEL, 1);
  const int legacy = LegacyInt(KEY_LEGACY_LEVEL, 1);
  (void)EncyptSetInt(KEY_USER_LEVEL, legacy);
  // Answered even if the save failed; the key is then still absent and the next call tries again.
  return legacy;
}

namespace {
// Skips a write that would store what is already readable. While the key does not exist yet
// the getter may answer an older release's value, so the write always happens then: otherwise
// spending all of the old gold (setting 0) would leave the old gold readable.
bool SetIfChanged(std::string_view key, int value) {
  // A value whose tag fails reads as 0 here, so setting any other number writes it again with a
  // new tag.
  if (Store().HasKey(key) && PrefsManager::EncyptGetInt(key) == value) return true;
  return PrefsManager::EncyptSetInt(key, value);
}
}  // namespace

bool PrefsManager::USER_LEVEL(int nLevel) { return SetIfChanged(KEY_USER_LEVEL, nLevel); }

// Unlike the level, old gold is not copied on reading. It stays the answer until the setter
// creates the new key, after which it is ignored.
int PrefsManager::USER_GOLD() {
  if (Store().HasKey(KEY_USER_GOLD)) return EncyptGetInt(KEY_USER_GOLD, 0);
  return LegacyInt(KEY_LEGACY_GOLD, 0);
}

bool PrefsManager::USER_GOLD(int nGold) { return SetIfChanged(KEY_USER_GOLD, nGold); }

bool PrefsManager::IsHaveBow(int nBowNo) {
  if (nBowNo == 1) return true;
  // Owning a bow means that either entry exists; the stored number is not read. Taking a bow away
  // therefore needs both entries deleted, as AdminBowClear does.
  return Store().HasKey(Numbered(KEY_USER_BOW_, nBowNo)) || Store().HasKey(Numbered(KEY_LEGACY_BOW_, nBowNo));
}

bool PrefsManager::SetHaveBow(int nBowNo) { return EncyptSetInt(Numbered(KEY_USER_BOW_, nBowNo), 1); }

int PrefsManager::GetLevelScore(int nStageNo) {
  const std::string key = Numbered(KEY_USER_STAGE_SCORE_, nStageNo);
  if (Store().HasKey(key)) return EncyptGetInt(key, 0);
  // The old key has a space in it: stage 7 is "Lv 7".
  return LegacyInt(Numbered(KEY_LEGACY_STAGE_SCORE_, nStageNo), 0);
}

int PrefsManager::USER_STAGE_BEST_SCORE() { return GetLevelScore(GameSettings::STAGE_NO()); }
bool PrefsManager::USER_STAGE_BEST_SCORE(int nScore) {
  return EncyptSetInt(Numbered(KEY_USER_STAGE_SCORE_, GameSettings::STAGE_NO()), nScore);
}

std::int64_t PrefsManager::GetTotalLevelScore() {
  std::int64_t total = 0;
  // Read once, before the loop, since each call checks a tag. Level 4 adds up stages 1, 2 and 3;
  // level 1 gives 0.
  const int level = USER_LEVEL();
  for (int n = 1; n < level; ++n) total += GetLevelScore(n);
  return total;
}

bool PrefsManager::trySaveLevelStar(int nStarCnt) {
  const int stage = GameSettings::STAGE_NO();
  const std::string key = Numbered(KEY_USER_LEVEL_STAR_, stage);
  if (Store().HasKey(key)) {
    // Only a higher count is stored: 3 replaces 2, but 1 does not. A count whose tag fails is
    // compared as 1.
    if (EncyptGetInt(key, 1) < nStarCnt) (void)EncyptSetInt(key, nStarCnt);
    return false;
  }
  // An entry of the older release means the stage was cleared there, so its stars are saved under
  // the new key but the clear is not reported as the first.
  const bool clearedBefore = Store().HasKey(Numbered(KEY_LEGACY_PERFECT_LEVEL_, stage));
  (void)EncyptSetInt(key, nStarCnt);
  return !clearedBefore;
}

int PrefsManager::GetLevelStar(int nStageNo) {
  const std::string key = Numbered(KEY_USER_LEVEL_STAR_, nStageNo);
  if (Store().HasKey(key)) return EncyptGetInt(key, 0);
  // A stage cleared in the older release counts as one star, and the next line stores that under
  // the new key so later calls take the branch above.
  if (!Store().HasKey(Numbered(KEY_LEGACY_PERFECT_LEVEL_, nStageNo))) return 0;
  (void)EncyptSetInt(key, 1);
  return 1;
}

void PrefsManager::GetAllStar(std::uint64_t& DataH, std::uint64_t& DataL) {
  // Only current keys are looked at; a stage known from the older release is worth one star and
  // could not count as full.
  auto full = [](int stage) { return EncyptGetInt(Numbered(KEY_USER_LEVEL_STAR_, stage), 0) == 3; };
  // The 64-bit one in the shift is needed: a plain int could not reach the upper bits.
  for (int i = 0; i <= 63; ++i)
    if (full(i + 1)) DataL |= std::uint64_t{1} << i;
  // The last j is MAX_LEVEL - 65, which is stage MAX_LEVEL. The mask has 64 bits, so MAX_LEVEL
  // must not exceed 128.
  for (int j = 0; j <= GameSettings::MAX_LEVEL - 65; ++j)
    if (full(j + 65)) DataH |= std::uint64_t{1} << j;
}

bool PrefsManager::IsBonusStageCompleted(int nStageNo) {
  // Completion is the presence of the entry, whatever number it holds.
  return Store().HasKey(Numbered(KEY_USER_BONUS_STAGE_, nStageNo));
}

bool PrefsManager::SetBonusStageComplete(int nStageNo) {
  return EncyptSetInt(Numbered(KEY_USER_BONUS_STAGE_, nStageNo), 1);
}

int PrefsManager::USER_TICKET() { return EncyptGetInt(KEY_USER_TICKET, 0); }
bool PrefsManager::USER_TICKET(int nTicket) { return EncyptSetInt(KEY_USER_TICKET, nTicket); }

std::string PrefsManager::USER_TICKET_LAST_TIME() {
  return EncyptGetString(KEY_USER_TICKET_LAST_TIME, DEFAULT_TICKET_LAST_TIME);
}
bool PrefsManager::USER_TICKET_LAST_TIME(std::string_view strTime) {
  return EncyptSetString(KEY_USER_TICKET_LAST_TIME, strTime);
}

// ---- plain switches and counters ----------------------------------------------------------------

bool PrefsManager::ADMIN_IS_TRAJECTORY_ON() { return Store().GetInt(KEY_ADMIN_IS_TRAJECTORY_ON, 0) != 0; }
void PrefsManager::ADMIN_IS_TRAJECTORY_ON(bool bOn) { (void)Store().SetInt(KEY_ADMIN_IS_TRAJECTORY_ON, bOn ? 1 : 0); }

std::string PrefsManager::CLIENT_USER_NAME() { return Store().GetString(KEY_CLIENT_USER_NAME, DEFAULT_USER_NAME); }
void PrefsManager::CLIENT_USER_NAME(std::string_view strName) {
  (void)Store().SetString(KEY_CLIENT_USER_NAME, strName);
}

int PrefsManager::CLIENT_LAST_SPECIAL() { return Store().GetInt(KEY_CLIENT_LAST_SPECIAL, DEFAULT_LAST_SPECIAL); }
void PrefsManager::CLIENT_LAST_SPECIAL(int nSpecial) { (void)Store().SetInt(KEY_CLIENT_LAST_SPECIAL, nSpecial); }

int PrefsManager::USER_EQUIP_BOW() { return Store().GetInt(KEY_USER_EQUIP_BOW, 0); }
void PrefsManager::USER_EQUIP_BOW(int nBow) {
  // Skips the write when nothing changes. Equipping 0 on a fresh store writes nothing, as a
  // missing entry already reads as 0.
  if (USER_EQUIP_BOW() != nBow) (void)Store().SetInt(KEY_USER_EQUIP_BOW, nBow);
}

int PrefsManager::ADS_POINT() { return Store().GetInt(KEY_ADS_POINT, 0); }
void PrefsManager::ADS_POINT(int nPoint) { (void)Store().SetInt(KEY_ADS_POINT, nPoint); }

bool PrefsManager::CONFIRM_REVIEW() { return Store().HasKey(KEY_CONFIRM_REVIEW); }
void PrefsManager::CONFIRM_REVIEW(bool /*bShown*/) { (void)Store().SetInt(KEY_CONFIRM_REVIEW, 1); }

// Only a stored 1 means muted; the trajectory switch, by contrast, takes any nonzero number as on.
bool PrefsManager::MUTE_BGM() { return Store().GetInt(KEY_MUTE_BGM, 0) == 1; }
void PrefsManager::MUTE_BGM(bool bMute) { (void)Store().SetInt(KEY_MUTE_BGM, bMute ? 1 : 0); }

bool PrefsManager::MUTE_SOUND() { return Store().GetInt(KEY_MUTE_SOUND, 0) == 1; }
void PrefsManager::MUTE_SOUND(bool bMute) { (void)Store().SetInt(KEY_MUTE_SOUND, bMute ? 1 : 0); }
bool PrefsManager::COACH_HEALTH_SHOWN() { return Store().GetInt(KEY_COACH_HEALTH_SHOWN, 0) == 1; }
void PrefsManager::COACH_HEALTH_SHOWN(bool bShown) { (void)Store().SetInt(KEY_COACH_HEALTH_SHOWN, bShown ? 1 : 0); }

int PrefsManager::LAST_STAGE() { return Store().GetInt(KEY_LAST_STAGE, 1); }
void PrefsManager::LAST_STAGE(int nStage) { (void)Store().SetInt(KEY_LAST_STAGE, nStage); }

bool PrefsManager::IS_ADMIN_LOG() { return Store().GetInt(KEY_CLIENT_ADMIN_LOG, 0) == 1; }
void PrefsManager::IS_ADMIN_LOG(bool bOn) { (void)Store().SetInt(KEY_CLIENT_ADMIN_LOG, bOn ? 1 : 0); }

bool PrefsManager::IsFirstLoginToday() {
  const std::string today = DataClock().Now().FormatDate();
  // Compares for equality, not for a later date. Asking uses up the answer: the day is recorded
  // before true is returned, so a second caller on the same day gets false.
  if (Store().GetString(KEY_CLIENT_LAST_LOGIN_DAY, "") == today) return false;
  (void)Store().SetString(KEY_CLIENT_LAST_LOGIN_DAY, today);
  return true;
}

// ---- admin --------------------------------------------------------------------------------------

void PrefsManager::AdminBowClear() {
  eng::SettingsStore& store = Store();
  (void)store.WriteBatch([&] {
    // The older entries must go too, or IsHaveBow would still find them. Bow 1 stays owned, since
    // it needs no entry.
    for (int n = 1; n <= kBowCount; ++n) {
      (void)EncyptDeleteKey(Numbered(KEY_USER_BOW_, n));
      (void)store.DeleteKey(Numbered(KEY_LEGACY_BOW_, n));
    }
  });
}

void PrefsManager::AdminBonusStageClear() {
  (void)Store().WriteBatch([] {
    for (int n = 1; n <= kBonusStageCount; ++n) (void)EncyptDeleteKey(Numbered(KEY_USER_BONUS_STAGE_, n));
  });
}

// Takes the plain settings and the older release's entries along, so the next USER_LEVEL() starts
// again from 1.
void PrefsManager::AdminLevelClear() { (void)Store().DeleteAll(); }

// ---- inspection ---------------------------------------------------------------------------------

bool PrefsManager::IsProtectedKey(std::string_view key) {
  // These two lists must be kept in step with the keys written through the Encypt setters; a key
  // left out would be shown by the inspector as unprotected.
  for (std::string_view exact :
       {KEY_INSTALL_APK_VERSION, KEY_USER_LEVEL, KEY_USER_GOLD, KEY_USER_TICKET, KEY_USER_TICKET_LAST_TIME})
    if (key == exact) return true;
  for (std::string_view prefix : {KEY_USER_BOW_, KEY_USER_STAGE_SCORE_, KEY_USER_LEVEL_STAR_, KEY_USER_BONUS_STAGE_})
    if (IsNumberedKey(key, prefix)) return true;
  return false;
}

bool PrefsManager::CheckStoredValue(std::string_view key, eng::SettingsStore::ValueType type) {
  eng::SettingsStore& store = Store();
  // Each case rebuilds the tag text just as the matching getter does. The type name is hashed too,
  // so a value saved as int 1 does not check when read as the string "1".
  switch (type) {
    case ValueType::Int:
      return CheckEncryption(key, "int", std::to_string(store.GetInt(key, 0)));
    case ValueType::Float:
      return CheckEncryption(key, "float", FloatTagText(store.GetFloat(key, 0.0f)));
    case ValueType::String:
      return CheckEncryption(key, "string", store.GetString(key, ""));
  }
  return false;
}

ENG_REGISTER_COMPONENT(PrefsManager);

}  // namespace tav
