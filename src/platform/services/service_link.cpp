/*
 * Connects the game to its HTTP service and keeps scores and analytics events in an SQLite outbox
 * until the service acknowledges or refuses them. Enqueue writes a row and wakes one worker
 * thread, which runs posted jobs first and then delivers the outbox, waiting longer after each
 * failure. Requests go through Call, which signs in when there is no token and once more when the
 * session has expired. A single mutex guards the database, token, player id and job queue; it is
 * released around network transfers and jobs, so callers on other threads wait for database work
 * but not for the network.
 */
#include "platform/services/service_link.h"

#include <curl/curl.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/device/device_info.h"

namespace eng {
namespace {

using nlohmann::json;

// Upper limit of events in one analytics request; a longer backlog is sent in several.
constexpr int kEventsPerBatch = 100;
constexpr auto kLongestRetryWait = std::chrono::seconds(60);

// Collects the answer body up to a limit given with the target string. With a limit of 65536 and
// 65000 bytes held, a chunk of 536 still fits and one of 537 aborts the transfer, which Raw then
// reports as an error.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* ctx = static_cast<std::pair<std::string*, int64_t>*>(user);
  const size_t n = size * count;
  if (static_cast<int64_t>(ctx->first->size() + n) > ctx->second) return 0;  // stops the transfer
  ctx->first->append(data, n);
  return n;
}

// Keeps the entity tag of the answer: the one header a conditional request needs back.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  const size_t n = size * count;
  // libcurl passes a header line without a terminating zero, so the length has to come from n.
  std::string_view line(data, n);
  constexpr std::string_view kName = "etag:";
  // Header names are case-insensitive, so each received character is lowered before comparing. The
  // size test comes first because std::equal would otherwise read past a short line.
  if (line.size() > kName.size() && std::equal(kName.begin(), kName.end(), line.begin(), [](char a, char b) {
        return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
      })) {
    line.remove_prefix(kName.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    // A longer tag is ignored and leaves the string as it was.
    if (line.size() <= 256) *static_cast<std::string*>(user) = line;
  }
  // Any other count would make libcurl abort the transfer, so uninteresting headers are reported
  // as consumed too.
  return n;
}

std::string OsUser() {
  if (const char* u = std::getenv("USER"); u && *u) return u;
  return "Player";
}

}  // namespace

std::string NewItemId() {
  // One generator per thread, so callers need no lock.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  // Two 64-bit numbers of 16 hex digits each, plus the terminating zero. Padding keeps the length
  // fixed: 255 is written as 00000000000000ff.
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                static_cast<unsigned long long>(rng()));
  return text;
}

struct ServiceLink::Impl {
  // Filled in before the worker starts and not changed afterwards, which is why it is read without
  // the mutex.
  ServiceLinkSettings settings;
  mutable std::mutex mutex;  // guards everything below but the worker's own curl handle
  sqlite3* db = nullptr;
  std::string token;
  std::string playerId;
  std::deque<std::function<void()>> jobs;
  std::condition_variable wake;
  bool stopping = false;
  // Starts true so that items left by an earlier run are tried without waiting for a new one.
  bool outboxDirty = true;
  std::chrono::steady_clock::time_point nextDelivery{};
  // Zero while the last delivery succeeded or none has failed yet; otherwise the current pause
  // between attempts.
  std::chrono::milliseconds retryWait{0};
  std::thread worker;

