#pragma once
// The outside services when the game plays against our own online service: leaderboards,
// analytics, remote settings and promotion pictures, all through one ServiceLink.
//
// The game plays on without the service. Sign-in succeeds on the device at once (the network
// session follows whenever the service answers), score reports and analytics events wait in the
// link's durable outbox until the service has them, and a page that cannot be loaded answers
// no list with the reason, as any failed load does.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/services/analytics.h"
#include "platform/services/cloud_client.h"
#include "platform/services/game_services.h"
#include "platform/services/main_thread_post.h"
#include "platform/services/remote_settings.h"
#include "platform/services/service_link.h"

namespace eng {

class ServiceGameServices final : public GameServices {
 public:
  explicit ServiceGameServices(std::shared_ptr<ServiceLink> link);
  [[nodiscard]] bool IsAvailable() const override { return true; }
  [[nodiscard]] std::optional<LocalPlayer> localPlayer() const override;
  void SignIn(DoneCallback done) override;
  [[nodiscard]] std::unique_ptr<Leaderboard> CreateLeaderboard(std::string_view id, int pageSize, UserScope userScope,
                                                               TimeScope timeScope) override;
  /// Queued durably with a fresh report id; `done` answers success once it is queued.
  void ReportScore(std::string_view leaderboardId, int64_t value, DoneCallback done) override;

 private:
  std::shared_ptr<ServiceLink> m_link;
  bool m_signedIn = false;
  LifeToken m_life;
};

class ServiceAnalytics final : public Analytics {
 public:
  explicit ServiceAnalytics(std::shared_ptr<ServiceLink> link) : m_link(std::move(link)) {}
  void LogEvent(std::string_view name, const std::vector<AnalyticsParam>& values) override;
  void SetCollectionEnabled(bool enabled) override { m_enabled = enabled; }
  void SetUserId(std::string_view id) override { m_userId = id; }
  void SetUserProperty(std::string_view name, std::string_view value) override;
  void SetMinimumSessionDuration(std::chrono::seconds) override {}
  void SetSessionTimeout(std::chrono::seconds) override {}

 private:
  std::shared_ptr<ServiceLink> m_link;
  bool m_enabled = true;
  std::string m_userId;
  std::map<std::string, std::string, std::less<>> m_properties;
};

/// Asks the service for its settings at start-up, and again on Refresh once `refreshInterval`
/// has passed since the last ask (at once after an ask that failed). The ask names the version
/// held (If-None-Match), so an unchanged document comes back without a body; values equal to
/// those held are not published again.
class ServiceRemoteSettings final : public RemoteSettings {
 public:
  ServiceRemoteSettings(std::shared_ptr<ServiceLink> link, std::chrono::seconds refreshInterval);
  void Refresh() override;
  /// An ask is on its way; the HTTP status of the last answer, 0 for none (tests, diagnostics).
  [[nodiscard]] bool Fetching() const { return m_fetching; }
  [[nodiscard]] long LastStatus() const { return m_lastStatus; }

 private:
  void Fetch();
  std::shared_ptr<ServiceLink> m_link;
  std::chrono::seconds m_interval;
  std::chrono::steady_clock::time_point m_lastAsked{};
  bool m_fetching = false;
  bool m_lastFailed = false;
  long m_lastStatus = 0;
  std::string m_etag;  // of the document whose values are held
  LifeToken m_life;
};

/// Promotion pictures from the service's picture folders; the analytics identity goes to the
/// installed analytics service.
class ServiceCloudClient final : public CloudClient {
 public:
  ServiceCloudClient(std::shared_ptr<ServiceLink> link, std::function<Analytics*()> analytics);
  void CheckDependencies(std::function<void(DependencyStatus)> done) override;
  void SetAnalyticsCollectionEnabled(bool enabled) override;
  void SetUserProperty(std::string_view name, std::string_view value) override;
  void SetUserId(std::string_view id) override;
  void SetMinimumSessionDuration(std::chrono::seconds duration) override;
  void SetSessionTimeout(std::chrono::seconds timeout) override;
  DownloadId Download(std::string_view storagePath, const std::filesystem::path& localFile,
                      DownloadCallback done) override;
  /// Downloads run one at a time on the link's worker; a cancelled one ends as Cancelled.
  void Cancel(DownloadId id) override;

 private:
  std::shared_ptr<ServiceLink> m_link;
  std::function<Analytics*()> m_analytics;
  DownloadId m_next = 1;
  std::shared_ptr<std::set<DownloadId>> m_cancelled = std::make_shared<std::set<DownloadId>>();
  std::shared_ptr<std::mutex> m_cancelMutex = std::make_shared<std::mutex>();
  LifeToken m_life;
};

}  // namespace eng
