#pragma once
// A fresh player data folder, deployment advertising ids, a scene for the managers and scripted
// advertising, video, cloud and analytics providers.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/config.h"
#include "data/data_manager.h"
#include "data/player_data_fixture.h"
#include "data/prefs_manager.h"
#include "platform/core/engine.h"
#include "platform/services/scripted_services.h"
#include "platform/services/services.h"
#include "promo/ad_manager.h"
#include "promo/cloud_manager.h"

namespace tav::test {

class PromoTest : public PlayerDataTest {
 protected:
  PromoTest() { UseDeployment(kAdIds); }
  ~PromoTest() override {
    // Managers hold the providers' objects: they go before the providers do.
    m_engine.reset();
    eng::Services::Reset();
    AdManager::SetDontOpenBanner({});
  }

  static constexpr const char* kAdIds = R"({"ads": {"app_id": "app-1", "unit_full_page": "unit-full",
      "unit_banner": "unit-band", "unit_center_banner": "unit-center"}})";

  // The deployment's own file, read by the next configuration access.
  void UseDeployment(const std::string& json) {
    const auto dir = m_temp.path() / "config" / "tavrin";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "config.json") << json;
    Config::Reload();
  }

  void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) m_engine->Frame();
  }

  // The names of the events sent so far.
  [[nodiscard]] std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (auto& e : m_analytics->events) names.push_back(e.name);
    return names;
  }

  static void Counter(int n) { PrefsManager::ADS_POINT(n); }
  [[nodiscard]] static int Counter() { return PrefsManager::ADS_POINT(); }

  std::unique_ptr<eng::Engine> m_engine = [] {
    auto e = std::make_unique<eng::Engine>();
    e->CreateScene("Test");
    return e;
  }();
  eng::ScriptedAdNetwork* m_ads = Install(std::make_unique<eng::ScriptedAdNetwork>());
  eng::ScriptedVideoAds* m_video = Install(std::make_unique<eng::ScriptedVideoAds>());
  eng::ScriptedCloudClient* m_cloud = Install(std::make_unique<eng::ScriptedCloudClient>());
  eng::RecordingAnalytics* m_analytics = Install(std::make_unique<eng::RecordingAnalytics>());

 private:
  template <class T>
  static T* Install(std::unique_ptr<T> provider) {
    T* raw = provider.get();
    eng::Services::Install(std::move(provider));
    return raw;
  }
};

}  // namespace tav::test
