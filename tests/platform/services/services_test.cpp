/*
 * Tests the process-wide registry that hands out service providers: what it offers unconfigured,
 * how its defaults follow the data folder, and how installed or configured providers replace them.
 * Because the registry and the data folder are global state, the fixture resets both around every
 * test. Answers that come back through callbacks need a drain of the engine's main-loop queue
 * before they can be checked.
 */
#include "platform/services/services.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/core/engine.h"
#include "platform/core/resources.h"
#include "platform/services/scripted_services.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

class ServicesTest : public testing::Test {
 protected:
  // The old folder is saved before it is replaced, and the reset drops providers left from earlier
  // use so that none keeps working in another folder.
  ServicesTest() : m_previousData(eng::Paths::DataDir()) {
    eng::Services::Reset();
    eng::Paths::SetDataDir(m_dir.path());
  }
  // This body runs before the members are destroyed, so the providers are released while the
  // engine and the temporary folder still exist.
  ~ServicesTest() override {
    eng::Services::Reset();
    eng::Paths::SetDataDir(m_previousData);
  }
  fs::path m_previousData;
  tav::test::TempDir m_dir;
  eng::Engine m_engine;
};

TEST_F(ServicesTest, DefaultsWithoutConfigurationRunNothingOutside) {
  // An empty app id leaves adverts off, so Initialize reports false.
  EXPECT_FALSE(eng::Services::ads().Initialize(""));
  EXPECT_FALSE(eng::Services::video().IsReady("video"));

  std::optional<eng::DependencyStatus> status;
  eng::Services::cloud().CheckDependencies([&](eng::DependencyStatus s) { status = s; });
  bool settingsArrived = false;
  eng::Services::remoteSettings().SubscribeUpdated([&] { settingsArrived = true; });
  m_engine.mainQueue().Drain();
  EXPECT_EQ(status, eng::DependencyStatus::Available) << "analytics needs no storage address";
  EXPECT_FALSE(settingsArrived);

  // Local leaderboards and analytics live in the data folder; the identity set through the
  // cloud client reaches the analytics lines.
  EXPECT_TRUE(eng::Services::gameServices().IsAvailable());
  EXPECT_TRUE(fs::exists(m_dir.path() / "leaderboards.db"));
  // Set before the event is logged, because the identity must already be known when the line is
  // written.
  eng::Services::cloud().SetUserId("device-7");
  eng::Services::analytics().LogEvent("Review", {{"Star", 4}});
  // Read without a drain: the line has to be in the file once LogEvent returns. A missing file
  // becomes an empty text and fails the search below.
  const auto text = eng::ReadFile(m_dir.path() / "analytics.jsonl").value_or("");
  EXPECT_NE(text.find("\"userId\":\"device-7\""), std::string::npos) << text;
}

TEST_F(ServicesTest, DefaultsFollowTheDataFolderButInstalledProvidersStay) {
  // Puts the default provider to use in the first folder, so the next event shows that a later
  // folder change is picked up.
  eng::Services::analytics().LogEvent("A", {});
  tav::test::TempDir other;
  eng::Paths::SetDataDir(other.path());
  eng::Services::analytics().LogEvent("B", {});
  EXPECT_TRUE(fs::exists(other.path() / "analytics.jsonl"));

  auto recording = std::make_unique<eng::RecordingAnalytics>();
  // Install takes ownership, so this plain pointer is kept for inspection. It stays valid only
  // while the provider remains installed, which is just what the following folder change must not
  // disturb.
  auto* raw = recording.get();
  eng::Services::Install(std::move(recording));
  eng::Paths::SetDataDir(m_dir.path());
  eng::Services::analytics().LogEvent("C", {{"Level", 3}});
  ASSERT_EQ(raw->events.size(), 1u);
  EXPECT_EQ(raw->events[0].values, (std::vector<eng::AnalyticsParam>{{"Level", 3}}));
}

TEST_F(ServicesTest, InstallDefaultsBuildsConfiguredProviders) {
  ASSERT_TRUE(eng::WriteFileAtomic(m_dir.path() / "remote.json", R"({"Ads_Full": 2})"));
  eng::ServiceSettings settings;
  settings.remoteSettings.location = (m_dir.path() / "remote.json").string();
  // The temporary folder doubles as cloud storage through a file address, so the dependency check
  // needs no network.
  settings.cloud.baseAddress = "file://" + m_dir.path().string();
  settings.ads.appId = "house";
  settings.ads.folder = m_dir.path();
  eng::Services::InstallDefaults(settings);

  EXPECT_TRUE(eng::Services::ads().Initialize("house"));
  std::optional<eng::DependencyStatus> status;
  eng::Services::cloud().CheckDependencies([&](eng::DependencyStatus s) { status = s; });
  // Gives the background read at least one second, 500 rounds of 2 ms, and stops as soon as the
  // values are there.
  for (int i = 0; i < 500 && !eng::Services::remoteSettings().HasValues(); ++i) {
    m_engine.mainQueue().Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(status, eng::DependencyStatus::Available);
  // The default 1 differs from the 2 in the file, so the result shows where the value came from.
  EXPECT_EQ(eng::Services::remoteSettings().GetInt("Ads_Full", 1), 2);
}

}  // namespace