  // Runs in the constructor before the worker exists, so it takes no lock. On failure db stays
  // null: writes then fail, reads find nothing, and direct calls to the service still work.
  void OpenOutbox() {
    const auto path = settings.outbox.empty() ? Paths::DataDir() / "service_outbox.db" : settings.outbox;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
      log::error("# Service outbox cannot be opened: {}: {}", path.string(), db ? sqlite3_errmsg(db) : "no memory");
      // SQLite can hand back a handle even when opening fails, and it has to be closed; closing
      // null does nothing.
      sqlite3_close(db);
      db = nullptr;
      return;
    }
    // Waits up to two seconds for a lock held by another connection before a statement fails.
    sqlite3_busy_timeout(db, 2000);
    // AUTOINCREMENT keeps sequence numbers from being reused, so a number read earlier cannot come
    // to mean a newer item. The link table remembers the player id between runs.
    const char* schema =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, "
        "target TEXT NOT NULL, body TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS link(key TEXT PRIMARY KEY, value TEXT NOT NULL);";
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
      log::error("# Service outbox is unusable: {}: {}", path.string(), sqlite3_errmsg(db));
      sqlite3_close(db);
      db = nullptr;
      return;
    }
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM link WHERE key = 'player_id'", -1, &s, nullptr);
    if (s && sqlite3_step(s) == SQLITE_ROW) playerId = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
  }

  // Runs one statement with text parameters; answers false (and logs) when it fails.
  bool Exec(const char* sql, std::initializer_list<std::string_view> params) {
    // Callers hold the mutex, as this uses db without locking.
    if (!db) return false;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
      log::error("# Service outbox: {}", sqlite3_errmsg(db));
      return false;
    }
    int i = 1;
    for (std::string_view p : params) sqlite3_bind_text(s, i++, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) log::error("# Service outbox: {}", sqlite3_errmsg(db));
    // Success means the statement ran to its end, so a query that yields a row would count as
    // failed. This is for statements without results.
    return rc == SQLITE_DONE;
  }

  struct Item {
    int64_t seq;
    std::string target, body;
  };
  // Copies the rows out under the mutex, so the caller can send them without holding it. The mutex
  // is not recursive: neither this nor Remove may be called with it held.
  std::vector<Item> Oldest(std::string_view kind, int limit) {
    std::vector<Item> items;
    std::lock_guard lock(mutex);
    if (!db) return items;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT seq, target, body FROM outbox WHERE kind = ? ORDER BY seq LIMIT ?", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, kind.data(), static_cast<int>(kind.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 2, limit);
    while (sqlite3_step(s) == SQLITE_ROW) {
      items.push_back({sqlite3_column_int64(s, 0), reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                       reinterpret_cast<const char*>(sqlite3_column_text(s, 2))});
    }
    sqlite3_finalize(s);
    return items;
  }
  void Remove(const std::vector<Item>& items) {
    std::lock_guard lock(mutex);
    // One transaction for the whole batch saves a disk sync per row. The mutex stays held
    // throughout, so no Enqueue can slip into the transaction.
    Exec("BEGIN", {});
    for (const Item& it : items) Exec("DELETE FROM outbox WHERE seq = ?", {std::to_string(it.seq)});
    Exec("COMMIT", {});
  }

  // Performs one blocking transfer with a fresh curl handle. It uses no guarded state and must run
  // without the mutex, or other threads would wait for the network. Methods other than POST are
  // sent as curl's default, GET.
  ServiceReply Raw(const std::string& method, const std::string& path, const std::string& body,
                   const std::string& bearer, int64_t maxBytes, const std::vector<std::string>& extraHeaders = {}) {
    ServiceReply reply;
    CURL* curl = curl_easy_init();
    if (!curl) {
      reply.error = "curl_easy_init failed";
      return reply;
    }
    const std::string url = settings.address + path;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    if (!bearer.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + bearer).c_str());
    for (const std::string& h : extraHeaders) headers = curl_slist_append(headers, h.c_str());
    std::pair<std::string*, int64_t> sink{&reply.body, maxBytes};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.totalTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.etag);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "tavrin");
    if (method == "POST") {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      // curl keeps only the pointer, so body has to live until the transfer ends. The explicit
      // size lets it contain zero bytes.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    } else {
      reply.error = errorText[0] ? errorText : curl_easy_strerror(code);
      // Drops a partly received body so it cannot be taken for a complete answer.
      reply.body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
  }

  // Gets a new token for this device and stores it with the player id. The request is made without
  // the mutex, which is taken only to store the result.
  bool SignIn() {
    const std::string name = settings.playerName.empty() ? OsUser() : settings.playerName;
    const ServiceReply r =
        Raw("POST", "/v1/session", json{{"device_id", settings.deviceId}, {"name", name}}.dump(), {}, 64 * 1024);
    if (!r.ok()) {
      log::warn("> Service sign-in failed : {}", r.status ? "HTTP " + std::to_string(r.status) : r.error);
      return false;
    }
    // Exceptions are turned off: malformed text gives a discarded value that is not an object and
    // so fails the check below.
    const json doc = json::parse(r.body, nullptr, false);
    if (!doc.is_object() || !doc.contains("token") || !doc["token"].is_string() || !doc["player_id"].is_string()) {
      log::warn("# Service sign-in answered without a token");
      return false;
    }
    std::lock_guard lock(mutex);
    token = doc["token"];
    // The database is written only when the id differs from the remembered one.
    if (playerId != doc["player_id"].get<std::string>()) {
      playerId = doc["player_id"];
      Exec("INSERT OR REPLACE INTO link(key, value) VALUES('player_id', ?)", {playerId});
    }
    log::info("> Service signed in : player {}", playerId);
    return true;
  }

  // Sends a request with the current token, copied so that the mutex is free during the transfer.
  // At worst it takes four transfers: sign-in, request, new sign-in after a 401, and the request
  // again.
  ServiceReply Call(const std::string& method, const std::string& path, const std::string& body, int64_t maxBytes,
                    const std::vector<std::string>& extraHeaders = {}) {
    std::string current;
    {
      std::lock_guard lock(mutex);
      current = token;
    }
    if (current.empty()) {
      if (!SignIn()) return ServiceReply{0, {}, "not signed in to the service"};
      std::lock_guard lock(mutex);
      current = token;
    }
    ServiceReply r = Raw(method, path, body, current, maxBytes, extraHeaders);
    // If the new sign-in fails, the caller gets the original 401. The repeated request is returned
    // whatever its status, so this cannot loop.
    if (r.status == 401 && SignIn()) {  // the session ran out: once more with a new one
      std::lock_guard lock(mutex);
      current = token;
    } else {
      return r;
    }
    return Raw(method, path, body, current, maxBytes, extraHeaders);
  }

  // Sends what the outbox holds, oldest first; stops at the first item the service did not answer.
  bool Deliver() {
    for (const Item& it : Oldest("score", 1000)) {
      json doc = json::parse(it.body, nullptr, false);
      // An unreadable score is removed, as it could never be sent and would hold up those behind
      // it.
      if (!doc.is_object()) {
        log::error("# Service outbox item {} is damaged and is dropped: {}", it.seq, it.body);
        Remove({it});
        continue;
      }
      // The id is added when sending, because a score can be queued before the first sign-in has
      // supplied one.
      doc["player_id"] = playerIdNow();
      if (doc["player_id"] == "" && !SignIn()) return false;
      doc["player_id"] = playerIdNow();
      const ServiceReply r = Call("POST", "/v1/boards/" + it.target + "/scores", doc.dump(), 64 * 1024);
      if (!Settle(r, "score for " + it.target, {it})) return false;
    }
    // Each round reads the oldest batch again, relying on Settle having removed the previous one.
    // 250 events go out as 100, 100 and 50, and then an empty read ends the loop.
    for (;;) {
      const std::vector<Item> batch = Oldest("event", kEventsPerBatch);
      if (batch.empty()) break;
      json events = json::array();
      for (const Item& it : batch) {
        json e = json::parse(it.body, nullptr, false);
        // An unreadable event is left out of the request but stays in the batch, so it is removed
        // along with the others.
        if (e.is_object()) events.push_back(std::move(e));
      }
      const ServiceReply r = Call("POST", "/v1/analytics", json{{"events", events}}.dump(), 64 * 1024);
      if (!Settle(r, std::to_string(batch.size()) + " analytics events", batch)) return false;
    }
    return true;
  }

  // Removes acknowledged items and items the service refuses for good; false: try later.
  bool Settle(const ServiceReply& r, const std::string& what, const std::vector<Item>& items) {
    if (r.ok()) {
      Remove(items);
      return true;
    }
    // Repeating these would bring the same refusal, and a kept item blocks everything behind it
    // because Deliver stops there. Other failures, such as a 500 or no connection, keep the items.
    if (r.status == 400 || r.status == 403 || r.status == 404 || r.status == 413) {
      log::error("# Service refused {} (HTTP {}): {}; it is dropped", what, r.status, r.body);
      Remove(items);
      return true;
    }
    log::warn("> Service unreachable, {} kept for later : {}", what,
              r.status ? "HTTP " + std::to_string(r.status) : r.error);
    return false;
  }

  std::string playerIdNow() {
    std::lock_guard lock(mutex);
    return playerId;
  }

  // The worker's loop. The mutex is held except while a job or a delivery runs, so both may use
  // functions that lock it. Jobs still queued when stopping is set are not run.
  void Run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (!jobs.empty()) {
        auto job = std::move(jobs.front());
        jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
        continue;
      }
      const auto now = std::chrono::steady_clock::now();
      if (outboxDirty && now >= nextDelivery) {
        // Cleared before delivering, so an Enqueue during the delivery sets it again and causes
        // another pass.
        outboxDirty = false;
        lock.unlock();
        const bool delivered = Deliver();
        lock.lock();
        if (delivered) {
          retryWait = std::chrono::milliseconds(0);
        } else {
          outboxDirty = true;
          // Doubles the pause up to the limit. With a retryAfter of 5 s the pauses are 5, 10, 20,
          // 40 and then 60 s.
          retryWait = std::min<std::chrono::milliseconds>(retryWait.count() ? retryWait * 2 : settings.retryAfter,
                                                          kLongestRetryWait);
          nextDelivery = std::chrono::steady_clock::now() + retryWait;
        }
        continue;
      }
      // During a pause a new item wakes the worker but does not shorten the wait; a posted job
      // does run at once. Every wake-up goes back to the checks above, so spurious ones do no
      // harm.
      if (outboxDirty)
        wake.wait_until(lock, nextDelivery);
      else
        wake.wait(lock);
    }
  }
};

