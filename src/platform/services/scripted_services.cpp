/*
 * Implements test doubles for adverts, video, game services and cloud downloads. A call first
 * records its request, then either posts the scripted answer to the main-loop queue or parks the
 * callback until the test completes it. Advert objects share a record with their network, so a
 * test can still read the record after the object is destroyed, while a raw pointer in the record
 * reaches the live object. Completing functions take the parked callback out before they run it,
 * so a callback may issue new requests at once. Posted answers carry a lifetime guard where they
 * touch the object that posted them.
 */
#include "platform/services/scripted_services.h"

#include "platform/core/main_queue.h"
#include "platform/core/resources.h"
#include "platform/services/main_thread_post.h"

namespace eng {
namespace {

// --- advertising ---

// Scripted objects answer by the script as it stood when they were made.
class ScriptedBanner final : public BannerView {
 public:
  ScriptedBanner(std::shared_ptr<ScriptedAdNetwork::BannerRecord> record, ScriptedLoad load, std::string message)
      : m_record(std::move(record)), m_load(load), m_message(std::move(message)) {
    // The record points back at the live view so the static FinishLoad and FailLoad can raise its
    // events. The destructor clears the pointer, which turns those calls into no-ops for a
    // destroyed banner.
    m_record->view = this;
  }
  ~ScriptedBanner() override { m_record->view = nullptr; }

  void Load() override {
    ++m_record->loadRequests;
    // The request is counted but nothing is posted; the test answers through FinishLoad or
    // FailLoad.
    if (m_load == ScriptedLoad::Pending) return;
    // The lambda uses `this`, so it runs only if the banner still exists when the queue is
    // drained.
    PostWhileAlive(m_life.watch(), [this] {
      if (m_load == ScriptedLoad::Loaded)
        loaded.Raise();
      else
        failed.Raise(m_message);
    });
  }
  void Show() override {
    ++m_record->shows;
    m_record->visible = true;
  }
  void Hide() override {
    ++m_record->hides;
    m_record->visible = false;
  }
  [[nodiscard]] bool IsVisible() const override { return m_record->visible; }

 private:
  std::shared_ptr<ScriptedAdNetwork::BannerRecord> m_record;
  ScriptedLoad m_load;
  std::string m_message;
  LifeToken m_life;
};

// One full-page advert, moving from loaded to on screen to closed. The state lives in the shared
// record, because the static functions of the network change it as well.
class ScriptedFullPage final : public FullPageAd {
 public:
  ScriptedFullPage(std::shared_ptr<ScriptedAdNetwork::FullPageRecord> record, ScriptedLoad load, std::string message,
                   bool autoClose)
      : m_record(std::move(record)), m_load(load), m_message(std::move(message)), m_autoClose(autoClose) {
    m_record->ad = this;
  }
  ~ScriptedFullPage() override { m_record->ad = nullptr; }

  void Load() override {
    ++m_record->loadRequests;
    if (m_load == ScriptedLoad::Pending) return;
    PostWhileAlive(m_life.watch(), [this] {
      if (m_load == ScriptedLoad::Loaded) {
        // Set before the raise, so a loaded handler can call Show at once and get past its check.
        m_record->loaded = true;
        loaded.Raise();
      } else {
        failed.Raise(m_message);
      }
    });
  }
  [[nodiscard]] bool IsLoaded() const override { return m_record->loaded; }
  void Show() override {
    // A show without a finished load, or while the advert is already up, is ignored and not
    // counted.
    if (!m_record->loaded || m_record->onScreen) return;
    ++m_record->shows;
    // A load pays for one show: showing again needs another Load, even after the advert is closed.
    m_record->loaded = false;
    m_record->onScreen = true;
    PostWhileAlive(m_life.watch(), [this] {
      opening.Raise();
      if (m_autoClose) ScriptedAdNetwork::Close(*m_record);
    });
  }

