// The game's remote-settings provider against the real service: a changed document arrives on
// the next ask, an unchanged one comes back without a body and is not applied again, and asks
// keep to the refresh interval unless the last one failed.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/engine.h"
#include "platform/services/service_providers.h"
#include "service_fixture.h"

namespace tsv::test {
namespace {

using namespace std::chrono_literals;

// Starts a service that reads its settings from a file and builds the game's providers against it.
// A test has to call Pump to let results arrive, since nothing else here drains the engine's main
// queue.
class RemoteSettingsRefreshTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    m_file = m_pictures / "settings.json";
    Write(R"({"Version": 10608, "MyAds_Top": 1})");
    // Starts the service a second time, now on m_file, which must already hold a valid document.
    Start([&](ServiceConfig& c) {
      c.remoteSettingsFile = m_file;
      c.remoteSettings = LoadRemoteSettingsFile(m_file);
    });
  }
  void TearDown() override {
    // The providers go before the link they share, and the link before the service it talks to.
    m_providers.clear();
    m_link.reset();
    ServiceTest::TearDown();
  }

  void Write(const std::string& text) { std::ofstream(m_file, std::ios::trunc) << text; }

  // A provider as the game makes it, counting the notifications it raises.
  eng::ServiceRemoteSettings& Provider(std::chrono::seconds interval, int* updates) {
    // Made once with the port of that moment and shared by later providers. One created after
    // StopService therefore asks an address where nobody answers.
    if (!m_link) {
      eng::ServiceLinkSettings s;
      s.address = "http://127.0.0.1:" + std::to_string(m_port);
      s.outbox = m_pictures / "outbox.db";
      s.deviceId = "device-refresh-test";
      s.playerName = "Robin";
      s.connectTimeout = 500ms;
      m_link = std::make_shared<eng::ServiceLink>(s);
    }
    // Held by pointer, so the returned reference stays valid when the vector grows.
    m_providers.push_back(std::make_unique<eng::ServiceRemoteSettings>(m_link, interval));
    m_providers.back()->SubscribeUpdated([updates] { ++*updates; });
    return *m_providers.back();
  }

  // Runs queued work until the condition holds, or gives up with false after 10 seconds. The
  // condition is tested first, so one that is already true returns without draining anything.
  bool Pump(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      m_engine.mainQueue().Drain();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  std::filesystem::path m_file;
  // Members are destroyed in reverse order, so the engine outlives the link and the providers.
  eng::Engine m_engine;
  std::shared_ptr<eng::ServiceLink> m_link;
  std::vector<std::unique_ptr<eng::ServiceRemoteSettings>> m_providers;
};

TEST_P(RemoteSettingsRefreshTest, AChangeArrivesOnTheNextAskAndAnUnchangedDocumentIsNotAppliedAgain) {
  int updates = 0;
  // An interval of zero lets every Refresh ask. The first ask needs no Refresh call, as the wait
  // below shows.
  eng::ServiceRemoteSettings& settings = Provider(0s, &updates);
  ASSERT_TRUE(Pump([&] { return updates == 1; }));
  EXPECT_EQ(settings.GetInt("Version", 0), 10608);

  settings.Refresh();
  // Without this check the next wait could succeed at once because no ask had begun.
  ASSERT_TRUE(settings.Fetching());
  ASSERT_TRUE(Pump([&] { return !settings.Fetching(); }));
  EXPECT_EQ(settings.LastStatus(), 304) << "the service knew the version held";
  EXPECT_EQ(updates, 1);

  Write(R"({"Version": 10609, "MyAds_Top": 1, "MyAds_Exit": 9})");
  settings.Refresh();
  ASSERT_TRUE(Pump([&] { return updates == 2; }));
  EXPECT_EQ(settings.GetInt("Version", 0), 10609);
  EXPECT_EQ(settings.GetInt("MyAds_Exit", 0), 9);
}

TEST_P(RemoteSettingsRefreshTest, AsksKeepToTheIntervalUnlessTheLastOneFailed) {
  int updates = 0;
  eng::ServiceRemoteSettings& settings = Provider(10min, &updates);
  ASSERT_TRUE(Pump([&] { return updates == 1; }));
  // The document does change, so only the interval can be the reason for not asking.
  Write(R"({"Version": 10700})");
  settings.Refresh();
  EXPECT_FALSE(settings.Fetching()) << "asked a moment ago";

  StopService();
  int offlineUpdates = 0;
  // A new provider has no earlier answer, so its first ask fails with status 0, meaning no HTTP
  // reply.
  eng::ServiceRemoteSettings& offline = Provider(10min, &offlineUpdates);
  ASSERT_TRUE(Pump([&] { return !offline.Fetching(); }));
  EXPECT_EQ(offline.LastStatus(), 0);
  EXPECT_FALSE(offline.HasValues());
  // The same 10 minutes apply here, but a failed ask does not start the wait.
  offline.Refresh();
  EXPECT_TRUE(offline.Fetching()) << "a failed ask is repeated at the next chance";
  ASSERT_TRUE(Pump([&] { return !offline.Fetching(); }));
  EXPECT_EQ(offlineUpdates, 0);
}

INSTANTIATE_TEST_SUITE_P(OneStore, RemoteSettingsRefreshTest, ::testing::Values(std::string("sqlite")));

}  // namespace
}  // namespace tsv::test
