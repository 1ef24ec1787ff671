#pragma once
// Providers for tests: every answer is scripted, every request is recorded. An answer scripted
// in advance is delivered like a real one, through the main-loop queue after the asking call
// has returned; an answer left pending waits until the test delivers it with a Complete/Finish
// call, which raises it at once.
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/services/ad_network.h"
#include "platform/services/analytics.h"
#include "platform/services/cloud_client.h"
#include "platform/services/game_services.h"
#include "platform/services/remote_settings.h"
#include "platform/services/video_ads.h"

namespace eng {

// --- advertising network --------------------------------------------------------------------

enum class ScriptedLoad { Loaded, Failed, Pending };

class ScriptedAdNetwork final : public AdNetwork {
 public:
  struct BannerRecord {
    std::string unitId;
    BannerSize size = BannerSize::AdaptiveFullWidth;
    BannerPosition position = BannerPosition::Bottom;
    int loadRequests = 0;
    int shows = 0;
    int hides = 0;
    bool visible = false;
    BannerView* view = nullptr;  // null once destroyed
  };
  struct FullPageRecord {
    std::string unitId;
    int loadRequests = 0;
    int shows = 0;
    bool loaded = false;
    bool onScreen = false;
    FullPageAd* ad = nullptr;  // null once destroyed
  };

  // Script.
  bool initializeSucceeds = true;
  bool refuseBanners = false;
  bool refuseFullPages = false;
  ScriptedLoad bannerLoad = ScriptedLoad::Loaded;
  ScriptedLoad fullPageLoad = ScriptedLoad::Loaded;
  std::string failMessage = "No fill";
  bool autoCloseFullPage = false;  // closed right after opening

  // Record.
  std::vector<std::string> initializedWith;
  [[nodiscard]] const std::vector<std::shared_ptr<BannerRecord>>& banners() const { return m_banners; }
  [[nodiscard]] const std::vector<std::shared_ptr<FullPageRecord>>& fullPages() const { return m_fullPages; }
  [[nodiscard]] BannerRecord* banner(BannerPosition position) const;  // the last made there
  [[nodiscard]] FullPageRecord* lastFullPage() const {
    return m_fullPages.empty() ? nullptr : m_fullPages.back().get();
  }

  // Drive pending answers of live objects.
  static void FinishLoad(BannerRecord& banner);
  static void FailLoad(BannerRecord& banner, const std::string& message);
  static void FinishLoad(FullPageRecord& ad);
  static void FailLoad(FullPageRecord& ad, const std::string& message);
  /// The player closes the advert on screen.
  static void Close(FullPageRecord& ad);

  bool Initialize(std::string_view appId) override;
  [[nodiscard]] std::unique_ptr<BannerView> CreateBanner(std::string_view unitId, BannerSize size,
                                                         BannerPosition position) override;
  [[nodiscard]] std::unique_ptr<FullPageAd> CreateFullPage(std::string_view unitId) override;

 private:
  std::vector<std::shared_ptr<BannerRecord>> m_banners;
  std::vector<std::shared_ptr<FullPageRecord>> m_fullPages;
};

// --- video adverts --------------------------------------------------------------------------

class ScriptedVideoAds final : public VideoAds {
 public:
  // Script: placements that are ready ("" is the default placement), and the result of a show
  // (nothing: pending until Finish).
  std::set<std::string, std::less<>> readyPlacements = {"video"};
  std::optional<VideoResult> result = VideoResult::Finished;
  bool readyAfterShow = true;

  // Record.
  std::vector<std::string> shown;
  mutable std::vector<std::string> readyQueries;
  [[nodiscard]] bool HasPending() const { return static_cast<bool>(m_pending); }

  /// Delivers the result of the pending show.
  void Finish(VideoResult result);

  [[nodiscard]] bool IsReady(std::string_view placement) const override;
  bool Show(std::string_view placement, std::function<void(VideoResult)> onResult) override;

 private:
  std::function<void(VideoResult)> m_pending;
};

// --- game services --------------------------------------------------------------------------

class ScriptedGameServices final : public GameServices {
 public:
  struct SignInAnswer {
    bool success = true;
    std::string error;
  };
  struct ReportAnswer {
    bool success = true;
    std::string error;
  };
  struct LoadRequest {
    std::string leaderboardId;
    int pageSize = 0;
    UserScope userScope = UserScope::Global;
    TimeScope timeScope = TimeScope::AllTime;
    bool top = true;
  };
  struct Report {
    std::string leaderboardId;
    int64_t value = 0;
  };

  // Script.
  bool available = true;
  std::optional<LocalPlayer> player = LocalPlayer{"Player", "player-1", false};
  std::optional<SignInAnswer> signInAnswer = SignInAnswer{};  // nothing: pending
  std::set<std::string, std::less<>> refusedLeaderboards;     // CreateLeaderboard answers null
  std::deque<ScorePage> pages;                                // one per load; none left: pending
  std::deque<ReportAnswer> reportAnswers;                     // none left: success
  bool holdReports = false;                                   // reports wait for CompleteReport

  // Record.
  int signInCalls = 0;
  std::vector<LoadRequest> loads;
  std::vector<Report> reports;
  [[nodiscard]] size_t pendingLoads() const { return m_pendingLoads.size(); }
  [[nodiscard]] size_t pendingReports() const { return m_pendingReports.size(); }