 private:
  std::shared_ptr<ScriptedAdNetwork::FullPageRecord> m_record;
  ScriptedLoad m_load;
  std::string m_message;
  bool m_autoClose;
  LifeToken m_life;
};

}  // namespace

bool ScriptedAdNetwork::Initialize(std::string_view appId) {
  initializedWith.emplace_back(appId);
  return initializeSucceeds;
}

std::unique_ptr<BannerView> ScriptedAdNetwork::CreateBanner(std::string_view unitId, BannerSize size,
                                                            BannerPosition position) {
  // A refusal leaves no record, so banners() lists only the banners that were really made.
  if (refuseBanners) return nullptr;
  auto record = std::make_shared<BannerRecord>();
  record->unitId = unitId;
  record->size = size;
  record->position = position;
  m_banners.push_back(record);
  return std::make_unique<ScriptedBanner>(record, bannerLoad, failMessage);
}

std::unique_ptr<FullPageAd> ScriptedAdNetwork::CreateFullPage(std::string_view unitId) {
  if (refuseFullPages) return nullptr;
  auto record = std::make_shared<FullPageRecord>();
  record->unitId = unitId;
  m_fullPages.push_back(record);
  return std::make_unique<ScriptedFullPage>(record, fullPageLoad, failMessage, autoCloseFullPage);
}

ScriptedAdNetwork::BannerRecord* ScriptedAdNetwork::banner(BannerPosition position) const {
  // Searches from the newest record back: with banners made at bottom, top, bottom, asking for the
  // bottom gives the third. Its view may already be null.
  for (auto it = m_banners.rbegin(); it != m_banners.rend(); ++it)
    if ((*it)->position == position) return it->get();
  return nullptr;
}

void ScriptedAdNetwork::FinishLoad(BannerRecord& banner) {
  if (banner.view) banner.view->loaded.Raise();
}
void ScriptedAdNetwork::FailLoad(BannerRecord& banner, const std::string& message) {
  if (banner.view) banner.view->failed.Raise(message);
}
void ScriptedAdNetwork::FinishLoad(FullPageRecord& ad) {
  if (!ad.ad) return;
  // Unlike the banner overload this has state to update, and does so before the handlers run.
  ad.loaded = true;
  ad.ad->loaded.Raise();
}
void ScriptedAdNetwork::FailLoad(FullPageRecord& ad, const std::string& message) {
  if (ad.ad) ad.ad->failed.Raise(message);
}
void ScriptedAdNetwork::Close(FullPageRecord& ad) {
  if (!ad.ad || !ad.onScreen) return;
  // Cleared before the raise because a closed handler may destroy the advert; it also makes a
  // second Close for the same show do nothing.
  ad.onScreen = false;
  ad.ad->closed.Raise();
}

// --- video ---

bool ScriptedVideoAds::IsReady(std::string_view placement) const {
  readyQueries.emplace_back(placement);
  // A placement is not ready while any show is pending, since only one result callback can be
  // parked at a time.
  return readyPlacements.contains(placement) && !m_pending;
}

bool ScriptedVideoAds::Show(std::string_view placement, std::function<void(VideoResult)> onResult) {
  if (!readyPlacements.contains(placement) || m_pending) return false;
  shown.emplace_back(placement);
  // Show has already checked that the placement is present, so find cannot give end() here.
  if (!readyAfterShow) readyPlacements.erase(readyPlacements.find(placement));
  if (!result) {
    m_pending = std::move(onResult);
    return true;
  }
  // The result is copied now, so changing the script before the drain does not alter this answer.
  // Nothing of the object is captured, so no lifetime guard is needed.
  if (onResult) PostToMainThread([onResult = std::move(onResult), r = *result] { onResult(r); });
  return true;
}

void ScriptedVideoAds::Finish(VideoResult r) {
  auto done = std::move(m_pending);
  // Emptied explicitly, since a moved-from std::function has no specified state and m_pending
  // decides whether a show is running. Doing it before the callback lets that callback start the
  // next show.
  m_pending = {};
  if (done) done(r);
}

// --- game services ---

namespace {

// A handle that forwards loads to the service that made it. It may outlive that service, hence the
// weak reference beside the raw owner pointer.
class ScriptedLeaderboard final : public Leaderboard {
 public:
  ScriptedLeaderboard(ScriptedGameServices* owner, std::weak_ptr<int> alive, ScriptedGameServices::LoadRequest base)
      : m_owner(owner), m_alive(std::move(alive)), m_base(std::move(base)) {}
  [[nodiscard]] const std::string& id() const override { return m_base.leaderboardId; }
  [[nodiscard]] int pageSize() const override { return m_base.pageSize; }
  void LoadTop(PageCallback done) override { Load(true, std::move(done)); }
  void LoadNext(PageCallback done) override { Load(false, std::move(done)); }