ServiceLink::ServiceLink(ServiceLinkSettings settings) : m_impl(std::make_unique<Impl>()) {
  // curl's global setup must be done once per process, before handles are used, however many links
  // are created.
  static std::once_flag curlInit;
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  m_impl->settings = std::move(settings);
  // Paths start with a slash, so trailing ones are removed to avoid a double slash in the URL.
  while (!m_impl->settings.address.empty() && m_impl->settings.address.back() == '/')
    m_impl->settings.address.pop_back();
  if (m_impl->settings.deviceId.empty()) m_impl->settings.deviceId = DeviceUniqueId(Paths::DataDir());
  m_impl->OpenOutbox();
  // Started last, since the worker immediately reads the settings and database prepared above.
  m_impl->worker = std::thread([impl = m_impl.get()] { impl->Run(); });
}

ServiceLink::~ServiceLink() {
  bool deliverNow = false;
  {
    std::lock_guard lock(m_impl->mutex);
    m_impl->stopping = true;
    // The final attempt is skipped while deliveries are failing, so an unreachable service does
    // not hold up shutdown again.
    deliverNow = m_impl->outboxDirty && m_impl->retryWait.count() == 0;
  }
  m_impl->wake.notify_all();
  // Waits for a running job or delivery to finish. Afterwards this thread alone uses the Impl, so
  // it can deliver and then close the database.
  m_impl->worker.join();
  // What was queued in the last moments of a run goes out now if the service answers; whatever
  // it does not acknowledge stays in the outbox for the next run.
  if (deliverNow) m_impl->Deliver();
  sqlite3_close(m_impl->db);
}

