/*
 * Turns game results and spent tickets into full-page adverts through one stored point counter,
 * and puts two banners on and off the screen. Results come in through AddAdsPoint and tickets
 * through AddSpecialAdPoint; once enough points are stored, ViewFullPageAd tries the network and
 * the video service, with m_bVideoAdsFirst deciding who goes first. The network's advert must be
 * requested ahead, which tryLoadNetworkOverall does while m_eOverallLoadSate follows the request.
 * Points are taken off only after an advert was shown, so a miss leaves the counter ready for the
 * next try.
 */
#include "promo/ad_manager.h"

#include <algorithm>
#include <climits>

#include <fmt/format.h>

#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/services/services.h"
#include "platform/services/video_ads.h"
#include "promo/ad_overlay.h"
#include "promo/analytics_helper.h"

namespace tav {
namespace {

// Built on first use, so the query can be installed before a manager exists and does not depend on
// one staying alive.
std::function<bool()>& DontOpenBannerQuery() {
  static std::function<bool()> query;
  return query;
}

// The cast to size_t turns a negative kind into a huge index, so the single bounds check catches
// both ends.
int Points(AdManager::eAdPoint eType) {
  const auto i = static_cast<size_t>(eType);
  if (i >= Define::ADS_ADD_POINTS.size()) {
    eng::log::warn("# Unknown advert point kind {}: no points", static_cast<int>(eType));
    return 0;
  }
  return Define::ADS_ADD_POINTS[i];
}

int Counter() { return PrefsManager::ADS_POINT(); }
void Counter(int nPoint) { PrefsManager::ADS_POINT(nPoint); }

// A hand-edited counter may hold anything; adding must not overflow.
int SaturatingAdd(int a, int b) {
  // Widened before adding: INT_MAX + 8 is a valid long long and is then clamped back to INT_MAX.
  const long long sum = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

const char* TrueFalse(bool b) { return b ? "True" : "False"; }

}  // namespace

ENG_REGISTER_COMPONENT(AdManager);

// Replaces the query installed before; an empty function lifts the block, since ShowBandBanner
// tests it before calling.
void AdManager::SetDontOpenBanner(std::function<bool()> query) { DontOpenBannerQuery() = std::move(query); }

void AdManager::Awake() {
  Singleton<AdManager>::Awake();
  // A second copy (a template loaded twice) must not count tickets twice or make more banners.
  if (existing() != this) {
    eng::log::warn("# A second AdManager on '{}' stays idle", gameObject()->name());
    return;
  }
  // Both subscriptions come before the application id is checked, because tickets and the service
  // order matter to the video service even when the network never starts.
  m_ticketSpent = eng::EventSubscription(DataManager::ActionConsumeTicket,
                                         DataManager::ActionConsumeTicket.Subscribe([this] { AddSpecialAdPoint(); }));
  AdOverlay::Attach(gameObject());
  m_remoteSettings = eng::EventSubscription(CommonManager::ActionRemoteSettingsReceived,
                                            CommonManager::ActionRemoteSettingsReceived.Subscribe([this] {
                                              if (CommonManager* cm = CommonManager::existing())
                                                SetFirstAds(cm->FULL_ADS_ORDER());
                                            }));

  const std::string appId = Define::ADS_APP_ID();
  if (appId.empty()) {
    eng::log::info("> No advertising application id: no banners, no network full-page adverts");
    return;
  }
  if (!eng::Services::ads().Initialize(appId)) {
    eng::log::warn("# The advertising network did not start with the configured application id");
    return;
  }
  // Banners are requested at start and stay hidden, so that a later Show call can find them
  // loaded.
  InitBanner();
  tryLoadNetworkOverall();
}

void AdManager::OnDestroy() {
  m_ticketSpent.Reset();
  m_remoteSettings.Reset();
  // Views and adverts go with the manager; their notifications capture it.
  m_Band = {};
  m_Center = {};
  m_Full.reset();
  m_FullOnScreen.reset();
}

// --- banners -------------------------------------------------------------------------------

void AdManager::CreateBanner(cBanner& banner, std::string_view unitId, eng::BannerSize size,
                             eng::BannerPosition position, std::string_view name) {
  banner.View = eng::Services::ads().CreateBanner(unitId, size, position);
  // The view has changed, so refusals logged earlier may be written once more.
  m_bannerLogged.clear();
  if (!banner.View) {
    eng::log::warn("# The advertising network made no {} banner for unit {}", name, unitId);
    return;
  }
  eng::BannerView& view = *banner.View;
  // The callers pass m_Band or m_Center, so the captured reference lives as long as the manager.
  // Hiding the view here keeps a freshly loaded banner off the screen until a Show call asks for
  // it.
  banner.m_nLoadedToken = view.loaded.Subscribe([this, &banner, &view] {
    // Later refreshes of the same banner do not come back here.
    view.loaded.Unsubscribe(banner.m_nLoadedToken);
    banner.bLoaded = true;
    view.Hide();
  });
  // The name is copied into the handler, which can run after the caller's string_view has ended.
  view.failed.Subscribe([name = std::string(name)](const std::string& message) {
    eng::log::warn("# {} banner failed to load: {}", name, message);
  });
  view.Load();
}

void AdManager::InitBanner() {
  const std::string unitId = Define::ADS_UNIT_BANNER();
  // An existing view is kept, so a repeated call requests nothing new; a view that could not be
  // made is tried again.
  if (!unitId.empty() && !m_Band.View)
    CreateBanner(m_Band, unitId, eng::BannerSize::AdaptiveFullWidth, eng::BannerPosition::Bottom, "Band");
  InitCenterBanner();
}

void AdManager::InitCenterBanner() {
  const std::string unitId = Define::ADS_UNIT_CENTER_BANNER();
  if (unitId.empty() || m_Center.View) return;
  CreateBanner(m_Center, unitId, eng::BannerSize::MediumRectangle, eng::BannerPosition::Center, "Center");
  eng::log::info(">> Request Center Banner");
}

void AdManager::BannerLog(const std::string& line) {
  // The level game hides the banners every second of play: a refusal that repeats while nothing
  // changes is worth one line, not one a second.
  if (m_bannerLogged.insert(line).second) eng::log::info("{}", line);
}

bool AdManager::ShowBandBanner() {
  if (!m_Band.View) {
    BannerLog(">> ShowBandBanner : m_Band.View is null");
    return false;
  }
  // This blocks the band only; the centre banner does not ask the query.
  if (auto& dontOpen = DontOpenBannerQuery(); dontOpen && dontOpen()) return false;
  if (m_Band.bLoaded && !m_Band.bOnScreen) {
    m_Band.View->Show();
    m_Band.bOnScreen = true;
    m_bannerLogged.clear();
    return true;
  }
  // The flags are on screen, then loaded: "False, False" means no load has completed yet, "True,
  // True" means the banner is already up.
  BannerLog(fmt::format(">> Show Band Banner Fail : {}, {}", TrueFalse(m_Band.bOnScreen), TrueFalse(m_Band.bLoaded)));
  return false;
}

void AdManager::HideBandBanner() {
  if (!m_Band.View) {
    BannerLog(">> HideBandBanner : m_Band.View is null");
    return;
  }
  if (m_Band.bOnScreen) m_Band.View->Hide();
  m_Band.bOnScreen = false;
}

bool AdManager::ShowCenterBanner() {
  if (!m_Center.View) return false;
  if (m_Center.bLoaded && !m_Center.bOnScreen) {
    m_Center.View->Show();
    m_Center.bOnScreen = true;
    m_bannerLogged.clear();
    return true;
  }
  BannerLog(
      fmt::format(">> Show Center Banner Fail : {}, {}", TrueFalse(m_Center.bOnScreen), TrueFalse(m_Center.bLoaded)));
  return false;
}

void AdManager::HideCenterBanner() {
  if (!m_Center.View) {
    BannerLog(">> Hide Center Banner : m_Center.View is null");
    return;
  }
  if (!m_Center.bOnScreen) return;
  eng::log::info(">> Hide Center Banner : {}", TrueFalse(m_Center.bOnScreen));
  m_Center.View->Hide();
  m_Center.bOnScreen = false;
}

void AdManager::HideBanners() {
  HideBandBanner();
  HideCenterBanner();
}

// --- point pacing --------------------------------------------------------------------------

bool AdManager::PointsDue(eAdPoint eType) const {
  // Reset is never due, even with the counter at its cap.
  if (eType == eAdPoint::Reset) return false;
  return SaturatingAdd(Counter(), Points(eType)) >= Define::ADS_VIEW_POINT_IN_GAME;
}

bool AdManager::IsShowFullPageAd(eAdPoint eType) const {
  // The level game holds its result buttons back while an advert is due; with nothing to show,
  // the counter would wait at its cap and every result would stall for nothing.
  return PointsDue(eType) && CanShowFullPageAd();
}

// Either service is enough, because ViewFullPageAd moves on to the other when the first has
// nothing.
bool AdManager::CanShowFullPageAd() const {
  return m_eOverallLoadSate == eOverallLoadState::Loaded || eng::Services::video().IsReady(VIDEO_PLACEMENT);
}

// Stores the points and then asks PointsDue, which adds them again. If the in-game view point were
// 100 and a result earned 5, a counter of 92 would become 97 and 97 + 5 would pass, while
// IsShowFullPageAd asked beforehand sees only 92 + 5.
bool AdManager::AddAdsPoint(eAdPoint eType) {
  // The cap also pulls down a higher counter left by the special games, which add points without
  // one.
  Counter(std::clamp(SaturatingAdd(Counter(), Points(eType)), 0, ADS_POINT_CAP));
  tryLoadNetworkOverall();
  // The event's points count once more here: a result that brought the counter to the view
  // point, or one that finds it waiting at the cap, brings up the advert.
  DataManager* data = DataManager::instance();
  const int level = data ? data->LEVEL() : 0;
  // Below ADS_LIMIT_LEVEL the points still collect up to the cap, but no advert is shown from
  // here.
  if (PointsDue(eType) && level >= Define::ADS_LIMIT_LEVEL) return tryViewFullPageAds();
  return false;
}

bool AdManager::tryViewFullPageAds() {
  if (Counter() < Define::ADS_VIEW_POINT) return false;
  if (!ViewFullPageAd()) return false;
  // Subtracted rather than zeroed, so points beyond the view point count towards the next advert:
  // 7 over leaves 7.
  Counter(Counter() - Define::ADS_VIEW_POINT);
  return true;
}

void AdManager::AddSpecialAdPoint() {
  Counter(SaturatingAdd(Counter(), SPECIAL_AD_POINT));
  eng::log::info(">> Special AD Add Point : {}", SPECIAL_AD_POINT);
}

void AdManager::trySpecialAdView(bool bStart) {
  // Entering a game needs 30 points more than leaving one, which is four tickets at 8 points each.
  // The price is the same in both cases, so an advert at the start leaves at least 30 points.
  const int threshold = Define::ADS_VIEW_POINT + (bStart ? SPECIAL_START_EXTRA_POINT : 0);
  if (Counter() >= threshold && ViewFullPageAd()) Counter(Counter() - Define::ADS_VIEW_POINT);
}

void AdManager::SetFirstAds(int nType) { m_bVideoAdsFirst = nType != 1; }

void AdManager::InitFullPageAdPoint() { tryLoadNetworkOverall(); }

// --- the two full-page services --------------------------------------------------------------

bool AdManager::ViewFullPageAd() {
  const bool bVideoFirst = m_bVideoAdsFirst;
  for (int attempts = 0; attempts < 2; ++attempts) {
    bool shown = false;
    if (m_bVideoAdsFirst) {
      m_bVideoAdsFirst = false;
      shown = ShowVideoAd(VIDEO_PLACEMENT);
      if (!shown) eng::log::warn("> Video Ads has nothing to show");
    } else {
      m_bVideoAdsFirst = true;
      if (m_eOverallLoadSate == eOverallLoadState::Loaded) {
        ShowNetworkOverallAd();
        // Emptied while the advert is still open, so the following one can already be requested.
        m_eOverallLoadSate = eOverallLoadState::Empty;
        shown = true;
      } else {
        eng::log::warn("> Network Full Ads has nothing to show");
      }
    }
    if (shown) {
      if (attempts == 1) ReportFailure(1, bVideoFirst);
      return true;
    }
    // After a missed video turn the network is next and a request may start here; after a missed
    // network turn the call returns at once.
    tryLoadNetworkOverall();
  }
  ReportFailure(2, bVideoFirst);
  return false;
}

// The tens digit counts the misses and the units digit names who went first, 1 network or 2 video:
// 12 is a video miss saved by the network, 21 is both missing with the network first. After the
// first total failure nothing more goes to analytics, single misses included; the log line is
// still written.
void AdManager::ReportFailure(int nFailed, bool bVideoFirst) {
  const int code = 10 * nFailed + (bVideoFirst ? 2 : 1);
  if (!m_bAdsSendFailed) {
    AnalyticsHelper::AdvertiseFail(code);
    if (nFailed == 2) m_bAdsSendFailed = true;
  }
  eng::log::warn("> Ads Fail : {}", code);
}

void AdManager::tryLoadNetworkOverall() {
  // No request is made while the video service is next; it waits until the turn returns to the
  // network.
  if (m_bVideoAdsFirst) return;
  // Requiring Empty keeps a second request from replacing an advert that is loading or ready.
  if (Counter() >= AD_LOAD_POINT && m_eOverallLoadSate == eOverallLoadState::Empty) LoadOverallAd();
}

void AdManager::LoadOverallAd() {
  m_Full = eng::Services::ads().CreateFullPage(Define::ADS_UNIT_FULL_PAGE());
  // The state is still Empty here, so a later call can try again.
  if (!m_Full) {
    eng::log::warn(">> Request Full Ads FAIL");
    return;
  }
  eng::FullPageAd& ad = *m_Full;
  // The handler needs its own token to unsubscribe, but the token exists only once Subscribe
  // returns; the shared holder lets it be filled in afterwards.
  auto loaded = std::make_shared<eng::EventToken>();
  *loaded = ad.loaded.Subscribe([this, &ad, loaded] {
    ad.loaded.Unsubscribe(*loaded);
    m_eOverallLoadSate = eOverallLoadState::Loaded;
  });
  auto opening = std::make_shared<eng::EventToken>();
  *opening = ad.opening.Subscribe([&ad, opening] {
    ad.opening.Unsubscribe(*opening);
    eng::log::warn(">> Opening Full Ads");
  });
  // A failed load leaves the state at Loading: no new request is made this run, and full-page
  // adverts come from the video service alone.
  ad.failed.Subscribe([](const std::string& message) { eng::log::warn("# Full Ads failed to load: {}", message); });
  // Set before Load, so that it cannot overwrite the Loaded state written by the handler.
  m_eOverallLoadSate = eOverallLoadState::Loading;
  ad.Load();
}

void AdManager::ShowNetworkOverallAd() {
  if (!m_Full) return;
  eng::log::info("> Show Network Full Ads");
  // Moving the advert out leaves m_Full null, which frees it for the next request and is what the
  // close handler tests.
  m_FullOnScreen = std::move(m_Full);
  eng::FullPageAd& ad = *m_FullOnScreen;
  auto closed = std::make_shared<eng::EventToken>();
  *closed = ad.closed.Subscribe([this, &ad, closed] {
    ad.closed.Unsubscribe(*closed);
    m_FullOnScreen.reset();
    // A request made while this advert was open has filled m_Full, and its Loading or Loaded state
    // must survive the close.
    if (!m_Full) m_eOverallLoadSate = eOverallLoadState::Empty;
    eng::log::info("> Network Full Ads closed");
    ClosedFullPageAds(1);
  });
  ad.Show();
}

bool AdManager::ShowVideoAd(std::string_view strPlacementId) {
  eng::VideoAds& video = eng::Services::video();
  if (!video.IsReady(strPlacementId)) return false;
  eng::log::info("> Show Video Ads : {}", strPlacementId);
  // The result can arrive after the manager is gone; m_alive ends with it, so the handler checks
  // this before touching any member.
  std::weak_ptr<int> alive = m_alive;
  return video.Show(strPlacementId, [this, alive](eng::VideoResult result) {
    if (alive.expired()) return;
    switch (result) {
      case eng::VideoResult::Failed:
        eng::log::info("> Video Ads failed");
        break;
      case eng::VideoResult::Skipped:
        eng::log::info("> Video Ads skipped");
        break;
      case eng::VideoResult::Finished:
        eng::log::info("> Video Ads finished");
        break;
    }
    // Failed and skipped videos count as closed too, so those waiting on ActionFullAdClosed are
    // released after each result.
    ClosedFullPageAds(2);
  });
}

void AdManager::ClosedFullPageAds(int nType) {
  ActionFullAdClosed.Raise();
  AnalyticsHelper::ClickFullAds(nType);
}

}  // namespace tav