 private:
  void Load(bool top, PageCallback done) {
    // With the service gone the load is dropped: nothing is recorded and `done` is not called.
    if (m_alive.expired()) return;
    auto request = m_base;
    // Set on a copy for each load, so the value of `top` stored in m_base has no effect.
    request.top = top;
    m_owner->Load(request, std::move(done));
  }
  ScriptedGameServices* m_owner;
  std::weak_ptr<int> m_alive;
  ScriptedGameServices::LoadRequest m_base;
};

}  // namespace

ScorePage ScriptedGameServices::Page(std::vector<LeaderboardEntry> entries, std::optional<PlayerEntry> own) {
  ScorePage p;
  p.entries = std::move(entries);
  p.own = std::move(own);
  return p;
}

ScorePage ScriptedGameServices::MissingPage(std::string error, std::optional<PlayerEntry> own) {
  ScorePage p;
  p.error = std::move(error);
  p.own = std::move(own);
  return p;
}

void ScriptedGameServices::AfterSignIn(bool success) {
  // A failed sign-in leaves the player as it was; it does not sign out one already signed in.
  if (success && player) player->signedIn = true;
}

void ScriptedGameServices::SignIn(DoneCallback done) {
  ++signInCalls;
  if (!signInAnswer) {
    m_pendingSignIn = std::move(done);
    return;
  }
  const SignInAnswer answer = *signInAnswer;
  PostWhileAlive(m_alive, [this, done = std::move(done), answer] {
    // The player is updated before the callback, which can therefore read the new state from
    // localPlayer().
    AfterSignIn(answer.success);
    if (done) done(answer.success, answer.error);
  });
}

void ScriptedGameServices::CompleteSignIn(bool success, const std::string& error) {
  auto done = std::move(m_pendingSignIn);
  m_pendingSignIn = {};
  AfterSignIn(success);
  if (done) done(success, error);
}

std::unique_ptr<Leaderboard> ScriptedGameServices::CreateLeaderboard(std::string_view id, int pageSize,
                                                                     UserScope userScope, TimeScope timeScope) {
  if (!available || refusedLeaderboards.contains(id)) return nullptr;
  return std::make_unique<ScriptedLeaderboard>(this, m_alive,
                                               LoadRequest{std::string(id), pageSize, userScope, timeScope, true});
}

void ScriptedGameServices::Load(const LoadRequest& request, PageCallback done) {
  loads.push_back(request);
  // The load was recorded above in either case. Scripted pages are used up front to back, one per
  // load; once they run out, loads queue for DeliverPage.
  if (pages.empty()) {
    m_pendingLoads.push_back(std::move(done));
    return;
  }
  ScorePage page = std::move(pages.front());
  pages.pop_front();
  if (done) PostToMainThread([done = std::move(done), page = std::move(page)] { done(page); });
}

void ScriptedGameServices::DeliverPage(const ScorePage& page) {
  if (m_pendingLoads.empty()) return;
  auto done = std::move(m_pendingLoads.front());
  m_pendingLoads.pop_front();
  // An empty callback still took a place in the queue, so the call has used up that load.
  if (done) done(page);
}

void ScriptedGameServices::ReportScore(std::string_view leaderboardId, int64_t value, DoneCallback done) {
  reports.push_back({std::string(leaderboardId), value});
  // Holding wins over scripted answers, which stay unused in reportAnswers meanwhile.
  if (holdReports) {
    m_pendingReports.push_back(std::move(done));
    return;
  }
  // Default-constructed, this is a success, which is what a report gets when no answer is
  // scripted.
  ReportAnswer answer;
  if (!reportAnswers.empty()) {
    answer = reportAnswers.front();
    reportAnswers.pop_front();
  }
  if (done) PostToMainThread([done = std::move(done), answer] { done(answer.success, answer.error); });
}

void ScriptedGameServices::CompleteReport(bool success, const std::string& error) {
  if (m_pendingReports.empty()) return;
  auto done = std::move(m_pendingReports.front());
  m_pendingReports.pop_front();
  if (done) done(success, error);
}

// --- cloud ---

void ScriptedCloudClient::CheckDependencies(std::function<void(DependencyStatus)> done) {
  ++dependencyChecks;
  if (!dependencyAnswer) {
    m_pendingChecks.push_back(std::move(done));
    return;
  }
  if (done) PostToMainThread([done = std::move(done), s = *dependencyAnswer] { done(s); });
}

void ScriptedCloudClient::AnswerDependencies(DependencyStatus status) {
  // Moved to a local list so that a callback which checks again joins a fresh list and waits for
  // the next answer, without disturbing this loop.
  auto pending = std::move(m_pendingChecks);
  m_pendingChecks.clear();
  for (auto& done : pending)
    if (done) done(status);
}

// Turns a scripted answer into a result and marks the request finished whatever the outcome.
// Success also writes the content to the local file, and a failed write becomes a failed download.
DownloadResult ScriptedCloudClient::Apply(DownloadRequest& request, const Answer& answer) {
  request.finished = true;
  switch (answer.kind) {
    case Answer::Kind::Succeed:
      if (WriteFileAtomic(request.localFile, answer.content))
        return {DownloadOutcome::Succeeded, StorageError::None, {}};
      return {DownloadOutcome::Failed, StorageError::Unknown, "cannot write " + request.localFile.string()};
    case Answer::Kind::Fail:
      return {DownloadOutcome::Failed, answer.error, "scripted failure"};
    case Answer::Kind::Cancel:
    // Both callers deal with Pending before they get here; the case is listed with Cancel to
    // complete the switch.
    case Answer::Kind::Pending:
      break;
  }
  return {DownloadOutcome::Cancelled, StorageError::Canceled, "cancelled"};
}

DownloadId ScriptedCloudClient::Download(std::string_view storagePath, const std::filesystem::path& localFile,
                                         DownloadCallback done) {
  const DownloadId id = m_next++;
  downloads.push_back({id, std::string(storagePath), localFile, false});
  auto it = answers.find(storagePath);
  const Answer answer = it == answers.end() ? defaultAnswer : it->second;
  if (answer.kind == Answer::Kind::Pending) {
    m_pendingDownloads[id] = std::move(done);
    return id;
  }
  // The file is written during this call; only the callback waits for the queue.
  DownloadResult result = Apply(downloads.back(), answer);
  if (done) PostToMainThread([done = std::move(done), result = std::move(result)] { done(result); });
  return id;
}

void ScriptedCloudClient::CompleteDownload(DownloadId id, const Answer& answer) {
  auto it = m_pendingDownloads.find(id);
  if (it == m_pendingDownloads.end()) return;
  DownloadCallback done = std::move(it->second);
  // Removed before the callback runs, so a Cancel or second completion from inside it finds
  // nothing.
  m_pendingDownloads.erase(it);
  for (auto& request : downloads) {
    if (request.id != id) continue;
    // Pending cannot end a download, so it is taken as a cancellation.
    DownloadResult result = Apply(request, answer.kind == Answer::Kind::Pending ? Answer::Cancel() : answer);
    if (done) done(result);
    // Leaving at once matters: the callback may have started a download, and growing `downloads`
    // would invalidate this loop's iterators.
    return;
  }
}

void ScriptedCloudClient::Cancel(DownloadId id) {
  auto it = m_pendingDownloads.find(id);
  // Only parked downloads can be cancelled. One answered by the script has its result queued
  // already, and its callback still gets that result.
  if (it == m_pendingDownloads.end()) return;
  DownloadCallback done = std::move(it->second);
  m_pendingDownloads.erase(it);
  for (auto& request : downloads)
    if (request.id == id) request.finished = true;
  if (done)
    PostToMainThread([done = std::move(done)] {
      done({DownloadOutcome::Cancelled, StorageError::Canceled, "cancelled"});
    });
}

}  // namespace eng
