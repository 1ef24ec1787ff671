/*
 * Checks the advert scheduler, which adds points for game results and shows a full-page advert
 * once enough have gathered, taking turns between an advert network and a video service. Two
 * banners are handled apart from the points. Scripted services record what the scheduler asks of
 * them, and their answers arrive while Frames runs, so a test acts, steps frames and then looks.
 * Outcomes that affect start-up are scripted before Make, since the banners load there.
 * SetFirstAds(1) gives the network the next turn and SetFirstAds(2) the video.
 */
#include "promo/ad_manager.h"

#include <optional>

#include "platform/core/log.h"
#include "promo/analytics_helper.h"
#include "promo_fixture.h"

namespace tav {
namespace {

using eAdPoint = AdManager::eAdPoint;
using State = AdManager::eOverallLoadState;

class AdManagerTest : public test::PromoTest {
 protected:
  // Creates the scheduler and lets the banners' first loads arrive.
  AdManager& Make() {
    AdManager* ads = AdManager::instance();
    EXPECT_NE(ads, nullptr);
    Frames();
    return *ads;
  }
  // Lets the network's advance request answer.
  void LoadNetworkAd(AdManager& ads) {
    // Raises the stored counter to the load point if it is lower and leaves a higher one alone, so
    // the request is not held back for lack of points.
    Counter(std::max(Counter(), AdManager::AD_LOAD_POINT));
    ads.tryLoadNetworkOverall();
    Frames();
    ASSERT_EQ(ads.m_eOverallLoadSate, State::Loaded);
  }
  // Returns the codes in the order they were sent and skips other events. The first value of a
  // failure event must hold an int64_t, or std::get throws.
  [[nodiscard]] std::vector<int> FailCodes() const {
    std::vector<int> codes;
    for (auto& e : m_analytics->events)
      if (e.name == AnalyticsHelper::EVENT_ADVERTISE_FAIL)
        codes.push_back(static_cast<int>(std::get<int64_t>(e.values[0].value)));
    return codes;
  }
  int m_closed = 0;
  // The callback counts through this, so m_closed is declared first: members are built in order
  // and destroyed in reverse, which keeps the counter alive as long as the subscription.
  eng::EventSubscription m_closedSub{AdManager::ActionFullAdClosed,
                                     AdManager::ActionFullAdClosed.Subscribe([this] { ++m_closed; })};
};

TEST_F(AdManagerTest, StartUpMakesBothBannersHiddenUntilShown) {
  AdManager& ads = Make();
  // The exact list also proves that the network was initialised once, not once per banner.
  ASSERT_EQ(m_ads->initializedWith, std::vector<std::string>{"app-1"});
  auto* band = m_ads->banner(eng::BannerPosition::Bottom);
  auto* center = m_ads->banner(eng::BannerPosition::Center);
  ASSERT_TRUE(band && center);
  EXPECT_EQ(band->unitId, "unit-band");
  EXPECT_EQ(band->size, eng::BannerSize::AdaptiveFullWidth);
  EXPECT_EQ(center->unitId, "unit-center");
  EXPECT_EQ(center->size, eng::BannerSize::MediumRectangle);
  EXPECT_EQ(band->loadRequests, 1);
  // Loaded, and hidden at once: a banner never appears before the game asks for it.
  EXPECT_TRUE(ads.m_Band.bLoaded);
  EXPECT_FALSE(band->visible);
  EXPECT_FALSE(center->visible);

  EXPECT_TRUE(ads.ShowBandBanner());
  EXPECT_TRUE(band->visible);
  EXPECT_FALSE(ads.ShowBandBanner());  // already on screen
  EXPECT_TRUE(ads.ShowCenterBanner());
  ads.HideBanners();
  EXPECT_FALSE(band->visible);
  EXPECT_FALSE(center->visible);
  // The flags must be cleared together with the visible banners, so that the next ShowBandBanner
  // is not refused as already on screen.
  EXPECT_FALSE(ads.m_Band.bOnScreen || ads.m_Center.bOnScreen);

  // Later refreshes of a loaded banner do not hide it behind the game's back.
  EXPECT_TRUE(ads.ShowBandBanner());
  eng::ScriptedAdNetwork::FinishLoad(*band);
  EXPECT_TRUE(band->visible);
}

TEST_F(AdManagerTest, FailedBannerIsNeverShown) {
  m_ads->bannerLoad = eng::ScriptedLoad::Failed;
  m_ads->failMessage = "No fill";
  // The failures are logged inside Make, so the count is taken before it. Only growth is checked,
  // not an exact number of problems.
  const int before = eng::log::ProblemCount();
  AdManager& ads = Make();
  EXPECT_GT(eng::log::ProblemCount(), before);
  EXPECT_NE(eng::log::LastProblem().find("No fill"), std::string::npos);
  EXPECT_FALSE(ads.ShowBandBanner());
  EXPECT_FALSE(ads.ShowCenterBanner());
  EXPECT_FALSE(m_ads->banner(eng::BannerPosition::Bottom)->visible);
  EXPECT_EQ(m_ads->banner(eng::BannerPosition::Bottom)->loadRequests, 1);  // no new request
}

TEST_F(AdManagerTest, StartPromotionPopupKeepsTheBandAway) {
  bool popupOpen = true;
  // The callback reads popupOpen by reference and is asked again on a later show, so changing the
  // local variable is enough to lift the block.
  AdManager::SetDontOpenBanner([&] { return popupOpen; });
  AdManager& ads = Make();
  EXPECT_FALSE(ads.ShowBandBanner());
  EXPECT_FALSE(ads.m_Band.bOnScreen);
  EXPECT_TRUE(ads.ShowCenterBanner());  // the centre banner is the exit flow's, not blocked
  popupOpen = false;
  EXPECT_TRUE(ads.ShowBandBanner());
}

TEST_F(AdManagerTest, NoApplicationIdMeansNoNetworkAtAll) {
  // The deployment is replaced before Make, where the network would be initialised. The unit ids
  // are still filled in, so the empty application id alone keeps banners and full pages from being
  // made.
  UseDeployment(R"({"ads": {"app_id": "", "unit_banner": "unit-band", "unit_full_page": "unit-full"}})");
  Counter(45);
  AdManager& ads = Make();
  EXPECT_TRUE(m_ads->initializedWith.empty());
  EXPECT_TRUE(m_ads->banners().empty());
  EXPECT_TRUE(m_ads->fullPages().empty());
  EXPECT_FALSE(ads.ShowBandBanner());
  EXPECT_FALSE(ads.ShowCenterBanner());
  ads.HideBanners();  // logs only
  // The video service still carries full-page adverts.
  ads.SetFirstAds(2);
  EXPECT_TRUE(ads.AddAdsPoint(eAdPoint::LevelUp));
}

// Point pacing in the level game, with the video service ready and going first.
struct PacingCase {
  // The stored counter before the result is added.
  int counter;
  eAdPoint kind;
  bool due;    // IsShowFullPageAd before adding
  bool shown;  // AddAdsPoint
  int after;   // the stored counter afterwards
};

class AdPacingTest : public AdManagerTest, public testing::WithParamInterface<PacingCase> {};

// IsShowFullPageAd has to foretell what AddAdsPoint will do with the same result, without storing
// anything; due and shown agree in each row of the table.
TEST_P(AdPacingTest, CounterAndAdvert) {
  const PacingCase& c = GetParam();
  AdManager& ads = Make();
  ads.SetFirstAds(2);
  Counter(c.counter);
  EXPECT_EQ(ads.IsShowFullPageAd(c.kind), c.due);
  EXPECT_EQ(Counter(), c.counter);  // asking changes nothing
  EXPECT_EQ(ads.AddAdsPoint(c.kind), c.shown);
  EXPECT_EQ(Counter(), c.after);
  EXPECT_EQ(m_video->shown.size(), c.shown ? 1u : 0u);
}

// Fail adds 4, Success 5, LevelUp 10 and Reset 2, and a shown advert takes 51 off. Success from 52
// gives 57 and leaves 6; LevelUp from 58 is held at 61 and leaves 10. From -30, adding 4 is still
// below zero, so 0 is stored.
INSTANTIATE_TEST_SUITE_P(Table, AdPacingTest,
                         testing::Values(PacingCase{47, eAdPoint::Fail, true, true, 0},       // 47 + 4 = 51
                                         PacingCase{45, eAdPoint::Fail, false, false, 49},    //
                                         PacingCase{58, eAdPoint::LevelUp, true, true, 10},   // stored 61, not 68
                                         PacingCase{50, eAdPoint::Reset, false, false, 52},   // a reset only adds
                                         PacingCase{52, eAdPoint::Success, true, true, 6},    // the next result shows
                                         PacingCase{61, eAdPoint::Fail, true, true, 10},      // waiting at the cap
                                         PacingCase{0, eAdPoint::LevelUp, false, false, 10},  //
                                         PacingCase{-30, eAdPoint::Fail, false, false,
                                                    0}));  // a bad stored value is lifted to 0

TEST_F(AdManagerTest, CounterWaitsAtTheCapWhileNothingCanShow) {
  AdManager& ads = Make();
  m_video->readyPlacements.clear();
  Counter(55);
  // Nothing loaded anywhere: no advert is due, so the level game does not hold its buttons.
  EXPECT_FALSE(ads.IsShowFullPageAd(eAdPoint::LevelUp));
  // 55 + 10 would be 65, but the cap holds it at 61. Nothing was shown, so no points are taken
  // off, and the Fail that follows cannot push it higher.
  EXPECT_FALSE(ads.AddAdsPoint(eAdPoint::LevelUp));
  EXPECT_EQ(Counter(), AdManager::ADS_POINT_CAP);
  EXPECT_FALSE(ads.AddAdsPoint(eAdPoint::Fail));
  EXPECT_EQ(Counter(), 61);
  // The next qualifying result tries again and takes the view point off.
  EXPECT_FALSE(ads.IsShowFullPageAd(eAdPoint::Fail)) << "at the cap with nothing to show";
  m_video->readyPlacements = {"video"};
  Frames();
  ads.SetFirstAds(2);
  EXPECT_TRUE(ads.IsShowFullPageAd(eAdPoint::Success));
  EXPECT_TRUE(ads.AddAdsPoint(eAdPoint::Success));
  // The counter stays at the cap of 61 when Success is added, and the advert takes 51 off.
  EXPECT_EQ(Counter(), 10);
}

TEST_F(AdManagerTest, NoFullPageAdvertBelowTheLevelLimit) {
  AdManager& ads = Make();
  ads.SetFirstAds(2);
  DataManager::instance()->LEVEL(0);
  // 50 + 4 = 54 would be enough for an advert, and the video is ready. Level 0 alone prevents it,
  // and the points are still kept.
  Counter(50);
  EXPECT_FALSE(ads.AddAdsPoint(eAdPoint::Fail));
  EXPECT_EQ(Counter(), 54);
  EXPECT_TRUE(m_video->shown.empty());
}

TEST_F(AdManagerTest, NetworkAdvertIsRequestedInAdvanceFromTheLoadPoint) {
  AdManager& ads = Make();
  Counter(18);
  ads.AddAdsPoint(eAdPoint::Reset);  // 20: not yet
  EXPECT_TRUE(m_ads->fullPages().empty());
  ads.AddAdsPoint(eAdPoint::Reset);  // 22
  // AddAdsPoint makes the request itself, but the state stays Loading until Frames delivers the
  // answer.
  ASSERT_EQ(m_ads->fullPages().size(), 1u);
  EXPECT_EQ(m_ads->lastFullPage()->unitId, "unit-full");
  EXPECT_EQ(ads.m_eOverallLoadSate, State::Loading);
  Frames();
  EXPECT_EQ(ads.m_eOverallLoadSate, State::Loaded);
  ads.AddAdsPoint(eAdPoint::Reset);  // only from Empty
  EXPECT_EQ(m_ads->fullPages().size(), 1u);
}

TEST_F(AdManagerTest, NoAdvanceRequestWhenTheVideoGoesFirst) {
  AdManager& ads = Make();
  ads.SetFirstAds(2);
  Counter(20);
  // This reaches 22 points, which brings a request when the network has the turn; here the video
  // has it.
  ads.AddAdsPoint(eAdPoint::Reset);
  EXPECT_TRUE(m_ads->fullPages().empty());
}

TEST_F(AdManagerTest, NetworkAdvertThatNeverLoadsBlocksNewRequests) {
  m_ads->fullPageLoad = eng::ScriptedLoad::Failed;
  AdManager& ads = Make();
  Counter(30);
  ads.tryLoadNetworkOverall();
  Frames();
  // A failed load leaves the state at Loading. Requests start only from Empty, so the second call
  // adds no page.
  EXPECT_EQ(ads.m_eOverallLoadSate, State::Loading);
  ads.tryLoadNetworkOverall();
  EXPECT_EQ(m_ads->fullPages().size(), 1u);
}

// The alternation of the two services and the failure codes reported.
struct TurnCase {
  // Who has the turn before the call; videoFirstAfter is who has it next.
  bool videoFirst;
  bool networkLoaded;
  bool videoReady;
  bool shown;
  std::optional<int> code;  // AdvertiseFail2
  bool videoFirstAfter;
  const char* shownBy;  // "network", "video" or ""
};

class AdTurnTest : public AdManagerTest, public testing::WithParamInterface<TurnCase> {};

TEST_P(AdTurnTest, ServicesTakeTurns) {
  const TurnCase& c = GetParam();
  // Pending leaves the network's request unanswered, so its advert never reaches Loaded. It is
  // scripted before Make and the request below.
  if (!c.networkLoaded) m_ads->fullPageLoad = eng::ScriptedLoad::Pending;
  if (!c.videoReady) m_video->readyPlacements.clear();
  AdManager& ads = Make();
  Counter(30);
  ads.tryLoadNetworkOverall();
  Frames();
  // The turn is set after the request, because a video-first turn makes AddAdsPoint skip loading
  // in advance, and each row needs the network's state settled first.
  ads.SetFirstAds(c.videoFirst ? 2 : 1);

  EXPECT_EQ(ads.ViewFullPageAd(), c.shown);
  EXPECT_EQ(ads.m_bVideoAdsFirst, c.videoFirstAfter);
  EXPECT_EQ(FailCodes(), c.code ? std::vector<int>{*c.code} : std::vector<int>{});
  const std::string by = c.shownBy;
  EXPECT_EQ(m_video->shown.size(), by == "video" ? 1u : 0u);
  // There may be no full page at all, which counts as zero shows.
  const auto* full = m_ads->lastFullPage();
  EXPECT_EQ(full ? full->shows : 0, by == "network" ? 1 : 0);
  // Showing the network's advert uses it up, so the state returns to Empty and a new one can be
  // requested.
  if (by == "network") {
    EXPECT_EQ(ads.m_eOverallLoadSate, State::Empty);
  }
  // The flag marks total failure only: when the second service steps in for the first, it stays
  // false.
  EXPECT_EQ(ads.m_bAdsSendFailed, !c.shown);
}

// Code 11 means the network had the turn and the video stepped in, 12 the reverse; 21 and 22 mean
// that neither showed, with the network or the video first. After a show the turn goes to the
// service that did not show, and after a total failure it stays.
INSTANTIATE_TEST_SUITE_P(Table, AdTurnTest,
                         testing::Values(TurnCase{false, true, true, true, std::nullopt, true, "network"},
                                         TurnCase{false, false, true, true, 11, false,
                                                  "video"},  // network first again next
                                         TurnCase{true, true, true, true, std::nullopt, false, "video"},
                                         TurnCase{true, true, false, true, 12, true, "network"},
                                         TurnCase{false, false, false, false, 21, false, ""},
                                         TurnCase{true, false, false, false, 22, true, ""}));

TEST_F(AdManagerTest, OnlyTheFirstTotalFailureReachesAnalytics) {
  m_ads->fullPageLoad = eng::ScriptedLoad::Pending;
  m_video->readyPlacements.clear();
  AdManager& ads = Make();
  EXPECT_FALSE(ads.ViewFullPageAd());
  // The first failure set m_bAdsSendFailed, so this one sends no second event.
  EXPECT_FALSE(ads.ViewFullPageAd());
  EXPECT_EQ(FailCodes(), std::vector<int>{21});
  // Partial failures are not reported any more either, but still logged.
  m_video->readyPlacements = {"video"};
  ads.SetFirstAds(1);
  EXPECT_TRUE(ads.ViewFullPageAd());
  EXPECT_EQ(FailCodes(), std::vector<int>{21});
  EXPECT_NE(eng::log::LastProblem().find("> Ads Fail : 11"), std::string::npos);
}

TEST_F(AdManagerTest, ClosingEitherAdvertRaisesTheEventAndReportsIt) {
  AdManager& ads = Make();
  DataManager::instance()->LEVEL(7);
  LoadNetworkAd(ads);
  ads.SetFirstAds(1);
  ASSERT_TRUE(ads.ViewFullPageAd());
  // The advert is on screen after this step, and the close event must still wait for the real
  // close.
  Frames();
  auto* record = m_ads->lastFullPage();
  ASSERT_TRUE(record && record->onScreen);
  EXPECT_EQ(m_closed, 0);
  eng::ScriptedAdNetwork::Close(*record);
  EXPECT_EQ(m_closed, 1);
  EXPECT_EQ(record->ad, nullptr);  // the shown advert is destroyed
  EXPECT_EQ(ads.m_eOverallLoadSate, State::Empty);
  ASSERT_EQ(m_analytics->events.size(), 1u);
  EXPECT_EQ(m_analytics->events[0].name, "ClickAdsFull");
  EXPECT_EQ(m_analytics->events[0].values, (std::vector<eng::AnalyticsParam>{{"Type", 1}, {"Level", 7}}));

  // The video reports every result, a skipped one too, as a close.
  m_video->result = eng::VideoResult::Skipped;
  // The network showed last, so the turn passed to the video without another SetFirstAds. Its
  // result arrives during Frames and needs no Close call.
  ASSERT_TRUE(ads.ViewFullPageAd());  // video's turn
  Frames();
  EXPECT_EQ(m_closed, 2);
  ASSERT_EQ(m_analytics->events.size(), 2u);
  EXPECT_EQ(m_analytics->events[1].values[0], (eng::AnalyticsParam{"Type", 2}));
}

TEST_F(AdManagerTest, AdvertOnScreenSurvivesANewRequest) {
  AdManager& ads = Make();
  LoadNetworkAd(ads);
  ASSERT_TRUE(ads.ViewFullPageAd());  // the network's advert is open
  Frames();
  auto* shown = m_ads->lastFullPage();
  // The video goes next and has nothing: the network is asked for a new advert meanwhile.
  m_video->readyPlacements.clear();
  // The new network request is only Loading at this point, so neither service can show and the
  // call returns false.
  EXPECT_FALSE(ads.ViewFullPageAd());
  ASSERT_EQ(m_ads->fullPages().size(), 2u);
  EXPECT_NE(shown->ad, nullptr);
  // The second advert loads before the first is closed, so closing the old one must not reset the
  // state that now belongs to the new one.
  Frames();
  eng::ScriptedAdNetwork::Close(*shown);
  EXPECT_EQ(m_closed, 1);
  EXPECT_EQ(ads.m_eOverallLoadSate, State::Loaded);  // the new one is kept
}

TEST_F(AdManagerTest, TicketsAddSpecialPointsWithoutCap) {
  AdManager& ads = Make();
  Counter(0);
  // Each ticket adds 8 points through the event, which needs the scheduler made above to be
  // listening. Ten give 80, past the cap of 61 that holds for ordinary results.
  for (int i = 0; i < 10; ++i) DataManager::ActionConsumeTicket.Raise();
  EXPECT_EQ(Counter(), 80);
  ads.AddSpecialAdPoint();
  EXPECT_EQ(Counter(), 88);
}

// bStart selects the threshold: 81 points when true, 51 when false.
struct SpecialCase {
  bool bStart;
  int counter;
  bool shown;
  int after;
};

class AdSpecialTest : public AdManagerTest, public testing::WithParamInterface<SpecialCase> {};

TEST_P(AdSpecialTest, Threshold) {
  const SpecialCase& c = GetParam();
  AdManager& ads = Make();
  ads.SetFirstAds(2);
  DataManager::instance()->LEVEL(0);  // no level condition here
  Counter(c.counter);
  ads.trySpecialAdView(c.bStart);
  EXPECT_EQ(m_video->shown.size(), c.shown ? 1u : 0u);
  EXPECT_EQ(Counter(), c.after);
}

// One point under either threshold shows nothing and keeps the counter. A shown advert takes 51
// off, so 81 leaves 30 and 51 leaves 0.
INSTANTIATE_TEST_SUITE_P(Table, AdSpecialTest,
                         testing::Values(SpecialCase{true, 80, false, 80}, SpecialCase{true, 81, true, 30},
                                         SpecialCase{false, 51, true, 0}, SpecialCase{false, 50, false, 50}));

TEST_F(AdManagerTest, SpecialViewLeavesTheCounterWhenNothingShows) {
  m_ads->fullPageLoad = eng::ScriptedLoad::Pending;
  m_video->readyPlacements.clear();
  AdManager& ads = Make();
  // 90 is over the starting threshold of 81, so only the lack of a ready advert stops the view,
  // and the points remain for another try.
  Counter(90);
  ads.trySpecialAdView(true);
  EXPECT_EQ(Counter(), 90);
}

}  // namespace
}  // namespace tav
