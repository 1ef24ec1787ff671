/*
 * Turns the game's leaderboard, analytics, settings and picture calls into work for one shared
 * ServiceLink. Loads go out as jobs on the link's worker, where Call may block, and their results
 * come back through PostWhileAlive, which ties the callback to the life token of the provider that
 * asked. Scores and events take the other path: they become JSON items in the outbox, and nothing
 * here waits for their delivery. Jobs leave the providers' members alone and work on captured
 * copies; what both sides need, the cancelled downloads, sits behind a mutex.
 */
#include "platform/services/service_providers.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/services/file_remote_settings.h"
#include "platform/services/local_game_services.h"
#include "platform/services/storage_cloud_client.h"

namespace eng {
namespace {

using nlohmann::json;

std::string Reason(const ServiceReply& r) {
  if (r.status == 0) return r.error.empty() ? "the service did not answer" : r.error;
  return "HTTP " + std::to_string(r.status);
}

// Leaves `entries` unset on failure, so a caller can tell a failed load from a board that is
// empty. Parsing runs with exceptions off: broken JSON gives a discarded value, which is no object
// and ends in the error below.
ScorePage ParsePage(const ServiceReply& r, const std::string& board) {
  ScorePage page;
  if (!r.ok()) {
    page.error = Reason(r);
    return page;
  }
  const json doc = json::parse(r.body, nullptr, false);
  if (!doc.is_object() || !doc.contains("entries") || !doc["entries"].is_array()) {
    page.error = "the service answered a page that is not one";
    return page;
  }
  std::vector<LeaderboardEntry> entries;
  for (const json& e : doc["entries"]) {
    // An entry whose rank or value is missing or no integer (a rank of 1.5 or "3") is skipped
    // alone; the rest of the page still counts.
    if (!e.is_object() || !e.value("rank", json()).is_number_integer() || !e.value("value", json()).is_number_integer())
      continue;
    entries.push_back(
        {e["rank"].get<int32_t>(), e.value("name", ""), e.value("player_id", ""), e["value"].get<int64_t>()});
  }
  page.entries = std::move(entries);
  PlayerEntry own;
  own.leaderboardId = board;
  // A player without a rank on this board still gets an own entry, holding just the board id.
  if (const json o = doc.value("own", json()); o.is_object() && o.value("rank", json()).is_number_integer()) {
    own.rank = o["rank"].get<int32_t>();
    own.value = o.value("value", int64_t{0});
  }
  page.own = own;
  return page;
}

class ServiceLeaderboard final : public Leaderboard {
 public:
  ServiceLeaderboard(std::weak_ptr<ServiceLink> link, std::weak_ptr<int> owner, std::string id, int pageSize,
                     TimeScope scope)
      : m_link(std::move(link)), m_owner(std::move(owner)), m_id(std::move(id)), m_pageSize(pageSize), m_scope(scope) {}

  const std::string& id() const override { return m_id; }
  int pageSize() const override { return m_pageSize; }
  void LoadTop(PageCallback done) override { LoadFrom(1, std::move(done)); }
  // The start is read at the call and moves when a page is delivered, so wait for one page before
  // asking for the next. Before any load it is 1, the same page as LoadTop.
  void LoadNext(PageCallback done) override { LoadFrom(*m_nextStart, std::move(done)); }

 private:
  void LoadFrom(int start, PageCallback done) {
    // The id goes into the path unescaped; CreateLeaderboard has checked it before a board exists.
    const std::string path = "/v1/boards/" + m_id + "?scope=" + (m_scope == TimeScope::Week ? "week" : "all_time") +
                             "&start=" + std::to_string(start) + "&count=" + std::to_string(m_pageSize);
    // A handle may outlive the providers (a manager keeps it); the link does not wait for it.
    const std::shared_ptr<ServiceLink> link = m_link.lock();
    // With the providers gone, `done` is never called.
    if (!link) return;
    // The job takes a raw pointer because it must not own the link whose queue holds it; the
    // shared pointer above lasts only for this call.
    link->Post([link = link.get(), owner = m_owner, path, board = m_id, start, size = m_pageSize, next = m_nextStart,
                done = std::move(done)]() mutable {
      ScorePage page = ParsePage(link->Call("GET", path), board);
      PostWhileAlive(owner, [page = std::move(page), next, start, size, done = std::move(done)] {
        // Moves by the page size, not by the entries received: start 1 with size 20 gives 21.
        // After a failed load it stays, so LoadNext asks for the same page again.
        if (page.entries) *next = start + size;
        done(page);
      });
    });
  }

