#include "platform/services/scripted_services.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/core/engine.h"
#include "platform/core/resources.h"
#include "support/harness.h"

namespace {

// The scripted answers must come the way real ones do: after the call, from the main-loop queue.
class ScriptedServicesTest : public testing::Test {
 protected:
  void Drain() { m_engine.mainQueue().Drain(); }
  eng::Engine m_engine;
};

TEST_F(ScriptedServicesTest, AdvertsAnswerLaterOrWhenDriven) {
  eng::ScriptedAdNetwork network;
  // A pending load is recorded but gets no answer from a drain; it waits for FinishLoad, which is
  // why only the full-page advert is heard first.
  network.bannerLoad = eng::ScriptedLoad::Pending;
  auto band = network.CreateBanner("band-unit", eng::BannerSize::AdaptiveFullWidth, eng::BannerPosition::Bottom);
  network.fullPageLoad = eng::ScriptedLoad::Loaded;
  auto full = network.CreateFullPage("full-unit");
  std::vector<std::string> heard;
  band->loaded.Subscribe([&] { heard.push_back("band loaded"); });
  full->loaded.Subscribe([&] { heard.push_back("full loaded"); });
  full->opening.Subscribe([&] { heard.push_back("opening"); });
  full->closed.Subscribe([&] { heard.push_back("closed"); });

  band->Load();
  full->Load();
  EXPECT_TRUE(heard.empty());
  Drain();
  EXPECT_EQ(heard, (std::vector<std::string>{"full loaded"}));
  // The record belongs to the network, not to the banner, so the pointer remains usable after band
  // is reset below.
  auto* record = network.banner(eng::BannerPosition::Bottom);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->unitId, "band-unit");
  EXPECT_EQ(record->loadRequests, 1);
  eng::ScriptedAdNetwork::FinishLoad(*record);
  full->Show();
  // Drained before Close so that "opening" is heard ahead of "closed"; the closing itself is heard
  // without another drain.
  Drain();
  eng::ScriptedAdNetwork::Close(*network.lastFullPage());
  EXPECT_EQ(heard, (std::vector<std::string>{"full loaded", "band loaded", "opening", "closed"}));
  EXPECT_FALSE(full->IsLoaded());  // shown once

  band.reset();
  EXPECT_EQ(record->view, nullptr);
  eng::ScriptedAdNetwork::FinishLoad(*record);  // a destroyed view hears nothing, and nothing breaks
}

TEST_F(ScriptedServicesTest, GameServicesScriptPagesAndReports) {
  eng::ScriptedGameServices gs;
  gs.pages.push_back(eng::ScriptedGameServices::Page({{1, "Ann", "", 4730337}}, eng::PlayerEntry{3, 10, "Level"}));
  // Report answers are used up in order and success is the fallback: the report of 5 gets "quota",
  // the report of 6 finds the list empty and gets "ok".
  gs.reportAnswers.push_back({false, "quota"});
  // Optional, so that "not answered yet" can be told apart from a refused sign-in.
  std::optional<bool> signedIn;
  gs.SignIn([&](bool ok, const std::string&) { signedIn = ok; });
  auto board = gs.CreateLeaderboard("Level", 25, eng::UserScope::Global, eng::TimeScope::AllTime);
  std::vector<eng::ScorePage> pages;
  board->LoadTop([&](const eng::ScorePage& p) { pages.push_back(p); });
  // Asked for before the first page has arrived; both loads are queued and answered in the order
  // they were made.
  board->LoadNext([&](const eng::ScorePage& p) { pages.push_back(p); });
  std::vector<std::string> reports;
  gs.ReportScore("Level", 5, [&](bool ok, const std::string& e) { reports.push_back(ok ? "ok" : e); });
  gs.ReportScore("Level", 6, [&](bool ok, const std::string& e) { reports.push_back(ok ? "ok" : e); });
  EXPECT_FALSE(signedIn.has_value());
  Drain();

  EXPECT_EQ(signedIn, true);
  EXPECT_TRUE(gs.localPlayer()->signedIn);
  ASSERT_EQ(pages.size(), 1u);  // the second load waits: no page scripted for it
  EXPECT_EQ(pages[0].entries->at(0).value, 4730337);
  EXPECT_EQ(gs.pendingLoads(), 1u);
  // Answers the waiting load directly, without a drain. A missing page still reaches the callback,
  // but with no entries, which differs from a page whose list is empty.
  gs.DeliverPage(eng::ScriptedGameServices::MissingPage("offline"));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_FALSE(pages[1].entries.has_value());
  // Loads are logged in request order, including the one that had no page ready: index 0 is
  // LoadTop, index 1 is LoadNext.
  ASSERT_EQ(gs.loads.size(), 2u);
  EXPECT_TRUE(gs.loads[0].top);
  EXPECT_FALSE(gs.loads[1].top);
  EXPECT_EQ(gs.loads[1].pageSize, 25);
  EXPECT_EQ(reports, (std::vector<std::string>{"quota", "ok"}));

  // A refused board comes back as a null pointer from CreateLeaderboard itself, not as a later
  // failure, so callers must check the result.
  gs.refusedLeaderboards.insert("Special_11");
  EXPECT_EQ(gs.CreateLeaderboard("Special_11", 10, eng::UserScope::Global, eng::TimeScope::Week), nullptr);
}

TEST_F(ScriptedServicesTest, CloudDownloadsEndAsScripted) {
  tav::test::TempDir dir;
  eng::ScriptedCloudClient cloud;
  // Answers are keyed by the full storage path, folder included, and not by the local file name.
  cloud.answers["Ad_Top/AdTop_A.png"] = eng::ScriptedCloudClient::Answer::Succeed("A");
  cloud.answers["Ad_Top/AdTop_B.png"] = eng::ScriptedCloudClient::Answer::Fail(eng::StorageError::ObjectNotFound);
  cloud.answers["Ad_Top/AdTop_C.png"] = eng::ScriptedCloudClient::Answer::Pending();
  std::map<std::string, eng::DownloadResult> results;
  // The callback captures name by value because it runs during a drain, after this loop variable
  // is gone.
  for (std::string name : {"AdTop_A.png", "AdTop_B.png", "AdTop_C.png"})
    cloud.Download("Ad_Top/" + name, dir.path() / name, [&, name](auto& r) { results[name] = r; });
  Drain();
  EXPECT_EQ(results["AdTop_A.png"].outcome, eng::DownloadOutcome::Succeeded);
  EXPECT_EQ(eng::ReadFile(dir.path() / "AdTop_A.png"), "A");
  EXPECT_EQ(eng::StorageErrorText(results["AdTop_B.png"].error), "Object Not Found");
  // Uses contains because operator[] would insert an empty result and hide that no answer came.
  EXPECT_FALSE(results.contains("AdTop_C.png"));
  // Downloads are recorded in request order, so index 2 is AdTop_C.png, the one still pending.
  cloud.Cancel(cloud.downloads[2].id);
  Drain();
  EXPECT_EQ(results["AdTop_C.png"].outcome, eng::DownloadOutcome::Cancelled);
  EXPECT_EQ(results["AdTop_C.png"].error, eng::StorageError::Canceled);
}

}  // namespace
