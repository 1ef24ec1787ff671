#pragma once
// The house advertising network: the maker's own banner and full-page pictures from a folder,
// and the "video" placement played as a picture with a countdown. The providers only decide
// what is on screen; the renderer draws HouseAdScreen::Pictures() and sends a tap on the
// full-page picture to Close().
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/ad_network.h"
#include "platform/services/video_ads.h"

namespace eng {

enum class HouseAdPlacement { BannerBottom, BannerCenter, FullPage, Video };

struct HouseAdPicture {
  HouseAdPlacement placement = HouseAdPlacement::FullPage;
  std::filesystem::path picture;
  float secondsLeft = 0;  // a video's countdown, real seconds; 0 for the others
};

class HouseAdScreen {
 public:
  enum class End { Closed, TimeUp, Dropped };
  using EndHandler = std::function<void(End)>;

  /// In drawing order: visible banners, then the full-page picture or video on top.
  [[nodiscard]] std::vector<HouseAdPicture> Pictures() const;
  [[nodiscard]] bool IsFullPageOpen() const { return m_full.has_value(); }
  /// Ends the full-page picture or video on screen (the player closed it).
  void Close();
  /// Counts a video down by real seconds; at zero it ends by itself. Run every frame.
  void Advance(float realSeconds);

  // For the house providers.
  void SetBanner(const void* owner, HouseAdPlacement placement, std::filesystem::path picture, bool visible);
  void RemoveBanner(const void* owner);
  /// False when a full-page picture is already open.
  bool OpenFullPage(const void* owner, HouseAdPicture picture, EndHandler onEnd);
  /// Takes the owner's full-page picture away without a close (its owner is going).
  void DropFullPage(const void* owner);
  /// Ends everything on screen (End::Dropped).
  void Clear();

 private:
  struct Banner {
    HouseAdPicture picture;
    bool visible = false;
  };
  struct Full {
    const void* owner = nullptr;
    HouseAdPicture picture;
    EndHandler onEnd;
  };
  void EndFullPage(End how);
  std::vector<std::pair<const void*, Banner>> m_banners;
  std::optional<Full> m_full;
};

struct HouseAdSettings {
  std::string appId;             // empty: no network at all
  std::filesystem::path folder;  // where the pictures are
  std::string bannerPicture = "house_banner.png";
  std::string centerPicture = "house_center.png";
  std::string fullPagePicture = "house_full.png";
};

struct HouseVideoSettings {
  std::filesystem::path folder;  // empty: no video is ever ready
  std::string defaultPlacement = "video";
  /// Placement name → picture file in the folder.
  std::map<std::string, std::string, std::less<>> placements = {{"video", "house_video.png"}};
  float countdownSeconds = 5.0f;
};

/// The network when no application id is configured: nothing initialises, loads or shows.
class NoAdNetwork final : public AdNetwork {
 public:
  bool Initialize(std::string_view appId) override;
  [[nodiscard]] std::unique_ptr<BannerView> CreateBanner(std::string_view, BannerSize, BannerPosition) override;
  [[nodiscard]] std::unique_ptr<FullPageAd> CreateFullPage(std::string_view) override;
};

class HouseAdNetwork final : public AdNetwork {
 public:
  HouseAdNetwork(HouseAdSettings settings, std::shared_ptr<HouseAdScreen> screen);
  bool Initialize(std::string_view appId) override;
  [[nodiscard]] std::unique_ptr<BannerView> CreateBanner(std::string_view unitId, BannerSize size,
                                                         BannerPosition position) override;
  [[nodiscard]] std::unique_ptr<FullPageAd> CreateFullPage(std::string_view unitId) override;

 private:
  HouseAdSettings m_settings;
  std::shared_ptr<HouseAdScreen> m_screen;
  bool m_initialized = false;
};

class HouseVideoAds final : public VideoAds {
 public:
  HouseVideoAds(HouseVideoSettings settings, std::shared_ptr<HouseAdScreen> screen);
  [[nodiscard]] bool IsReady(std::string_view placement) const override;
  bool Show(std::string_view placement, std::function<void(VideoResult)> onResult) override;

 private:
  [[nodiscard]] std::optional<std::filesystem::path> PictureOf(std::string_view placement) const;
  HouseVideoSettings m_settings;
  std::shared_ptr<HouseAdScreen> m_screen;
};

/// The default network for these settings: NoAdNetwork for an empty id, else the house network.
[[nodiscard]] std::unique_ptr<AdNetwork> MakeDefaultAdNetwork(const HouseAdSettings& settings,
                                                              std::shared_ptr<HouseAdScreen> screen);

}  // namespace eng
