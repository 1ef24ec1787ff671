#pragma once
// The advertising network: banners along the bottom edge or in the centre, and full-page
// adverts. Notifications are raised on the main thread and never inside the call that asked for
// them (a provider that finishes elsewhere posts through the main-loop queue); a handler may
// destroy the object that raised it.
#include <memory>
#include <string>
#include <string_view>

#include "platform/services/notice.h"

namespace eng {

enum class BannerPosition { Bottom, Center };
enum class BannerSize {
  AdaptiveFullWidth,  // the screen's width, the network picks the height
  MediumRectangle,    // 300 x 250
};

class BannerView {
 public:
  virtual ~BannerView() = default;
  /// Requests an advert (an empty request). Answers with `loaded` or `failed`.
  virtual void Load() = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  [[nodiscard]] virtual bool IsVisible() const = 0;

  Notice<> loaded;             // every completed load, later refreshes included
  Notice<std::string> failed;  // the network's message
};

class FullPageAd {
 public:
  virtual ~FullPageAd() = default;
  /// Requests an advert. Answers with `loaded` or `failed`.
  virtual void Load() = 0;
  [[nodiscard]] virtual bool IsLoaded() const = 0;
  /// Puts a loaded advert on screen (`opening`, later `closed`); logs and does nothing otherwise.
  /// An advert is shown once: load a new one for the next time.
  virtual void Show() = 0;

  Notice<> loaded;
  Notice<std::string> failed;
  Notice<> opening;
  Notice<> closed;
};

class AdNetwork {
 public:
  virtual ~AdNetwork() = default;
  /// False when the network cannot run with this id (an empty id never runs); nothing can be
  /// created then.
  virtual bool Initialize(std::string_view appId) = 0;
  /// Null when the network cannot make one (not initialised, empty unit id).
  [[nodiscard]] virtual std::unique_ptr<BannerView> CreateBanner(std::string_view unitId, BannerSize size,
                                                                 BannerPosition position) = 0;
  [[nodiscard]] virtual std::unique_ptr<FullPageAd> CreateFullPage(std::string_view unitId) = 0;
};

}  // namespace eng
