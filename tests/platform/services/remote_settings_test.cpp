#include "platform/services/file_remote_settings.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/resources.h"
#include "platform/services/scripted_services.h"
#include "service_test_support.h"
#include "support/harness.h"

namespace {

// Settings objects are locals of the test bodies, so they are destroyed before the engine whose
// queue they post to, and before the folder they read from.
class RemoteSettingsTest : public testing::Test {
 protected:
  std::string Write(std::string_view text) {
    auto file = m_dir.path() / "remote.json";
    EXPECT_TRUE(eng::WriteFileAtomic(file, text));
    return file.string();
  }
  // Sets the location alone; every other field, including the refresh interval, keeps its default
  // unless a test changes it.
  eng::RemoteSettingsSource Source(std::string location) {
    eng::RemoteSettingsSource s;
    s.location = std::move(location);
    return s;
  }

  tav::test::TempDir m_dir;
  eng::Engine m_engine;
};

TEST_F(RemoteSettingsTest, ValuesFromAFileArriveWithTheNotification) {
  const std::string file = Write(R"({"Version": 10609, "MyAds_Top": 134, "Ads_Full": 2, "Note": "x", "F": 1.5})");
  for (const std::string& location : {file, "file://" + file}) {
    eng::FileRemoteSettings settings(Source(location));
    int updates = 0;
    // Subscribing after construction misses nothing even if the read has already finished, because
    // the notification waits in the queue until this thread drains it.
    settings.SubscribeUpdated([&] { ++updates; });
    ASSERT_TRUE(tav::test::PumpUntil(m_engine, [&] { return updates > 0; })) << location;
    EXPECT_EQ(updates, 1);
    EXPECT_TRUE(settings.HasValues());
    EXPECT_EQ(settings.GetInt("Version", 0), 10609);
    EXPECT_EQ(settings.GetInt("MyAds_Top", 0), 134);
    EXPECT_EQ(settings.GetInt("MyAds_Exit", -7), -7);  // absent: the default
    EXPECT_EQ(settings.GetInt("Note", -1), -1);        // not an integer: left out
    EXPECT_EQ(settings.GetInt("F", -1), -1);
  }
}

TEST_F(RemoteSettingsTest, NothingConfiguredOrABadDocumentNeverArrives) {
  // The brackets balance, so nesting 20000 levels deep is what this document tests: a parser that
  // recursed once per level without a limit could exhaust the stack.
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  const std::string documents[] = {"",
                                   "not json",
                                   "[1, 2]",
                                   R"({"Version": 1, "Version": 2})",
                                   R"({"Version": 1e999})",
                                   R"({"Version": )" + deep + "}"};
  // The empty location takes index 0, so the loop below names its files bad1.json to bad6.json
  // from the growing size.
  std::vector<eng::RemoteSettingsSource> sources = {Source("")};
  for (const std::string& d : documents) {
    auto path = m_dir.path() / ("bad" + std::to_string(sources.size()) + ".json");
    ASSERT_TRUE(eng::WriteFileAtomic(path, d));
    sources.push_back(Source(path.string()));
  }
  sources.push_back(Source((m_dir.path() / "missing.json").string()));
  // Read under the size cap as they go: a device that never ends, and a folder.
  sources.push_back(Source("/dev/zero"));
  sources.push_back(Source(m_dir.path().string()));
  for (const auto& source : sources) {
    // Declared outside the inner scope because the drain below could run a posted notification
    // after the settings object is gone.
    bool called = false;
    {
      eng::FileRemoteSettings settings(source);
      settings.SubscribeUpdated([&] { called = true; });
    }  // joins the reader: whatever it would have posted is in the queue now
    m_engine.mainQueue().Drain();
    EXPECT_FALSE(called) << source.location;
  }
  // Index 3 is the file holding "[1, 2]": valid JSON, but an array where an object with named
  // values is needed.
  eng::FileRemoteSettings late(Source(sources[3].location));
  m_engine.mainQueue().Drain();
  EXPECT_FALSE(late.HasValues());
}

TEST_F(RemoteSettingsTest, ARefreshReadsAgainAndOnlyAChangePublishes) {
  const std::string file = Write(R"({"Version": 10608})");
  eng::RemoteSettingsSource every = Source(file);
  // A zero interval lets Refresh start a read at once, however recent the last one was.
  every.refreshInterval = std::chrono::seconds(0);
  eng::FileRemoteSettings settings(every);
  int updates = 0;
  settings.SubscribeUpdated([&] { ++updates; });
  ASSERT_TRUE(tav::test::PumpUntil(m_engine, [&] { return updates == 1; }));

  settings.Refresh();
  // Proves that a read really began; otherwise the wait below would end at once and the unchanged
  // count would show nothing.
  ASSERT_TRUE(settings.Reading());
  ASSERT_TRUE(tav::test::PumpUntil(m_engine, [&] { return !settings.Reading(); }));
  EXPECT_EQ(updates, 1) << "the same values again are no news";

  Write(R"({"Version": 10609})");
  settings.Refresh();
  ASSERT_TRUE(tav::test::PumpUntil(m_engine, [&] { return updates == 2; }));
  EXPECT_EQ(settings.GetInt("Version", 0), 10609);

  // Same file with the default interval: the first read has just ended, so Refresh must decline to
  // start another.
  eng::FileRemoteSettings patient(Source(file));  // the shipped interval: minutes
  ASSERT_TRUE(tav::test::PumpUntil(m_engine, [&] { return patient.HasValues(); }));
  patient.Refresh();
  EXPECT_FALSE(patient.Reading()) << "read a moment ago";
}

TEST_F(RemoteSettingsTest, LateSubscribersHearOfValuesThatAlreadyArrived) {
  eng::ScriptedRemoteSettings settings;
  settings.Deliver({{"MyAds_Exit", 9}});
  int early = 0, late = 0, gone = 0;
  settings.SubscribeUpdated([&] { ++late; });
  const eng::EventToken token = settings.SubscribeUpdated([&] { ++gone; });
  // Removes the subscription while its catch-up notification is still waiting, so the drain must
  // skip it and gone stays 0.
  settings.Unsubscribe(token);
  EXPECT_EQ(late, 0);  // not inside the subscription
  m_engine.mainQueue().Drain();
  EXPECT_EQ(late, 1);
  EXPECT_EQ(gone, 0);
  settings.SubscribeUpdated([&] { ++early; });
  m_engine.mainQueue().Drain();
  // No drain follows, so Deliver notifies inside the call: late goes from 1 to 2, and early from
  // its catch-up 1 to 2.
  settings.Deliver({{"MyAds_Exit", 0}});
  EXPECT_EQ(late, 2);
  EXPECT_EQ(early, 2);
  // A delivered 0 is a value like any other and must not be mistaken for an absent key, which
  // would give 5.
  EXPECT_EQ(settings.GetInt("MyAds_Exit", 5), 0);
}

TEST_F(RemoteSettingsTest, ValuesOverHttp) {
  // Declared before the settings object, so the server still runs while that object is destroyed.
  tav::test::LoopbackHttpServer server;
  server.Route("/remote.json", {200, R"({"Version_Minimum": 10608})"});
  eng::FileRemoteSettings settings(Source(server.base() + "remote.json"));
  ASSERT_TRUE(tav::test::PumpUntil(m_engine, [&] { return settings.HasValues(); }));
  EXPECT_EQ(settings.GetInt("Version_Minimum", 0), 10608);
}

}  // namespace