  std::weak_ptr<ServiceLink> m_link;
  std::weak_ptr<int> m_owner;
  std::string m_id;
  int m_pageSize;
  TimeScope m_scope;
  // Shared with the callbacks under way, since the board may be destroyed before its answer
  // arrives; `m_owner` follows the provider, not the board.
  std::shared_ptr<int> m_nextStart = std::make_shared<int>(1);
};

json ValuesJson(const std::vector<AnalyticsParam>& values) {
  json out = json::array();
  for (const AnalyticsParam& p : values) {
    if (const auto* u = std::get_if<uint64_t>(&p.value)) {
      // The service keeps signed 64-bit values; the bits of a mask survive the cast.
      out.push_back(json::array({p.name, static_cast<int64_t>(*u)}));
    } else {
      out.push_back(json::array({p.name, std::get<int64_t>(p.value)}));
    }
  }
  return out;
}

}  // namespace

ServiceGameServices::ServiceGameServices(std::shared_ptr<ServiceLink> link) : m_link(std::move(link)) {}

// The id changes once the service has given one: until then it is "device:" and the first 12
// characters of the device id. An empty name falls back to USER, then to "Player".
std::optional<LocalPlayer> ServiceGameServices::localPlayer() const {
  const std::string& name = m_link->settings().playerName;
  std::string id = m_link->playerId();
  if (id.empty()) id = "device:" + m_link->settings().deviceId.substr(0, 12);
  return LocalPlayer{name.empty() ? std::string(std::getenv("USER") ? std::getenv("USER") : "Player") : name, id,
                     m_signedIn};
}

void ServiceGameServices::SignIn(DoneCallback done) {
  // The device is the account: signing in cannot fail here, the network session comes later.
  m_signedIn = true;
  PostWhileAlive(m_life.watch(), [done = std::move(done)] { done(true, ""); });
}

std::unique_ptr<Leaderboard> ServiceGameServices::CreateLeaderboard(std::string_view id, int pageSize, UserScope,
                                                                    TimeScope timeScope) {
  // The user scope plays no part in the request. Sizes outside 1 to 100 get no board.
  if (!IsValidLeaderboardId(id) || pageSize < 1 || pageSize > 100) return nullptr;
  return std::make_unique<ServiceLeaderboard>(m_link, m_life.watch(), std::string(id), pageSize, timeScope);
}

void ServiceGameServices::ReportScore(std::string_view leaderboardId, int64_t value, DoneCallback done) {
  if (!IsValidLeaderboardId(leaderboardId) || value < 0) {
    PostWhileAlive(m_life.watch(), [done = std::move(done)] { done(false, "not a leaderboard value"); });
    return;
  }
  // The report id is made once and stored in the body, so a repeated delivery carries the same
  // one.
  m_link->Enqueue("score", leaderboardId, json{{"report_id", NewItemId()}, {"value", value}}.dump());
  PostWhileAlive(m_life.watch(), [done = std::move(done)] { done(true, ""); });
}

void ServiceAnalytics::LogEvent(std::string_view name, const std::vector<AnalyticsParam>& values) {
  if (!m_enabled) return;
  json props = json::object();
  for (const auto& [k, v] : m_properties) props[k] = v;
  // Written after the properties, so the user id wins over a property also called "user_id".
  if (!m_userId.empty()) props["user_id"] = m_userId;
  // Taken when the event happens, as the item may wait long in the outbox. The properties are
  // likewise those of this moment; later changes do not reach queued events.
  const auto now =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  m_link->Enqueue(
      "event", "",
      json{{"id", NewItemId()}, {"name", name}, {"time_us", now}, {"values", ValuesJson(values)}, {"properties", props}}
          .dump());
}

void ServiceAnalytics::SetUserProperty(std::string_view name, std::string_view value) {
  m_properties.insert_or_assign(std::string(name), std::string(value));
}

ServiceRemoteSettings::ServiceRemoteSettings(std::shared_ptr<ServiceLink> link, std::chrono::seconds refreshInterval)
    : m_link(std::move(link)), m_interval(refreshInterval) {
  Fetch();
}

void ServiceRemoteSettings::Refresh() {
  if (m_fetching) return;
  // Time counts from the ask, not the answer. With an interval of 60 s, a Refresh 40 s after a
  // good ask does nothing, while after a failed one it asks at once.
  if (!m_lastFailed && std::chrono::steady_clock::now() - m_lastAsked < m_interval) return;
  Fetch();
}

void ServiceRemoteSettings::Fetch() {
  m_fetching = true;
  m_lastAsked = std::chrono::steady_clock::now();
  std::vector<std::string> headers;
  // The tag is sent only while values are held: a 304 brings no body, and would leave a game
  // without values with nothing.
  if (HasValues() && !m_etag.empty()) headers.push_back("If-None-Match: " + m_etag);
  m_link->Post([this, link = m_link.get(), owner = m_life.watch(), headers = std::move(headers)] {
    const ServiceReply r = link->Call("GET", "/v1/settings", {}, RemoteSettingsLimits().maxBytes, headers);
    // 304 lies outside ok(), which covers 200 to 299, so it needs its own case to not count as a
    // failure.
    const bool unchanged = r.status == 304;
    auto values = r.ok() ? ParseRemoteSettings(r.body, "service settings") : std::nullopt;
    if (!r.ok() && !unchanged) log::warn("> Remote settings not fetched : {}", Reason(r));
    // Without an answer the game keeps what it holds (its defaults at first) and asks again.
    PostWhileAlive(owner, [this, status = r.status, unchanged, values = std::move(values), etag = r.etag]() mutable {
      m_fetching = false;
      m_lastStatus = status;
      // A 200 whose body does not parse is a failure too; the old values and their tag stay.
      m_lastFailed = !unchanged && !values;
      if (!values) return;
      // Replaced only together with parsed values. An answer without a tag empties it, and the
      // next ask is then unconditional.
      m_etag = std::move(etag);
      if (!PublishIfChanged(std::move(*values))) log::info("> Remote settings unchanged");
    });
  });
}

ServiceCloudClient::ServiceCloudClient(std::shared_ptr<ServiceLink> link, std::function<Analytics*()> analytics)
    : m_link(std::move(link)), m_analytics(std::move(analytics)) {}

void ServiceCloudClient::CheckDependencies(std::function<void(DependencyStatus)> done) {
  PostWhileAlive(m_life.watch(), [done = std::move(done)] { done(DependencyStatus::Available); });
}

// The getter runs at each call, so a newly installed analytics service is found; without one the
// call is dropped.
#define FORWARD_TO_ANALYTICS(call) \
  if (Analytics* a = m_analytics ? m_analytics() : nullptr) a->call
void ServiceCloudClient::SetAnalyticsCollectionEnabled(bool enabled) {
  FORWARD_TO_ANALYTICS(SetCollectionEnabled(enabled));
}
void ServiceCloudClient::SetUserProperty(std::string_view name, std::string_view value) {
  FORWARD_TO_ANALYTICS(SetUserProperty(name, value));
}
void ServiceCloudClient::SetUserId(std::string_view id) { FORWARD_TO_ANALYTICS(SetUserId(id)); }
void ServiceCloudClient::SetMinimumSessionDuration(std::chrono::seconds d) {
  FORWARD_TO_ANALYTICS(SetMinimumSessionDuration(d));
}
void ServiceCloudClient::SetSessionTimeout(std::chrono::seconds t) { FORWARD_TO_ANALYTICS(SetSessionTimeout(t)); }
#undef FORWARD_TO_ANALYTICS

DownloadId ServiceCloudClient::Download(std::string_view storagePath, const std::filesystem::path& localFile,
                                        DownloadCallback done) {
  const DownloadId id = m_next++;
  if (!IsSafeStoragePath(storagePath) || !IsSafeFileName(localFile.filename().string())) {
    log::warn("# Download refused : {}", storagePath);
    // Posted rather than called, so the caller has the id before `done` runs.
    PostWhileAlive(m_life.watch(), [done = std::move(done)] {
      done({DownloadOutcome::Failed, StorageError::Unknown, "not a storage path or local file we write"});
    });
    return id;
  }
  // The job holds its own shares of the cancel set and mutex, so they last even if the client goes
  // first.
  m_link->Post([link = m_link.get(), owner = m_life.watch(), path = std::string(storagePath), localFile, id,
                cancelled = m_cancelled, cancelMutex = m_cancelMutex, done = std::move(done)]() mutable {
    DownloadResult result;
    const auto isCancelled = [&] {
      std::lock_guard lock(*cancelMutex);
      // Erasing asks and clears the mark in one step under the lock. It happens before the
      // request, so a picture cancelled while queued costs no network traffic.
      return cancelled->erase(id) > 0;
    };
    if (isCancelled()) {
      result = {DownloadOutcome::Cancelled, StorageError::Canceled, "cancelled"};
    } else {
      const ServiceReply r = link->Call("GET", "/v1/pictures/" + path, {}, link->settings().maxPictureBytes);
      if (r.ok()) {
        // Whole or not at all: a part file renamed into place.
        std::error_code ec;
        std::filesystem::create_directories(localFile.parent_path(), ec);
        // "logo.png" is written as "logo.png.part" in the same folder, which keeps the rename
        // within one file system.
        const auto part = std::filesystem::path(localFile.string() + ".part");
        {
          // The inner block closes the stream, flushing its buffer, before the rename.
          std::ofstream out(part, std::ios::binary | std::ios::trunc);
          out.write(r.body.data(), static_cast<std::streamsize>(r.body.size()));
        }
        // Sets `ec` afresh; a folder that could not be made shows up here, as there is no part
        // file to rename.
        std::filesystem::rename(part, localFile, ec);
        result = ec ? DownloadResult{DownloadOutcome::Failed, StorageError::Unknown, ec.message()}
                    : DownloadResult{DownloadOutcome::Succeeded, StorageError::None, {}};
        // `result` already holds the message, so `ec` is free for reuse.
        if (ec) std::filesystem::remove(part, ec);
      } else {
        result = {DownloadOutcome::Failed,
                  r.status == 404   ? StorageError::ObjectNotFound
                  : r.status == 401 ? StorageError::NotAuthenticated
                  : r.status == 0   ? StorageError::RetryExceeded
                                    : StorageError::Unknown,
                  Reason(r)};
      }
    }
    PostWhileAlive(owner, [result, done = std::move(done)] { done(result); });
  });
  return id;
}

// Only leaves a mark for the worker; `done` is still called, with Cancelled, when the job's turn
// comes.
void ServiceCloudClient::Cancel(DownloadId id) {
  std::lock_guard lock(*m_cancelMutex);
  m_cancelled->insert(id);
}

}  // namespace eng
