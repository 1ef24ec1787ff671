#pragma once
// Build-wide constants. Nothing here is persisted; the publisher's own values (store package id,
// advertising ids) are deployment settings read from the configuration file.
#include <array>
#include <string>

namespace tav {

class Define {
 public:
  // Gates every admin tool; false in the release build (CMake option TAVRIN_ADMIN_BUILD; the
  // test build turns it on).
#if defined(TAVRIN_ADMIN_BUILD) && TAVRIN_ADMIN_BUILD
  static constexpr bool READONLY_IS_ADMIN = true;
#else
  static constexpr bool READONLY_IS_ADMIN = false;
#endif
  static constexpr int BUNDLE_VERSION = 10608;

  // The app's package id in the app store ("app.store_package_id"), empty when not configured.
  [[nodiscard]] static std::string STORE_PACKAGE_ID();
  // The advertising network's application id and the full-page, band banner and centre banner
  // unit ids ("ads.*"). Empty ids mean no network adverts.
  [[nodiscard]] static std::string ADS_APP_ID();
  [[nodiscard]] static std::string ADS_UNIT_FULL_PAGE();
  [[nodiscard]] static std::string ADS_UNIT_BANNER();
  [[nodiscard]] static std::string ADS_UNIT_CENTER_BANNER();

  static constexpr int ADS_LIMIT_LEVEL = 1;
  static constexpr int ADS_VIEW_POINT = 51;
  static constexpr int ADS_VIEW_POINT_IN_GAME = ADS_VIEW_POINT;
  // Indexed by the advert point kind: Reset, Fail, Success, LevelUp.
  static constexpr std::array<int, 4> ADS_ADD_POINTS = {2, 4, 5, 10};

  // Floats on purpose: scale factors and the chosen resolution are computed in floating point.
  static constexpr float SCREEN_HEIGHT = 720.0f;
  static constexpr float SCREEN_WIDTH = 1280.0f;
  static constexpr float SCREEN_RATIO_A = 9.0f;
  static constexpr float SCREEN_RATIO_B = 16.0f;
};

}  // namespace tav
