/*
 * Pins how saved player values are read, written, tagged and migrated. A protected value takes
 * three rows: the value under its key, a tag under the key plus "_encryption_check", and a salt
 * index under the key plus "_used_key"; when they do not agree, a read answers the default. Tests
 * write rows through a second connection, as a hand edit or an older release would, and read them
 * back through the accessors. The star and best-score setters take their stage from
 * GameSettings::STAGE_NO, so it has to be set before they are called.
 */
#include "data/prefs_manager.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/config.h"
#include "base/game_settings.h"
#include "data/prefs_store.h"
#include "platform/core/launch.h"
#include "player_data_fixture.h"

namespace tav {
namespace {

using test::At;
using PrefsManagerTest = test::PlayerDataTest;
using P = PrefsManager;

TEST_F(PrefsManagerTest, EmptyStoreReadsTheDefaults) {
  EXPECT_FALSE(P::IS_OLD_USER());
  struct Case {
    const char* what;
    std::function<std::string()> read;
    std::string expected;
  };
  // Wraps a numeric or bool getter so that it answers text, which lets one table hold every type;
  // a bool comes out as "0" or "1".
  auto num = [](auto f) { return [f] { return std::to_string(f()); }; };
  // Not every default is zero: the level starts at 1, and bow 1 is owned without having a row.
  const std::vector<Case> cases = {
      {"install version", num([] { return P::INSTALL_APK_VERSION(); }), "0"},
      {"level", num([] { return P::USER_LEVEL(); }), "1"},
      {"gold", num([] { return P::USER_GOLD(); }), "0"},
      {"tickets", num([] { return P::USER_TICKET(); }), "0"},
      {"last refill", [] { return P::USER_TICKET_LAST_TIME(); }, "11/28/2017 10:08:11 AM"},
      {"equipped bow (stored)", num([] { return P::USER_EQUIP_BOW(); }), "0"},
      {"music muted", num([] { return P::MUTE_BGM(); }), "0"},
      {"sound muted", num([] { return P::MUTE_SOUND(); }), "0"},
      {"last special", num([] { return P::CLIENT_LAST_SPECIAL(); }), "111"},
      {"user name", [] { return P::CLIENT_USER_NAME(); }, "Welcome"},
      {"last stage", num([] { return P::LAST_STAGE(); }), "1"},
      {"advert points", num([] { return P::ADS_POINT(); }), "0"},
      {"review shown", num([] { return P::CONFIRM_REVIEW(); }), "0"},
      {"trajectory", num([] { return P::ADMIN_IS_TRAJECTORY_ON(); }), "0"},
      {"admin log", num([] { return P::IS_ADMIN_LOG(); }), "0"},
      {"bow 1 owned", num([] { return P::IsHaveBow(1); }), "1"},
      {"bow 2 owned", num([] { return P::IsHaveBow(2); }), "0"},
      {"star of stage 1", num([] { return P::GetLevelStar(1); }), "0"},
      {"score of stage 1", num([] { return P::GetLevelScore(1); }), "0"},
      {"bonus stage 1 done", num([] { return P::IsBonusStageCompleted(1); }), "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(), c.expected) << c.what;
}

TEST_F(PrefsManagerTest, ProtectedValuesRoundTripWithAFreshTag) {
  ASSERT_TRUE(P::EncyptSetInt("K_INT", -42));
  ASSERT_TRUE(P::EncyptSetString("K_STR", "héllo wörld"));
  ASSERT_TRUE(P::EncyptSetFloat("K_FLOAT", 1.5f));
  EXPECT_EQ(P::EncyptGetInt("K_INT", 7), -42);
  EXPECT_EQ(P::EncyptGetString("K_STR", "x"), "héllo wörld");
  EXPECT_EQ(P::EncyptGetFloat("K_FLOAT", 9.0f), 1.5f);
  for (const char* key : {"K_INT", "K_STR", "K_FLOAT"}) {
    const std::string tag = RowValue(std::string(key) + "_encryption_check");
    EXPECT_EQ(tag.size(), 32u) << key;
    // Only lower-case hexadecimal digits are allowed; the tampering test below shows that the same
    // tag in capitals is refused.
    EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    // The index picks one of five salts. Any of them is accepted here, so the test does not depend
    // on which one a write chose.
    const int salt = std::stoi(RowValue(std::string(key) + "_used_key"));
    EXPECT_TRUE(salt >= 0 && salt <= 4) << key;
  }
  // Missing keys answer the caller's default, or the one-argument default.
  EXPECT_EQ(P::EncyptGetInt("NONE", 5), 5);
  EXPECT_EQ(P::EncyptGetInt("NONE"), 0);
  EXPECT_EQ(P::EncyptGetString("NONE"), "");
  EXPECT_EQ(P::EncyptGetFloat("NONE"), 0.0f);

  ASSERT_TRUE(P::EncyptDeleteKey("K_INT"));
  // Deleting a protected key has to take its tag and salt rows along with the value.
  for (const char* key : {"K_INT", "K_INT_encryption_check", "K_INT_used_key"}) EXPECT_FALSE(HasRow(key)) << key;
}

TEST_F(PrefsManagerTest, FloatTagTextIsTheWholeNumberOfThousandths) {
  // The value times 1000 is rounded down, not towards zero: -0.0001 gives -0.1 and so "-1", while
  // 0.0009 gives 0.9 and so "0". Negative zero must give "0" without a sign.
  const std::vector<std::pair<float, std::string>> cases = {{1.5f, "1500"},   {0.0f, "0"},    {-0.0f, "0"},
                                                            {-0.0001f, "-1"}, {0.0009f, "0"}, {9999.999f, "9999999"},
                                                            {-2.25f, "-2250"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(P::FloatTagText(value), text) << value;
}

// The shipped key and salts are fixed for good: these rows were tagged outside the game with
// them, so a change to the key material or to the tagged text breaks every player's save.
TEST_F(PrefsManagerTest, TagsWrittenWithTheShippedKeyStillCheck) {
  EXPECT_EQ(P::PRIVATE_KEY().size(), 16u);
  // The three groups of rows cover one value of each stored type, int, string and float, with salt
  // indexes 0, 4 and 1.
  PutRow("DB_USER_GOLD", "int", "500");
  PutRow("DB_USER_GOLD_encryption_check", "string", "'9c5a3421abccb337365ac71381dd79a3'");
  PutRow("DB_USER_GOLD_used_key", "int", "0");
  PutRow("DB_USER_TICKET_LAST_TIME", "string", "'3/4/2024 9:05:00 PM'");
  PutRow("DB_USER_TICKET_LAST_TIME_encryption_check", "string", "'89bbd6dab47e1215e8596f62a5f5f6ac'");
  PutRow("DB_USER_TICKET_LAST_TIME_used_key", "int", "4");
  PutRow("SPEED", "float", "1.5");
  PutRow("SPEED_encryption_check", "string", "'130017e1c4496e19dd3bd61990347f06'");
  PutRow("SPEED_used_key", "int", "1");
  EXPECT_EQ(P::USER_GOLD(), 500);
  EXPECT_EQ(P::USER_TICKET_LAST_TIME(), "3/4/2024 9:05:00 PM");
  // The default of -1 differs from the stored 1.5, so a failed tag check could not pass unnoticed.
  EXPECT_EQ(P::EncyptGetFloat("SPEED", -1.0f), 1.5f);
}

// Each way a tagged value can be spoilt reads as the default; the other values stay good and
// nothing is deleted.
TEST_F(PrefsManagerTest, ATamperedValueReadsAsTheDefaultWhileTheOthersStayGood) {
  struct Case {
    const char* what;
    std::string sql;
  };
  // Each statement spoils one of the three rows of the gold. The indexes 5 and -1 lie just outside
  // the valid range of 0 to 4.
  const std::vector<Case> cases = {
      {"value edited", "UPDATE prefs SET value = 99999 WHERE key = 'DB_USER_GOLD'"},
      {"tag deleted", "DELETE FROM prefs WHERE key = 'DB_USER_GOLD_encryption_check'"},
      {"tag in capitals", "UPDATE prefs SET value = upper(value) WHERE key = 'DB_USER_GOLD_encryption_check'"},
      {"salt index out of range", "UPDATE prefs SET value = 5 WHERE key = 'DB_USER_GOLD_used_key'"},
      {"salt index negative", "UPDATE prefs SET value = -1 WHERE key = 'DB_USER_GOLD_used_key'"},
      {"value stored as text", "UPDATE prefs SET type = 'string', value = '700' WHERE key = 'DB_USER_GOLD'"},
      {"tag copied from another key",
       "UPDATE prefs SET value = (SELECT value FROM prefs WHERE key = 'DB_USER_TICKET_encryption_check') "
       "WHERE key = 'DB_USER_GOLD_encryption_check'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Writing all three values again repairs what the previous case spoilt, so each case starts
    // from rows that check.
    ASSERT_TRUE(P::USER_GOLD(700));
    ASSERT_TRUE(P::USER_LEVEL(12));
    ASSERT_TRUE(P::USER_TICKET(3));
    ASSERT_EQ(P::USER_GOLD(), 700);
    Exec(c.sql);
    EXPECT_EQ(P::USER_GOLD(), 0);
    // Passing -5 shows that the answer is the caller's default and not a zero taken from the row.
    EXPECT_EQ(P::EncyptGetInt("DB_USER_GOLD", -5), -5);
    EXPECT_EQ(P::USER_LEVEL(), 12);
    EXPECT_EQ(P::USER_TICKET(), 3);
    EXPECT_TRUE(HasRow("DB_USER_GOLD"));
  }
  // A wrong salt index that is in range fails too: the tag was made with another salt.
  ASSERT_TRUE(P::USER_GOLD(700));
  // Adding one modulo 5 always gives a different index that is still in range: 2 becomes 3, and 4
  // wraps to 0.
  const int salt = std::stoi(RowValue("DB_USER_GOLD_used_key"));
  Exec("UPDATE prefs SET value = " + std::to_string((salt + 1) % 5) + " WHERE key = 'DB_USER_GOLD_used_key'");
  EXPECT_EQ(P::USER_GOLD(), 0);
  // The next write stores a fresh value and tag.
  ASSERT_TRUE(P::USER_GOLD(40));
  EXPECT_EQ(P::USER_GOLD(), 40);
}

TEST_F(PrefsManagerTest, OlderReleaseLevelIsMigratedAndItsGoldReadUntilTheFirstChange) {
  PutRow("levelReached", "int", "12");
  PutRow("gold", "int", "500");
  EXPECT_TRUE(P::IS_OLD_USER() == false);  // no new level key yet
  // This read does the migration: it writes 12 with a tag under DB_USER_LEVEL, and that new key is
  // what turns IS_OLD_USER true. The check above therefore has to come before it.
  EXPECT_EQ(P::USER_LEVEL(), 12);
  EXPECT_EQ(RowValue("DB_USER_LEVEL"), "12");
  EXPECT_TRUE(P::CheckStoredValue("DB_USER_LEVEL", eng::SettingsStore::ValueType::Int));
  EXPECT_TRUE(P::IS_OLD_USER());

  // Unlike the level, reading the gold writes nothing; it falls back to the old row until the
  // first write creates DB_USER_GOLD.
  EXPECT_EQ(P::USER_GOLD(), 500);
  EXPECT_FALSE(HasRow("DB_USER_GOLD"));
  ASSERT_TRUE(P::USER_GOLD(650));
  EXPECT_EQ(RowValue("DB_USER_GOLD"), "650");
  // Changing the old row now proves that it is no longer consulted once the new key exists.
  Exec("UPDATE prefs SET value = 9999 WHERE key = 'gold'");
  EXPECT_EQ(P::USER_GOLD(), 650);
  EXPECT_EQ(P::USER_LEVEL(), 12);
}

// Older releases sometimes stored their numbers as text; those carry over as the numbers.
TEST_F(PrefsManagerTest, OlderReleaseNumbersWrittenAsTextAreMigrated) {
  struct Case {
    const char* type;
    const char* sqlValue;
    int level;
  };
  // The text '12' counts as a number whether its row is typed int or string, and surrounding
  // spaces are ignored. Text with anything else in it, and a float row, give the default level 1.
  const Case cases[] = {
      {"int", "'12'", 12},       {"string", "'12'", 12},   {"string", "' 7 '", 7}, {"int", "12", 12},
      {"string", "'twelve'", 1}, {"string", "'12abc'", 1}, {"float", "12.5", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.sqlValue);
    // Reading the level leaves a migrated DB_USER_LEVEL behind, which would hide the next case's
    // old row.
    Exec("DELETE FROM prefs");
    PutRow("levelReached", c.type, c.sqlValue);
    PutRow("gold", c.type, c.sqlValue);
    EXPECT_EQ(P::USER_LEVEL(), c.level);
    // Level 1 in the table marks a row that could not be used, and the gold then reads as its own
    // default of 0. Otherwise both read the same number, such as 12.
    EXPECT_EQ(P::USER_GOLD(), c.level == 1 ? 0 : c.level);
  }
}

// Setting the gold to 0 while only the older release's gold exists must still be saved, or
// the spent gold would come back.
TEST_F(PrefsManagerTest, SpendingAllOfTheOlderReleasesGoldIsSaved) {
  PutRow("gold", "int", "500");
  ASSERT_EQ(P::USER_GOLD(), 500);
  ASSERT_TRUE(P::USER_GOLD(0));
  EXPECT_EQ(P::USER_GOLD(), 0);
  EXPECT_TRUE(HasRow("DB_USER_GOLD"));
}

TEST_F(PrefsManagerTest, OlderReleaseScoresAndBowsAreReadWhileNoNewKeyExists) {
  PutRow("Lv 2", "int", "340");
  // The old bow row holds text and not a number, yet the bow counts as owned.
  PutRow("HaveBow3", "string", "'yes'");
  EXPECT_EQ(P::GetLevelScore(2), 340);
  EXPECT_TRUE(P::IsHaveBow(3));
  EXPECT_FALSE(P::IsHaveBow(4));
  // Selects the stage that USER_STAGE_BEST_SCORE both writes and reads, so the score of 100 lands
  // on stage 2 and hides the old 340.
  GameSettings::STAGE_NO(2);
  ASSERT_TRUE(P::USER_STAGE_BEST_SCORE(100));  // always written, even when lower
  EXPECT_EQ(P::GetLevelScore(2), 100);
  EXPECT_EQ(P::USER_STAGE_BEST_SCORE(), 100);
  // Presence alone counts for bows and bonus stages: no tag is checked.
  PutRow("DB_USER_BOW_5", "int", "0");
  PutRow("DB_USER_BONUS_STAGE_2", "int", "0");
  EXPECT_TRUE(P::IsHaveBow(5));
  EXPECT_TRUE(P::IsBonusStageCompleted(2));
  ASSERT_TRUE(P::SetHaveBow(6));
  ASSERT_TRUE(P::SetBonusStageComplete(3));
  // The bow is written with a valid tag even though IsHaveBow does not look at it.
  EXPECT_TRUE(P::CheckStoredValue("DB_USER_BOW_6", eng::SettingsStore::ValueType::Int));
  EXPECT_TRUE(P::IsBonusStageCompleted(3));
}

TEST_F(PrefsManagerTest, TotalLevelScoreSumsTheClearedStagesOnly) {
  // Level 4 means that stages 1 to 3 are cleared, so these are the stages that the total adds up.
  ASSERT_TRUE(P::USER_LEVEL(4));
  PutRow("Lv 1", "int", "100");
  GameSettings::STAGE_NO(2);
  ASSERT_TRUE(P::USER_STAGE_BEST_SCORE(250));
  GameSettings::STAGE_NO(3);
  ASSERT_TRUE(P::USER_STAGE_BEST_SCORE(2000000000));
  GameSettings::STAGE_NO(4);
  ASSERT_TRUE(P::USER_STAGE_BEST_SCORE(777));  // stage 4 is not cleared yet
  PutRow("Lv 2", "int", "2000000000");         // shadowed by the new key of stage 2
  EXPECT_EQ(P::GetTotalLevelScore(), 100 + 250 + 2000000000LL);
  PutRow("Lv 1", "int", "2147483647");  // untagged old scores can be anything
  // The sum is 4147483897, beyond the 32-bit limit of 2147483647, so the total has to be added up
  // in 64 bits.
  EXPECT_EQ(P::GetTotalLevelScore(), 2147483647LL + 250 + 2000000000LL);
}

TEST_F(PrefsManagerTest, StarsKeepTheBestAndTellTheFirstClear) {
  GameSettings::STAGE_NO(7);
  EXPECT_TRUE(P::trySaveLevelStar(2));  // first clear ever
  EXPECT_EQ(P::GetLevelStar(7), 2);
  // False does not mean that the save failed: the star rises from 2 to 3. The result tells only
  // whether this was the first clear.
  EXPECT_FALSE(P::trySaveLevelStar(3));
  EXPECT_EQ(P::GetLevelStar(7), 3);
  EXPECT_FALSE(P::trySaveLevelStar(2));  // keeps 3
  EXPECT_EQ(P::GetLevelStar(7), 3);

  // A stage cleared in the older release: reading gives it one star, and it is no first clear.
  PutRow("perfectLevel5", "int", "1");
  // The read itself stores the star under the new key, which the next line finds.
  EXPECT_EQ(P::GetLevelStar(5), 1);
  EXPECT_EQ(RowValue("DB_USER_LEVEL_STAR_5"), "1");
  GameSettings::STAGE_NO(5);
  EXPECT_FALSE(P::trySaveLevelStar(3));
  EXPECT_EQ(P::GetLevelStar(5), 3);

  // Saved before the star was ever read: still no first clear.
  PutRow("perfectLevel6", "int", "1");
  GameSettings::STAGE_NO(6);
  // No DB_USER_LEVEL_STAR_6 row exists yet, so the save has to consult perfectLevel6 itself to
  // answer false.
  EXPECT_FALSE(P::trySaveLevelStar(1));
  EXPECT_EQ(P::GetLevelStar(6), 1);
}

TEST_F(PrefsManagerTest, AllStarMasksMarkTheThreeStarStages) {
  struct Case {
    std::vector<std::pair<int, int>> stars;  // stage, stars
    std::uint64_t high, low;
  };
  // Stage n up to 64 sets bit n - 1 of low, and a later stage sets bit n - 65 of high. So stage 64
  // is bit 63 of low, stage 65 is bit 0 of high and stage 90 is bit 25 of high. Stages with one or
  // two stars leave their bit clear.
  const std::vector<Case> cases = {
      {{{1, 3}, {65, 3}, {2, 2}}, 1, 1},
      {{{64, 3}, {90, 3}, {66, 1}}, std::uint64_t{1} << 25, std::uint64_t{1} << 63},
      {{{3, 3}, {4, 3}, {70, 3}}, std::uint64_t{1} << 5, 0b1100},
  };
  for (const Case& c : cases) {
    (void)PrefsStore::Get().DeleteAll();
    for (auto [stage, n] : c.stars) {
      // trySaveLevelStar takes no stage argument, so the stage has to be selected before each
      // save.
      GameSettings::STAGE_NO(stage);
      (void)P::trySaveLevelStar(n);
    }
    std::uint64_t high = 0, low = 0;
    P::GetAllStar(high, low);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(low, c.low);
  }
  // Bits are OR-ed into what is passed in.
  std::uint64_t high = 0x100, low = 0x1;
  // The store still holds the last case, stages 3, 4 and 70. Their bits join the ones passed in:
  // 0x100 gains bit 5, and 0x1 gains bits 2 and 3.
  P::GetAllStar(high, low);
  EXPECT_EQ(high, 0x100u | (1u << 5));
  EXPECT_EQ(low, 0b1101u);
}

TEST_F(PrefsManagerTest, FirstLoginTodayOncePerLocalDay) {
  struct Step {
    eng::DateTime now;
    bool first;
  };
  // The day is compared for being different, not for being later. Going back to 9 March therefore
  // counts as a new day, and so does returning to 11 March. One second before midnight is still
  // the same day, and midnight itself is the next.
  const std::vector<Step> steps = {
      {At(2024, 3, 10, 12, 0), true}, {At(2024, 3, 10, 23, 59, 59), false}, {At(2024, 3, 11, 0, 0), true},
      {At(2024, 3, 11, 8, 0), false}, {At(2024, 3, 9, 8, 0), true},  // clock set back
      {At(2024, 3, 9, 9, 0), false},  {At(2024, 3, 11, 9, 0), true},
  };
  for (const Step& s : steps) {
    m_clock.Set(s.now);
    EXPECT_EQ(P::IsFirstLoginToday(), s.first) << s.now.FormatGeneral();
  }
  EXPECT_EQ(RowValue("CLIENT_LAST_LOGIN_DAY"), "2024-03-11");
}

TEST_F(PrefsManagerTest, PlainSwitchesStoreWhatTheirReadersExpect) {
  P::MUTE_BGM(true);
  P::MUTE_SOUND(false);
  P::ADMIN_IS_TRAJECTORY_ON(true);
  P::IS_ADMIN_LOG(true);
  P::CONFIRM_REVIEW(false);  // any value marks the prompt as shown
  P::USER_EQUIP_BOW(2);
  // The row keys do not follow the accessor names: MUTE_BGM is kept under muteBGM and
  // USER_EQUIP_BOW under selectedBow. Renaming a key would make existing saves lose that setting.
  EXPECT_EQ(RowValue("muteBGM"), "1");
  EXPECT_EQ(RowValue("muteSound"), "0");
  EXPECT_EQ(RowValue("ADMIN_IS_TRAJECTORY_ON"), "1");
  EXPECT_EQ(RowValue("CLIENT_ADMIN_LOG"), "1");
  EXPECT_EQ(RowValue("IsReviewConfirmed"), "1");
  EXPECT_EQ(RowValue("selectedBow"), "2");
  EXPECT_TRUE(P::CONFIRM_REVIEW());
  // Stored values other than 1 read differently for the "= 1" and the "not 0" switches.
  PutRow("muteBGM", "int", "2");
  PutRow("ADMIN_IS_TRAJECTORY_ON", "int", "2");
  EXPECT_FALSE(P::MUTE_BGM());
  EXPECT_TRUE(P::ADMIN_IS_TRAJECTORY_ON());
}

TEST_F(PrefsManagerTest, AdminClearsRemoveWhatTheySay) {
  // Bow 1 is left out because it counts as owned without a row, and it must still be owned after
  // the clear.
  for (int n = 2; n <= 15; ++n) ASSERT_TRUE(P::SetHaveBow(n));
  // An old-release row alone is enough to own a bow, so the clear has to remove this one too, or
  // bow 4 would come back.
  PutRow("HaveBow4", "int", "1");
  for (int n = 1; n <= 18; ++n) ASSERT_TRUE(P::SetBonusStageComplete(n));
  ASSERT_TRUE(P::USER_GOLD(300));

  P::AdminBowClear();
  EXPECT_TRUE(P::IsHaveBow(1));
  for (int n = 2; n <= 15; ++n) EXPECT_FALSE(P::IsHaveBow(n)) << n;
  EXPECT_FALSE(HasRow("DB_USER_BOW_2_encryption_check"));
  EXPECT_TRUE(P::IsBonusStageCompleted(18));

  P::AdminBonusStageClear();
  for (int n = 1; n <= 18; ++n) EXPECT_FALSE(P::IsBonusStageCompleted(n)) << n;
  EXPECT_FALSE(HasRow("DB_USER_BONUS_STAGE_18_used_key"));
  // The gold was written before both clears and still reads 300, so neither of them touches values
  // outside its own group.
  EXPECT_EQ(P::USER_GOLD(), 300);

  P::MUTE_BGM(true);
  // This clear empties the entire store, including the plain sound setting and the gold, and not
  // just the level rows.
  P::AdminLevelClear();
  EXPECT_TRUE(PrefsStore::Get().Entries().empty());
  EXPECT_EQ(P::USER_GOLD(), 0);
  EXPECT_FALSE(P::MUTE_BGM());
}

TEST_F(PrefsManagerTest, TheSecretComesFromTheConfigurationAndABadOneIsNotUsed) {
  ASSERT_TRUE(P::USER_GOLD(500));
  const std::string shipped = P::PRIVATE_KEY();
  const std::filesystem::path file = m_temp.path() / "deploy.json";
  // Writes the configuration file, points the "config" launch option at it and reloads. The file
  // must be complete before the reload, and the unnamed stream closes it in time. The fixture's
  // destructor clears the option and reloads again.
  auto deploy = [&](const std::string& text) {
    std::ofstream(file) << text;
    eng::Launch::Set("config", file.string());
    Config::Reload();
  };
  // The key contains spaces and the salt list has a single entry. Neither is taken over: the
  // shipped key and the fifth salt stay in force, so the gold saved earlier still checks.
  deploy(R"({"store": {"private_key": "has spaces in it!", "salts": ["W0dBHASd"]}})");
  EXPECT_EQ(P::PRIVATE_KEY(), shipped);
  EXPECT_EQ(P::m_keys()[4], "Q3HCsR9iaLk");
  EXPECT_EQ(P::USER_GOLD(), 500);

  // Another valid secret is honoured, so every tag made with the shipped one fails.
  deploy(R"({"store": {"private_key": "ZZZZyyyyXXXXwwww"}})");
  EXPECT_EQ(P::PRIVATE_KEY(), "ZZZZyyyyXXXXwwww");
  // The row with 500 is still there but reads as the default. The write that follows tags its
  // value with the new key, and reading works again.
  EXPECT_EQ(P::USER_GOLD(), 0);
  ASSERT_TRUE(P::USER_GOLD(20));
  EXPECT_EQ(P::USER_GOLD(), 20);
}

TEST(PrefsKeyTest, ProtectedKeysAreTheTaggedOnes) {
  for (const char* key :
       {"DB_USER_GOLD", "DB_USER_LEVEL", "DB_INSTALL_APK_VERSION", "DB_USER_TICKET", "DB_USER_TICKET_LAST_TIME",
        "DB_USER_BOW_3", "DB_USER_STAGE_SCORE_90", "DB_USER_LEVEL_STAR_1", "DB_USER_BONUS_STAGE_18"})
    EXPECT_TRUE(PrefsManager::IsProtectedKey(key)) << key;
  // A numbered key needs digits after its prefix, so "DB_USER_BOW_" and "DB_USER_BOW_x" do not
  // qualify. The tag and salt rows are not protected keys themselves.
  for (const char* key : {"gold", "muteBGM", "DB_USER_BOW_", "DB_USER_BOW_x", "DB_USER_GOLD_used_key",
                          "DB_USER_GOLD_encryption_check", "selectedBow"})
    EXPECT_FALSE(PrefsManager::IsProtectedKey(key)) << key;
}

}  // namespace
}  // namespace tav
