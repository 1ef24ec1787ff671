#pragma once
// When adverts appear. Two banners of the advertising network (a band along the bottom edge and
// a medium rectangle in the centre) are shown and hidden on the scenes' request; full-page
// adverts are paced by the stored advert point counter ("FullPageAd"): results add points and,
// once the counter reaches the view point, a full-page advert is shown and the view point is
// taken off. The network's full-page advert and the video service take turns; when the chosen
// one has nothing, the other is tried at once and the miss is reported to analytics.
//
// Every notification of the advertising services arrives on the main loop (the providers post
// them there), so the scheduler's state is only ever touched from the main thread.
//
//   AdManager::instance()->ShowBandBanner();
//   if (AdManager::instance()->IsShowFullPageAd(AdManager::eAdPoint::Fail)) ... wait 1.5 s ...
//   AdManager::instance()->AddAdsPoint(AdManager::eAdPoint::Fail);
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/define.h"
#include "platform/core/event.h"
#include "platform/core/singleton.h"
#include "platform/services/ad_network.h"

namespace tav {

class AdManager : public eng::Singleton<AdManager> {
  ENG_COMPONENT(AdManager)

 public:
  // Kinds of game result that earn advert points; the value indexes Define::ADS_ADD_POINTS.
  enum class eAdPoint { Reset = 0, Fail = 1, Success = 2, LevelUp = 3 };
  enum class eOverallLoadState { Empty = 0, Loading = 1, Loaded = 2 };

  class cBanner {
   public:
    std::unique_ptr<eng::BannerView> View;  // made once, kept until the app ends
    bool bLoaded = false;                   // its first load has completed
    bool bOnScreen = false;                 // shown by the scheduler and not hidden since
    eng::EventToken m_nLoadedToken = 0;
  };

  // Raised after any full-page advert closes.
  static inline eng::Event<> ActionFullAdClosed;

  // Points added per ticket spent in the special games.
  static constexpr int SPECIAL_AD_POINT = 8;
  // What the start of a special game demands beyond the view point.
  static constexpr int SPECIAL_START_EXTRA_POINT = 30;
  // The level game's counter never rises above this.
  static constexpr int ADS_POINT_CAP = Define::ADS_VIEW_POINT_IN_GAME + 10;
  static constexpr std::string_view VIDEO_PLACEMENT = "video";

  // From this counter value on, the network's full-page advert is requested in advance.
  static inline int AD_LOAD_POINT = Define::ADS_VIEW_POINT - 30;

  cBanner m_Band;
  cBanner m_Center;
  bool m_bVideoAdsFirst = false;  // true: the video service goes first at the next advert
  bool m_bAdsSendFailed = false;  // a total failure has reached analytics this run
  eOverallLoadState m_eOverallLoadSate = eOverallLoadState::Empty;
  std::unique_ptr<eng::FullPageAd> m_Full;  // the network's advert being loaded or ready

  // While true (the start promotion popup is open), the band banner is not shown. The
  // promotions install it; nothing installed: never blocked.
  static void SetDontOpenBanner(std::function<bool()> query);

  void Awake() override;
  void OnDestroy() override;

  // Banners. Show answers true when the banner was put on screen by this call.
  bool ShowBandBanner();
  void HideBandBanner();
  bool ShowCenterBanner();
  void HideCenterBanner();
  void HideBanners();
  void InitBanner();
  void InitCenterBanner();

  // Point pacing of the level game. Due: this result's points bring the counter to the view
  // point and one of the two services has an advert ready to show.
  [[nodiscard]] bool IsShowFullPageAd(eAdPoint eType) const;
  // The network's advert is loaded or the video service is ready.
  [[nodiscard]] bool CanShowFullPageAd() const;
  // True when a full-page advert was shown.
  bool AddAdsPoint(eAdPoint eType);
  bool tryViewFullPageAds();
  bool ViewFullPageAd();

  // The special games: after every ticket spent, and on entering (bStart) or leaving a game.
  void AddSpecialAdPoint();
  void trySpecialAdView(bool bStart);

  // nType 1: the network goes first next; anything else: the video service.
  void SetFirstAds(int nType);
  void InitFullPageAdPoint();

  void tryLoadNetworkOverall();
  void LoadOverallAd();
  void ShowNetworkOverallAd();
  bool ShowVideoAd(std::string_view strPlacementId);
  void ClosedFullPageAds(int nType);

  // The network's advert on screen now, if any (kept apart from m_Full so that a request made
  // while it is open cannot take it off the screen before it reports its close).
  [[nodiscard]] const eng::FullPageAd* fullPageOnScreen() const { return m_FullOnScreen.get(); }

 private:
  void CreateBanner(cBanner& banner, std::string_view unitId, eng::BannerSize size, eng::BannerPosition position,
                    std::string_view name);
  void ReportFailure(int nFailed, bool bVideoFirst);
  // Logs a banner line once until a banner is shown again.
  void BannerLog(const std::string& line);
  // Whether this result's points reach the view point, whatever the services hold.
  [[nodiscard]] bool PointsDue(eAdPoint eType) const;

  std::unique_ptr<eng::FullPageAd> m_FullOnScreen;
  eng::EventSubscription m_ticketSpent;
  eng::EventSubscription m_remoteSettings;
  std::set<std::string> m_bannerLogged;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // guards the video result
};

}  // namespace tav