  /// Page answers to script with.
  [[nodiscard]] static ScorePage Page(std::vector<LeaderboardEntry> entries, std::optional<PlayerEntry> own);
  [[nodiscard]] static ScorePage MissingPage(std::string error, std::optional<PlayerEntry> own = std::nullopt);

  void CompleteSignIn(bool success, const std::string& error = {});
  void DeliverPage(const ScorePage& page);                           // to the oldest pending load
  void CompleteReport(bool success, const std::string& error = {});  // the oldest pending report

  [[nodiscard]] bool IsAvailable() const override { return available; }
  [[nodiscard]] std::optional<LocalPlayer> localPlayer() const override { return available ? player : std::nullopt; }
  void SignIn(DoneCallback done) override;
  [[nodiscard]] std::unique_ptr<Leaderboard> CreateLeaderboard(std::string_view id, int pageSize, UserScope userScope,
                                                               TimeScope timeScope) override;
  void ReportScore(std::string_view leaderboardId, int64_t value, DoneCallback done) override;

  void Load(const LoadRequest& request, PageCallback done);  // used by the scripted handles

 private:
  void AfterSignIn(bool success);
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // guards handles and posted answers
  DoneCallback m_pendingSignIn;
  std::deque<PageCallback> m_pendingLoads;
  std::deque<DoneCallback> m_pendingReports;
};

// --- cloud client ---------------------------------------------------------------------------

class ScriptedCloudClient final : public CloudClient {
 public:
  struct Answer {
    enum class Kind { Succeed, Fail, Cancel, Pending };
    Kind kind = Kind::Succeed;
    std::string content;                         // written to the local file on success
    StorageError error = StorageError::Unknown;  // for Fail
    static Answer Succeed(std::string content) { return {Kind::Succeed, std::move(content), StorageError::None}; }
    static Answer Fail(StorageError error) { return {Kind::Fail, {}, error}; }
    static Answer Cancel() { return {Kind::Cancel, {}, StorageError::Canceled}; }
    static Answer Pending() { return {Kind::Pending, {}, StorageError::None}; }
  };
  struct DownloadRequest {
    DownloadId id = 0;
    std::string storagePath;
    std::filesystem::path localFile;
    bool finished = false;
  };

  // Script.
  std::optional<DependencyStatus> dependencyAnswer = DependencyStatus::Available;  // nothing: pending
  std::map<std::string, Answer, std::less<>> answers;                              // by storage path
  Answer defaultAnswer = Answer::Succeed("picture");

  // Record.
  int dependencyChecks = 0;
  std::vector<DownloadRequest> downloads;
  std::optional<bool> collectionEnabled;
  std::string userId;
  std::map<std::string, std::string, std::less<>> userProperties;
  std::optional<std::chrono::seconds> minimumSessionDuration;
  std::optional<std::chrono::seconds> sessionTimeout;

  void AnswerDependencies(DependencyStatus status);
  /// Ends a pending download as scripted by `answer`.
  void CompleteDownload(DownloadId id, const Answer& answer);

  void CheckDependencies(std::function<void(DependencyStatus)> done) override;
  void SetAnalyticsCollectionEnabled(bool enabled) override { collectionEnabled = enabled; }
  void SetUserProperty(std::string_view name, std::string_view value) override {
    userProperties[std::string(name)] = std::string(value);
  }
  void SetUserId(std::string_view id) override { userId = id; }
  void SetMinimumSessionDuration(std::chrono::seconds d) override { minimumSessionDuration = d; }
  void SetSessionTimeout(std::chrono::seconds t) override { sessionTimeout = t; }
  DownloadId Download(std::string_view storagePath, const std::filesystem::path& localFile,
                      DownloadCallback done) override;
  void Cancel(DownloadId id) override;

 private:
  DownloadResult Apply(DownloadRequest& request, const Answer& answer);
  std::vector<std::function<void(DependencyStatus)>> m_pendingChecks;
  std::map<DownloadId, DownloadCallback> m_pendingDownloads;
  DownloadId m_next = 1;
};

// --- remote settings ------------------------------------------------------------------------

class ScriptedRemoteSettings final : public RemoteSettings {
 public:
  /// Values arrive now (on the calling, main, thread).
  void Deliver(std::map<std::string, int64_t, std::less<>> values) { Publish(std::move(values)); }
  void Refresh() override { ++refreshes; }
  int refreshes = 0;
};

// --- analytics ------------------------------------------------------------------------------

class RecordingAnalytics final : public Analytics {
 public:
  struct Event {
    std::string name;
    std::vector<AnalyticsParam> values;
  };
  std::vector<Event> events;
  bool collectionEnabled = true;
  std::string userId;
  std::map<std::string, std::string, std::less<>> userProperties;
  std::optional<std::chrono::seconds> minimumSessionDuration;
  std::optional<std::chrono::seconds> sessionTimeout;

  void LogEvent(std::string_view name, const std::vector<AnalyticsParam>& values) override {
    if (collectionEnabled) events.push_back({std::string(name), values});
  }
  void SetCollectionEnabled(bool enabled) override { collectionEnabled = enabled; }
  void SetUserId(std::string_view id) override { userId = id; }
  void SetUserProperty(std::string_view name, std::string_view value) override {
    userProperties[std::string(name)] = std::string(value);
  }
  void SetMinimumSessionDuration(std::chrono::seconds d) override { minimumSessionDuration = d; }
  void SetSessionTimeout(std::chrono::seconds t) override { sessionTimeout = t; }
};

}  // namespace eng
