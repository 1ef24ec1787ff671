#pragma once
// A fresh data folder per test, no deployment configuration from the machine, and a local
// clock the test moves by hand.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/config.h"
#include "data/data_clock.h"
#include "data/prefs_store.h"
#include "platform/core/launch.h"
#include "platform/core/resources.h"
#include "platform/device/clock.h"
#include "platform/store/store_test_support.h"
#include "support/harness.h"

namespace tav::test {

// Sets an environment variable for the fixture's life.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_old) {
      setenv(m_name, m_old->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

[[nodiscard]] inline eng::DateTime At(int year, int month, int day, int hour, int minute, int second = 0) {
  return *eng::DateTime::FromParts(year, month, day, hour, minute, second);
}

class PlayerDataTest : public testing::Test {
 protected:
  PlayerDataTest() : m_oldDataDir(eng::Paths::DataDir()) {
    eng::Launch::Clear();
    eng::Paths::SetDataDir(m_temp.path());
    Config::Reload();
    // Creates the file, so hand edits can be made before the game's first access.
    EXPECT_TRUE(PrefsStore::Get().IsOpen());
  }
  ~PlayerDataTest() override {
    PrefsStore::Close();
    eng::Launch::Clear();
    eng::Paths::SetDataDir(m_oldDataDir);
    Config::Reload();
  }

  // A second connection to the same file, as a hand edit would make.
  [[nodiscard]] store_test::RawDb Raw() const { return store_test::RawDb(PrefsStore::File()); }
  [[nodiscard]] bool HasRow(const std::string& key) const {
    return !Raw().Text("SELECT key FROM prefs WHERE key = '" + key + "'").empty();
  }
  [[nodiscard]] std::string RowValue(const std::string& key) const {
    return Raw().Text("SELECT value FROM prefs WHERE key = '" + key + "'");
  }
  void Exec(const std::string& sql) const { Raw().Exec(sql); }
  void PutRow(const std::string& key, const std::string& type, const std::string& sqlValue) const {
    Exec("INSERT OR REPLACE INTO prefs(key, type, value) VALUES('" + key + "', '" + type + "', " + sqlValue + ")");
  }

  TempDir m_temp;
  // The deployment file of the machine running the tests must not change the key material.
  ScopedEnv m_configHome{"XDG_CONFIG_HOME", (m_temp.path() / "config").string()};
  eng::SettableLocalClock m_clock{At(2024, 3, 10, 12, 0)};
  ScopedDataClock m_useClock{m_clock};

 private:
  std::filesystem::path m_oldDataDir;
};

}  // namespace tav::test
