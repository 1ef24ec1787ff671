/*
 * Checks what the program learns about its device: country and language from a locale name, the
 * environment variable that supplies that name, an id kept in a file, and the model and system
 * names. Tests that touch the environment or the disk use fixtures that undo their changes. The
 * system name is expected to start with Linux, so the suite is tied to that platform.
 */
#include "platform/device/device_info.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct LocaleCase {
  const char* name;
  std::optional<std::string> country;
  const char* language;
};

class LocaleNameTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleNameTest, GivesCountryAndLanguage) {
  const LocaleCase& c = GetParam();
  EXPECT_EQ(eng::CountryOfLocale(c.name), c.country) << c.name;
  EXPECT_EQ(eng::LanguageNameOfLocale(c.name), c.language) << c.name;
}

// A codeset after the dot and a modifier after @ are ignored, and either _ or - separates the
// parts. The country is a two-letter part, given in capitals, so Hant is passed over and 419 gives
// none. An unknown language does not hide the country: xx_YY still gives YY.
INSTANTIATE_TEST_SUITE_P(
    Names, LocaleNameTest,
    testing::Values(LocaleCase{"ko_KR.UTF-8", "KR", "Korean"}, LocaleCase{"en_US.UTF-8", "US", "English"},
                    LocaleCase{"ja_JP.eucJP", "JP", "Japanese"}, LocaleCase{"de_DE@euro", "DE", "German"},
                    LocaleCase{"sr_RS.UTF-8@latin", "RS", "Serbian"}, LocaleCase{"pt-BR", "BR", "Portuguese"},
                    LocaleCase{"zh-Hant-TW", "TW", "Chinese"}, LocaleCase{"fil_PH", "PH", "Filipino"},
                    LocaleCase{"es_419", std::nullopt, "Spanish"}, LocaleCase{"fr", std::nullopt, "French"},
                    LocaleCase{"en_us", "US", "English"}, LocaleCase{"C", std::nullopt, "Unknown"},
                    LocaleCase{"C.UTF-8", std::nullopt, "Unknown"}, LocaleCase{"POSIX", std::nullopt, "Unknown"},
                    LocaleCase{"", std::nullopt, "Unknown"}, LocaleCase{"xx_YY", "YY", "Unknown"},
                    LocaleCase{"1234", std::nullopt, "Unknown"}));

// Sets the locale variables for one test and puts the process's own values back.
class LocaleEnvironment : public testing::Test {
 protected:
  static constexpr const char* kVariables[] = {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANG"};

  // Each value is copied before unsetenv, since the pointer from getenv may not outlive the
  // change. With these variables unset, the machine's own locale cannot decide the results.
  void SetUp() override {
    for (const char* v : kVariables) {
      const char* value = std::getenv(v);
      m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(v);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      // Entries match kVariables by index. A variable that was unset is removed again, because
      // setting it to empty text would leave a different environment.
      if (m_saved[i]) {
        setenv(kVariables[i], m_saved[i]->c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
  }

 private:
  std::vector<std::optional<std::string>> m_saved;
};

TEST_F(LocaleEnvironment, FirstSetVariableWins) {
  EXPECT_EQ(eng::DefaultLocaleCountry(), std::nullopt);  // nothing set: the query fails
  EXPECT_EQ(eng::SystemLanguageName(), "Unknown");

  setenv("LANG", "ja_JP.UTF-8", 1);
  EXPECT_EQ(eng::DefaultLocaleCountry(), "JP");
  setenv("LC_MESSAGES", "ko_KR.UTF-8", 1);
  EXPECT_EQ(eng::DefaultLocaleCountry(), "KR");
  EXPECT_EQ(eng::SystemLanguageName(), "Korean");
  // LC_NUMERIC itself is unset, so the query falls back to LANG; LC_MESSAGES does not speak for
  // another category.
  EXPECT_EQ(eng::EnvironmentLocale("LC_NUMERIC"), "ja_JP.UTF-8");
  setenv("LC_ALL", "", 1);  // empty counts as unset
  EXPECT_EQ(eng::DefaultLocaleCountry(), "KR");
  // C counts as set, so it wins over LC_MESSAGES and, naming no country, gives none.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(eng::DefaultLocaleCountry(), std::nullopt);
}

class DeviceIdTest : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart; leftovers of an earlier process with the
    // same id are removed first.
    m_folder = fs::temp_directory_path() / ("tavrin-device-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }

  fs::path m_folder;
};

bool LooksLikeId(const std::string& id) {
  return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(DeviceIdTest, IsMadeOnceAndKept) {
  // The folder does not exist yet, so the call has to create it.
  const std::string first = eng::DeviceUniqueId(m_folder / "nested");
  EXPECT_TRUE(LooksLikeId(first)) << first;
  EXPECT_EQ(eng::DeviceUniqueId(m_folder / "nested"), first);
  // Only the id file remains: the temporary was linked or renamed, not left behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(m_folder / "nested")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"device_id"});

  // Another folder gives another id, so the id belongs to the stored file, not to the machine.
  const std::string other = eng::DeviceUniqueId(m_folder / "elsewhere");
  EXPECT_TRUE(LooksLikeId(other));
  EXPECT_NE(other, first);
}

TEST_F(DeviceIdTest, ReplacesAFileThatHoldsNoId) {
  fs::create_directories(m_folder);
  std::ofstream(m_folder / "device_id") << "not an id";
  const std::string id = eng::DeviceUniqueId(m_folder);
  EXPECT_TRUE(LooksLikeId(id)) << id;
  EXPECT_EQ(eng::DeviceUniqueId(m_folder), id);
}

TEST_F(DeviceIdTest, ReadsAnIdWrittenBefore) {
  fs::create_directories(m_folder);
  std::ofstream(m_folder / "device_id") << "0123456789abcdef0123456789abcdef\n";
  // The line break that ends the file is not part of the id.
  EXPECT_EQ(eng::DeviceUniqueId(m_folder), "0123456789abcdef0123456789abcdef");
}

TEST_F(DeviceIdTest, StillAnswersWhenTheFolderCannotBeWritten) {
  fs::create_directories(m_folder);
  std::ofstream(m_folder / "file") << "x";
  // A regular file in the folder's place blocks the write even for root, whom permission bits
  // would not stop.
  const std::string id = eng::DeviceUniqueId(m_folder / "file");  // a file, not a folder
  EXPECT_TRUE(LooksLikeId(id));
}

TEST(DeviceNamesTest, ComeFromTheSystem) {
  EXPECT_FALSE(eng::DeviceModel().empty());
  EXPECT_NE(eng::DeviceModel(), "Unknown");
  EXPECT_TRUE(eng::OperatingSystem().starts_with("Linux ")) << eng::OperatingSystem();
}

}  // namespace