const ServiceLinkSettings& ServiceLink::settings() const { return m_impl->settings; }

std::string ServiceLink::playerId() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->playerId;
}

// Stores the item before returning, so it can survive the end of the program; sending is left to
// the worker.
void ServiceLink::Enqueue(std::string_view kind, std::string_view target, std::string_view body) {
  {
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->Exec("INSERT INTO outbox(kind, target, body) VALUES(?, ?, ?)", {kind, target, body}))
      log::error("# Service outbox lost a {} for {}: {}", kind, target, body);
    m_impl->outboxDirty = true;
  }
  m_impl->wake.notify_all();
}

// Items being sent still count until the service's answer has been settled.
int ServiceLink::Pending(std::string_view kind) const {
  std::lock_guard lock(m_impl->mutex);
  if (!m_impl->db) return 0;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(m_impl->db, "SELECT count(*) FROM outbox WHERE kind = ?", -1, &s, nullptr);
  sqlite3_bind_text(s, 1, kind.data(), static_cast<int>(kind.size()), SQLITE_TRANSIENT);
  const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
  sqlite3_finalize(s);
  return n;
}

void ServiceLink::Post(std::function<void()> job) {
  {
    std::lock_guard lock(m_impl->mutex);
    m_impl->jobs.push_back(std::move(job));
  }
  m_impl->wake.notify_all();
}

// Runs on the calling thread and blocks for the network; called inside a posted job, that thread
// is the worker.
ServiceReply ServiceLink::Call(const std::string& method, const std::string& path, const std::string& body,
                               int64_t maxBytes, const std::vector<std::string>& headers) {
  return m_impl->Call(method, path, body, maxBytes, headers);
}

}  // namespace eng
