#include "platform/store/settings_store.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>
#include "platform/core/log.h"

namespace eng {
namespace {

// The settings table. Existing files are recognised by its columns (HasOurColumns).
constexpr const char* kCreateTable =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL CHECK(type IN "
    "('int','float','string')), value NOT NULL)";

// Written into the file header so a store is told apart from any other SQLite file ("TAVR").
constexpr int kApplicationId = 0x54415652;

// Files that travel with a database and must move aside with it, or a stale write-ahead log
// would be replayed into the fresh store.
constexpr std::array<const char*, 4> kCompanionSuffixes = {"", "-wal", "-shm", "-journal"};

enum Query : std::size_t { kGet, kHas, kSet, kDelete, kDeleteAll, kBegin, kCommit, kRollback, kList, kQueryCount };

constexpr std::array<const char*, kQueryCount> kQueryText = {
    "SELECT type, value FROM prefs WHERE key = ?1",
    "SELECT 1 FROM prefs WHERE key = ?1",
    "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
    "DELETE FROM prefs WHERE key = ?1",
    "DELETE FROM prefs",
    // IMMEDIATE takes the write lock up front, so a batch waits for another writer at its start
    // instead of failing half-way.
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SELECT key, type, value FROM prefs ORDER BY key",
};

// Resets a cached statement when the call that used it ends, so no read transaction stays open.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) : m_statement(statement) {}
  ~StatementUse() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

  void Bind(int index, std::string_view text) {
    sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }
  int Step() { return sqlite3_step(m_statement); }
  [[nodiscard]] sqlite3_stmt* Get() const { return m_statement; }

 private:
  sqlite3_stmt* m_statement;
};

std::string_view ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text == nullptr ? std::string_view{}
                         : std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

std::string ShortestText(double value) {
  std::array<char, 32> buffer{};
  const float narrow = static_cast<float>(value);
  const auto result = static_cast<double>(narrow) == value
                          ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), narrow)
                          : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string ValueText(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return std::to_string(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return ShortestText(sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
      return std::string(ColumnText(statement, column));
    default:
      return fmt::format("<{} bytes>", sqlite3_column_bytes(statement, column));
  }
}

bool IsDamage(int resultCode) {
  const int primary = resultCode & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string DatedStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::array<char, 32> text{};
  const std::size_t size = std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &local);
  return std::string(text.data(), size);
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, std::string_view suffix) {
  std::filesystem::path result = file;
  result += std::string(suffix);
  return result;
}

// The first "<file>.damaged-<stamp>[-n]" under which neither the file nor a companion exists.
std::filesystem::path AsideName(const std::filesystem::path& file) {
  const std::string base = ".damaged-" + DatedStamp();
  for (int attempt = 1;; ++attempt) {
    const std::filesystem::path candidate = WithSuffix(file, attempt == 1 ? base : fmt::format("{}-{}", base, attempt));
    bool free = true;
    for (const char* suffix : kCompanionSuffixes) {
      std::error_code ec;
      free = free && !std::filesystem::exists(WithSuffix(candidate, suffix), ec);
    }
    if (free) return candidate;
  }
}

enum class OpenOutcome { Ready, Damaged, Failed };

// The browser build has no threads: there every commit syncs before it returns.
#if defined(__EMSCRIPTEN__)
constexpr bool kSyncInBackground = false;
#else
constexpr bool kSyncInBackground = true;
#endif

// How long the flusher waits before trying again a checkpoint that another connection's read
// held back, so that the log still reaches the disk without a new commit to wake it.
constexpr std::chrono::milliseconds kCheckpointRetry{100};

// Forces the main connection's commits to the disk on a thread of its own. The main connection
// commits with synchronous=OFF and never checkpoints, so a commit costs no disk wait; this one,
// with its own connection at synchronous=FULL, runs a passive checkpoint after each commit: it
// syncs the log, copies it into the database and syncs that. Passive checkpoints never take the
// write lock, so a commit on the main thread never waits for one.
//
// synchronous=NORMAL is not enough for the main connection: it still syncs the log's header
// whenever the log starts over after a complete checkpoint, which with a checkpoint after every
// commit is nearly every write. Without that sync the file stays sound: a checkpoint syncs the
// log, header included, before it copies a page into the database, and the log only starts over
// once every page of it is synced in the database.
class Flusher {
 public:
  Flusher(std::filesystem::path file, std::chrono::milliseconds busyTimeout)
      : m_file(std::move(file)), m_busyTimeout(busyTimeout), m_thread([this] { Run(); }) {}
  // Finishes a pending checkpoint, then closes its connection.
  ~Flusher() { (void)Stop(); }
  Flusher(const Flusher&) = delete;
  Flusher& operator=(const Flusher&) = delete;

  void Committed() {
    {
      std::lock_guard lock(m_mutex);
      m_pending = true;
    }
    m_wake.notify_one();
  }

  // Finishes a pending checkpoint and ends the thread. Answers true when the last checkpoint
  // failed, or left part of the log behind for a reader in another process.
  bool Stop() {
    if (!m_thread.joinable()) return m_unsynced;
    if (::getpid() != m_process) {
      // A forked copy of the process has no flusher thread, and its mutex may have been
      // copied locked: leave both alone.
      m_thread.detach();
      return false;
    }
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
    return m_unsynced;
  }

 private:
  enum class Outcome { Done, HeldBack, Failed };

  void Run() {
    std::unique_lock lock(m_mutex);
    bool retry = false;
    for (;;) {
      const auto due = [&] { return m_pending || m_stop; };
      if (retry) {
        m_wake.wait_for(lock, kCheckpointRetry, due);
      } else {
        m_wake.wait(lock, due);
      }
      if (!m_pending && !retry) break;  // stopping, with everything synced
      m_pending = false;
      const bool stopping = m_stop;
      lock.unlock();
      const Outcome outcome = Checkpoint();
      lock.lock();
      // A failed sync waits for the next commit, or the close, to try again. What is held
      // back when the store closes, the close syncs.
      retry = outcome == Outcome::HeldBack && !stopping;
      m_unsynced = outcome != Outcome::Done;
      if (stopping && !m_pending) break;
    }
    lock.unlock();
    sqlite3_close(m_db);
    m_db = nullptr;
  }

  Outcome Checkpoint() {
    if (m_db == nullptr && !Connect()) return Outcome::Failed;
    int logFrames = 0;
    int copiedFrames = 0;
    const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames);
    // Another process checkpointing the same file at this moment: nothing went wrong.
    if ((rc & 0xFF) == SQLITE_BUSY) return Outcome::HeldBack;
    if (rc != SQLITE_OK) {
      eng::log::error("# settings store {}: syncing to the disk failed: {}; the next write tries again",
                      m_file.string(), sqlite3_errmsg(m_db));
      // A fresh connection next time, in case this one is what went wrong.
      sqlite3_close(m_db);
      m_db = nullptr;
      return Outcome::Failed;
    }
    return copiedFrames < logFrames ? Outcome::HeldBack : Outcome::Done;
  }

  bool Connect() {
    const bool ok = sqlite3_open_v2(m_file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                    sqlite3_exec(m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
      eng::log::error("# settings store {}: cannot open the connection that syncs it: {}; the next write tries again",
                      m_file.string(), m_db ? sqlite3_errmsg(m_db) : "out of memory");
      sqlite3_close(m_db);
      m_db = nullptr;
      return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, static_cast<int>(m_busyTimeout.count()));
    return true;
  }

  const std::filesystem::path m_file;
  const std::chrono::milliseconds m_busyTimeout;
  const pid_t m_process = ::getpid();
  sqlite3* m_db = nullptr;  // the flusher thread's own
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_pending = false;
  bool m_stop = false;
  bool m_unsynced = false;  // read after the thread ended
  std::thread m_thread;     // last: it starts once the rest is ready
};

}  // namespace

struct SettingsStore::Impl {
  sqlite3* db = nullptr;
  std::filesystem::path path;
  std::array<sqlite3_stmt*, kQueryCount> statements{};
  int batchDepth = 0;
  bool batchFailed = false;
  bool readOnly = false;
  std::string openProblem;
  // Set while commits are synced in the background (see Flusher).
  std::unique_ptr<Flusher> flusher;

  [[nodiscard]] std::string Error() const { return db ? sqlite3_errmsg(db) : "not open"; }

  // Set-up statements (pragmas, schema), run once per open and not worth caching.
  int Exec(const char* sql) const { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  int Each(const char* sql, const std::function<void(sqlite3_stmt*)>& row) const;

  OpenOutcome TryOpen(const Options& options, std::string& why);
  bool LoadIntoMemory(std::string& why);
  OpenOutcome CheckContent(std::string& why, bool& fresh) const;
  OpenOutcome PrepareQueries(std::string& why);
  bool CreateTable(std::string& why) const;
  [[nodiscard]] bool HasOurColumns() const;
  void Release();
  // Hands a commit to the flusher, if there is one.
  void Committed() const {
    if (flusher) flusher->Committed();
  }
  bool MoveAside(std::filesystem::path& aside) const;

  StatementUse Use(Query query) const { return StatementUse(statements[query]); }

  // A write inside a failed batch is skipped: after a failed statement SQLite may already
  // have rolled the transaction back, and the write would otherwise commit on its own.
  bool Write(std::string_view key, const std::function<void(sqlite3_stmt*)>& bind, Query query, const char* what);
  bool SetValue(std::string_view key, ValueType type, const std::function<void(sqlite3_stmt*)>& bindValue);

  // Reads the row of `key` and hands it to `read` when it is stored as `type`.
  template <typename T, typename Read>
  T GetValue(std::string_view key, ValueType type, T defaultValue, Read read) const;
};

int SettingsStore::Impl::Each(const char* sql, const std::function<void(sqlite3_stmt*)>& row) const {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
    row(statement);
    rc = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

OpenOutcome SettingsStore::Impl::TryOpen(const Options& options, std::string& why) {
  readOnly = options.readOnly;
  const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (sqlite3_open_v2(options.inMemory ? ":memory:" : path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    why = Error();
    return OpenOutcome::Failed;
  }
  if (options.inMemory && !LoadIntoMemory(why)) return OpenOutcome::Damaged;
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, static_cast<int>(options.busyTimeout.count()));

  // A throw-away store skips every sync, also those of creating the file and of switching
  // its journal.
  if (!options.durable && Exec("PRAGMA synchronous=OFF") != SQLITE_OK) {
    why = Error();
    return OpenOutcome::Failed;
  }
  bool fresh = false;
  if (const OpenOutcome outcome = CheckContent(why, fresh); outcome != OpenOutcome::Ready) {
    return outcome;
  }
  if (readOnly) {
    if (fresh) {
      why = "the file holds no settings";
      return OpenOutcome::Failed;
    }
    return PrepareQueries(why);
  }
  if (options.inMemory) {
    if (fresh && !CreateTable(why)) return OpenOutcome::Failed;
    return PrepareQueries(why);
  }
  // So does a store synced in the background: its flusher syncs all of that with its first
  // checkpoint. (Set only now: on a file that is no database the pragma fails.)
  const bool background = options.durable && kSyncInBackground;
  if (background && Exec("PRAGMA synchronous=OFF") != SQLITE_OK) {
    why = Error();
    return OpenOutcome::Failed;
  }
  // Both settings belong to the connection (WAL also to the file), so they are set on every
  // open, before anything is written.
  std::string journal;
  if (const int rc = Each("PRAGMA journal_mode=WAL", [&](sqlite3_stmt* s) { journal = ColumnText(s, 0); });
      rc != SQLITE_OK) {
    why = Error();
    return IsDamage(rc) ? OpenOutcome::Damaged : OpenOutcome::Failed;
  }
  if (journal != "wal") {
    // Some file systems cannot share the log's memory index; the rollback journal is
    // equally durable, only slower, and there is no log to sync behind the game's back.
    eng::log::warn("# settings store {}: write-ahead log unavailable, journal mode is {}", path.string(), journal);
  }
  const bool flushed = background && journal == "wal";
  const char* synchronous = !options.durable ? "PRAGMA synchronous=OFF"
                            : flushed        ? "PRAGMA synchronous=OFF; PRAGMA wal_autocheckpoint=0"
                                             : "PRAGMA synchronous=FULL";
  if (Exec(synchronous) != SQLITE_OK) {
    why = Error();
    return OpenOutcome::Failed;
  }
  if (flushed) flusher = std::make_unique<Flusher>(path, options.busyTimeout);
  if (fresh && !CreateTable(why)) return OpenOutcome::Failed;
  // What opening wrote (a fresh file, a switch of journal) and what a crashed run left in the
  // log reach the disk with the first checkpoint.
  Committed();
  return PrepareQueries(why);
}

// Copies the file, when there is one, into the open in-memory database.
bool SettingsStore::Impl::LoadIntoMemory(std::string& why) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  sqlite3* file = nullptr;
  bool ok = sqlite3_open_v2(path.c_str(), &file, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_backup* copy = sqlite3_backup_init(db, "main", file, "main");
    ok = copy && sqlite3_backup_step(copy, -1) == SQLITE_DONE;
    ok = sqlite3_backup_finish(copy) == SQLITE_OK && ok;
  }
  if (!ok) why = file ? sqlite3_errmsg(file) : "out of memory";
  sqlite3_close(file);
  return ok;
}

OpenOutcome SettingsStore::Impl::PrepareQueries(std::string& why) {
  for (std::size_t i = 0; i < kQueryCount; ++i) {
    if (sqlite3_prepare_v3(db, kQueryText[i], -1, SQLITE_PREPARE_PERSISTENT, &statements[i], nullptr) != SQLITE_OK) {
      why = Error();
      return OpenOutcome::Failed;
    }
  }
  return OpenOutcome::Ready;
}

// Tells a usable store (ours, or an empty file) from a damaged or foreign one.
OpenOutcome SettingsStore::Impl::CheckContent(std::string& why, bool& fresh) const {
  const auto failure = [&](int rc) {
    why = Error();
    return IsDamage(rc) ? OpenOutcome::Damaged : OpenOutcome::Failed;
  };
  std::string check;
  // The full check, not quick_check: a store is a few pages, and quick_check passes files
  // whose key index no longer matches the table, on which every later write fails.
  if (const int rc = Each("PRAGMA integrity_check(1)", [&](sqlite3_stmt* s) { check = ColumnText(s, 0); });
      rc != SQLITE_OK) {
    return failure(rc);
  }
  if (check != "ok") {
    std::replace(check.begin(), check.end(), '\n', ' ');  // keeps the log line whole
    why = "integrity check failed: " + check;
    return OpenOutcome::Damaged;
  }

  int applicationId = 0;
  if (const int rc = Each("PRAGMA application_id", [&](sqlite3_stmt* s) { applicationId = sqlite3_column_int(s, 0); });
      rc != SQLITE_OK) {
    return failure(rc);
  }
  if (applicationId != 0 && applicationId != kApplicationId) {
    why =
        fmt::format("the file belongs to another program (application id {:#x})", static_cast<unsigned>(applicationId));
    return OpenOutcome::Damaged;
  }

  int objects = 0;
  bool ourTable = false;
  bool ourIndex = false;
  if (const int rc = Each("SELECT type, name, sql FROM sqlite_schema",
                          [&](sqlite3_stmt* s) {
                            ++objects;
                            const std::string_view name = ColumnText(s, 1);
                            ourTable = ourTable || (ColumnText(s, 0) == "table" && name == "prefs");
                            ourIndex = ourIndex || name == "sqlite_autoindex_prefs_1";
                          });
      rc != SQLITE_OK) {
    return failure(rc);
  }
  // SQLite reads a file shorter than its header as an empty database: one that is not empty
  // on disk is not ours to replace.
  std::error_code sizeError;
  const auto bytes = std::filesystem::file_size(path, sizeError);
  if (objects == 0 && !sizeError && bytes > 0 && bytes < 512) {
    why = fmt::format("the file is {} bytes long, too short to be a settings store", bytes);
    return OpenOutcome::Damaged;
  }
  fresh = objects == 0;
  if (!fresh && !(objects == 2 && ourTable && ourIndex && HasOurColumns())) {
    why = "the file is a database of another kind (its tables are not the settings table)";
    return OpenOutcome::Damaged;
  }
  return OpenOutcome::Ready;
}

// The table is recognised by its structure, not by its text: a tool that rewrote the schema
// with other spacing or letter case still holds the player's progress.
bool SettingsStore::Impl::HasOurColumns() const {
  struct Column {
    std::string_view name, type;
    bool notNull, key;
  };
  static constexpr std::array<Column, 3> kColumns = {{
      {"key", "TEXT", false, true},
      {"type", "TEXT", true, false},
      {"value", "", true, false},
  }};
  const auto same = [](std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
  };
  std::size_t row = 0;
  bool match = true;
  const int rc = Each("PRAGMA table_info(prefs)", [&](sqlite3_stmt* s) {
    if (row >= kColumns.size()) {
      match = false;
      return;
    }
    const Column& want = kColumns[row++];
    match = match && same(ColumnText(s, 1), want.name) && same(ColumnText(s, 2), want.type) &&
            (sqlite3_column_int(s, 3) != 0) == want.notNull && (sqlite3_column_int(s, 5) != 0) == want.key;
  });
  return rc == SQLITE_OK && match && row == kColumns.size();
}

bool SettingsStore::Impl::CreateTable(std::string& why) const {
  // Another process may be creating the same store this instant; the lock and IF NOT EXISTS
  // make that harmless.
  const std::string sql = fmt::format(
      "BEGIN IMMEDIATE; {} ; PRAGMA application_id={}; PRAGMA user_version=1; COMMIT",
      std::string(kCreateTable).insert(std::string_view("CREATE TABLE ").size(), "IF NOT EXISTS "), kApplicationId);
  if (Exec(sql.c_str()) != SQLITE_OK) {
    why = Error();
    if (!sqlite3_get_autocommit(db)) Exec("ROLLBACK");
    return false;
  }
  return true;
}

void SettingsStore::Impl::Release() {
  for (sqlite3_stmt*& statement : statements) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  if (flusher) {
    const bool unsynced = flusher->Stop();  // waits for its last checkpoint
    flusher.reset();
    // Closing last, the main connection checkpoints once more, at the flusher's sync level.
    if (Exec("PRAGMA synchronous=FULL") != SQLITE_OK) {
      eng::log::error("# settings store {}: cannot sync it at close: {}", path.string(), Error());
    }
    // Another process still reading keeps the log, and the close checkpoints nothing: what the
    // flusher could not sync is at least synced in the log.
    sqlite3_file* log = nullptr;
    if (unsynced && sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK &&
        log != nullptr && log->pMethods != nullptr && log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) != SQLITE_OK) {
      eng::log::error("# settings store {}: cannot sync its log at close", path.string());
    }
  }
  if (db != nullptr && sqlite3_close(db) != SQLITE_OK) {
    eng::log::error("# settings store {}: close failed: {}", path.string(), Error());
    sqlite3_close_v2(db);
  }
  db = nullptr;
  batchDepth = 0;
  batchFailed = false;
}

bool SettingsStore::Impl::MoveAside(std::filesystem::path& aside) const {
  aside = AsideName(path);
  for (const char* suffix : kCompanionSuffixes) {
    const std::filesystem::path from = WithSuffix(path, suffix);
    std::error_code ec;
    if (!std::filesystem::exists(from, ec)) continue;
    std::filesystem::rename(from, WithSuffix(aside, suffix), ec);
    if (ec) {
      eng::log::error("# settings store: cannot move {} aside: {}", from.string(), ec.message());
      return false;
    }
  }
  return true;
}

bool SettingsStore::Impl::Write(std::string_view key, const std::function<void(sqlite3_stmt*)>& bind, Query query,
                                const char* what) {
  if (db == nullptr) {
    eng::log::error("# settings store is not open: cannot {} \"{}\"", what, key);
    return false;
  }
  if (batchDepth > 0 && (batchFailed || sqlite3_get_autocommit(db))) {
    batchFailed = true;
    return false;
  }
  StatementUse use = Use(query);
  bind(use.Get());
  if (const int rc = use.Step(); rc != SQLITE_DONE) {
    eng::log::error("# settings store {}: cannot {} \"{}\": {}", path.string(), what, key, Error());
    if (batchDepth > 0) batchFailed = true;
    return false;
  }
  if (batchDepth == 0) Committed();
  return true;
}

bool SettingsStore::Impl::SetValue(std::string_view key, ValueType type,
                                   const std::function<void(sqlite3_stmt*)>& bindValue) {
  return Write(
      key,
      [&](sqlite3_stmt* statement) {
        const std::string_view typeName = TypeName(type);
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, typeName.data(), static_cast<int>(typeName.size()), SQLITE_STATIC);
        bindValue(statement);
      },
      kSet, "write");
}

template <typename T, typename Read>
T SettingsStore::Impl::GetValue(std::string_view key, ValueType type, T defaultValue, Read read) const {
  if (db == nullptr) return defaultValue;
  StatementUse use = Use(kGet);
  use.Bind(1, key);
  const int rc = use.Step();
  if (rc == SQLITE_DONE) return defaultValue;
  if (rc != SQLITE_ROW) {
    eng::log::error("# settings store {}: cannot read \"{}\": {}", path.string(), key, Error());
    return defaultValue;
  }
  const std::string_view storedType = ColumnText(use.Get(), 0);
  if (storedType != TypeName(type)) {
    eng::log::debug("# settings store: \"{}\" holds a {}, read as {}", key, storedType, TypeName(type));
    return defaultValue;
  }
  std::optional<T> value = read(use.Get());
  if (!value) {
    eng::log::warn("# settings store {}: \"{}\" holds an unreadable {} value; using the default", path.string(), key,
                   storedType);
    return defaultValue;
  }
  return *std::move(value);
}

SettingsStore::SettingsStore() : m_impl(std::make_unique<Impl>()) {}

SettingsStore::~SettingsStore() { Close(); }

bool SettingsStore::Open(const std::filesystem::path& file, Options options) {
  Close();
  m_impl->path = file;
  std::error_code ec;
  if (!options.readOnly && file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);

  std::string why;
  OpenOutcome outcome = m_impl->TryOpen(options, why);
  if (outcome == OpenOutcome::Damaged && options.readOnly) {
    m_impl->openProblem = "the file is damaged or not a settings store (" + why + ")";
    m_impl->Release();
    return false;
  }
  if (outcome == OpenOutcome::Damaged) {
    m_impl->Release();
    std::filesystem::path aside;
    if (!m_impl->MoveAside(aside)) {
      eng::log::error(
          "# settings store {} is unusable ({}) and could not be moved aside; "
          "settings will not be kept",
          file.string(), why);
      return false;
    }
    eng::log::warn("# settings store {} is unusable ({}); moved it to {} and started afresh", file.string(), why,
                   aside.string());
    outcome = m_impl->TryOpen(options, why);
  }
  if (outcome != OpenOutcome::Ready) {
    if (!options.readOnly)
      eng::log::error("# cannot open the settings store {}: {}; settings will not be kept", file.string(), why);
    m_impl->openProblem = why;
    m_impl->Release();
    return false;
  }
  m_impl->openProblem.clear();
  eng::log::info("> settings store {} open", file.string());
  return true;
}

void SettingsStore::Close() {
  if (m_impl->batchDepth > 0) {
    eng::log::error("# settings store {}: closed inside a batch; its writes are dropped", m_impl->path.string());
  }
  m_impl->Release();
}

bool SettingsStore::IsOpen() const { return m_impl->db != nullptr; }
const std::string& SettingsStore::OpenProblem() const { return m_impl->openProblem; }

const std::filesystem::path& SettingsStore::Path() const { return m_impl->path; }

std::int32_t SettingsStore::GetInt(std::string_view key, std::int32_t defaultValue) const {
  return m_impl->GetValue(key, ValueType::Int, defaultValue, [](sqlite3_stmt* s) -> std::optional<std::int32_t> {
    if (sqlite3_column_type(s, 1) != SQLITE_INTEGER) return {};
    const sqlite3_int64 value = sqlite3_column_int64(s, 1);
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
      return {};
    }
    return static_cast<std::int32_t>(value);
  });
}

float SettingsStore::GetFloat(std::string_view key, float defaultValue) const {
  return m_impl->GetValue(key, ValueType::Float, defaultValue, [](sqlite3_stmt* s) -> std::optional<float> {
    const int storage = sqlite3_column_type(s, 1);
    if (storage != SQLITE_FLOAT && storage != SQLITE_INTEGER) {
      return {};
    }
    return static_cast<float>(sqlite3_column_double(s, 1));
  });
}

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
  return m_impl->GetValue(key, ValueType::String, std::string(defaultValue),
                          [](sqlite3_stmt* s) -> std::optional<std::string> {
                            if (sqlite3_column_type(s, 1) != SQLITE_TEXT) return {};
                            return std::string(ColumnText(s, 1));
                          });
}

bool SettingsStore::HasKey(std::string_view key) const {
  if (m_impl->db == nullptr) return false;
  StatementUse use = m_impl->Use(kHas);
  use.Bind(1, key);
  const int rc = use.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    eng::log::error("# settings store {}: cannot look up \"{}\": {}", m_impl->path.string(), key, m_impl->Error());
  }
  return rc == SQLITE_ROW;
}

bool SettingsStore::SetInt(std::string_view key, std::int32_t value) {
  return m_impl->SetValue(key, ValueType::Int, [&](sqlite3_stmt* s) { sqlite3_bind_int(s, 3, value); });
}

bool SettingsStore::SetFloat(std::string_view key, float value) {
  if (std::isnan(value)) {
    // SQLite would store NaN as NULL, which the table refuses anyway; say why here.
    eng::log::error("# settings store: refused to write NaN under \"{}\"", key);
    if (m_impl->batchDepth > 0) m_impl->batchFailed = true;
    return false;
  }
  return m_impl->SetValue(key, ValueType::Float,
                          [&](sqlite3_stmt* s) { sqlite3_bind_double(s, 3, static_cast<double>(value)); });
}

bool SettingsStore::SetString(std::string_view key, std::string_view value) {
  return m_impl->SetValue(key, ValueType::String, [&](sqlite3_stmt* s) {
    sqlite3_bind_text(s, 3, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  });
}

bool SettingsStore::DeleteKey(std::string_view key) {
  return m_impl->Write(
      key, [&](sqlite3_stmt* s) { sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC); },
      kDelete, "delete");
}

bool SettingsStore::DeleteAll() {
  return m_impl->Write(
      "*", [](sqlite3_stmt*) {}, kDeleteAll, "delete");
}

bool SettingsStore::WriteBatch(const std::function<void()>& writes) {
  Impl& impl = *m_impl;
  if (impl.db == nullptr) {
    eng::log::error("# settings store is not open: a batch of writes was dropped");
    return false;
  }
  if (impl.batchDepth > 0) {
    ++impl.batchDepth;
    struct Leave {
      int& depth;
      ~Leave() { depth = depth > 0 ? depth - 1 : 0; }  // Close() may have reset it
    } leave{impl.batchDepth};
    writes();
    return !impl.batchFailed;
  }

  const auto step = [&](Query query) {
    StatementUse use = impl.Use(query);
    return use.Step() == SQLITE_DONE;
  };
  const auto rollback = [&] {
    if (impl.db != nullptr && !sqlite3_get_autocommit(impl.db)) step(kRollback);
    impl.batchDepth = 0;
    impl.batchFailed = false;
  };
  if (!step(kBegin)) {
    eng::log::error("# settings store {}: cannot start a batch of writes: {}", impl.path.string(), impl.Error());
    return false;
  }
  impl.batchDepth = 1;
  impl.batchFailed = false;
  try {
    writes();
  } catch (...) {
    rollback();
    throw;
  }
  if (impl.db == nullptr) return false;  // closed from inside the batch, which rolled it back
  if (impl.batchFailed || sqlite3_get_autocommit(impl.db)) {
    eng::log::error("# settings store {}: a batch of writes failed and was rolled back", impl.path.string());
    rollback();
    return false;
  }
  if (!step(kCommit)) {
    eng::log::error("# settings store {}: cannot commit a batch of writes: {}", impl.path.string(), impl.Error());
    rollback();
    return false;
  }
  impl.batchDepth = 0;
  impl.Committed();
  return true;
}

std::optional<SettingsStore::Entry> SettingsStore::GetEntry(std::string_view key) const {
  if (m_impl->db == nullptr) return std::nullopt;
  StatementUse use = m_impl->Use(kGet);
  use.Bind(1, key);
  if (use.Step() != SQLITE_ROW) return std::nullopt;
  return Entry{std::string(key), std::string(ColumnText(use.Get(), 0)), ValueText(use.Get(), 1)};
}

std::vector<SettingsStore::Entry> SettingsStore::Entries() const {
  std::vector<Entry> entries;
  if (m_impl->db == nullptr) return entries;
  StatementUse use = m_impl->Use(kList);
  int rc = SQLITE_OK;
  while ((rc = use.Step()) == SQLITE_ROW) {
    entries.push_back(
        {std::string(ColumnText(use.Get(), 0)), std::string(ColumnText(use.Get(), 1)), ValueText(use.Get(), 2)});
  }
  if (rc != SQLITE_DONE) {
    eng::log::error("# settings store {}: listing stopped early: {}", m_impl->path.string(), m_impl->Error());
  }
  return entries;
}

std::string_view SettingsStore::TypeName(ValueType type) {
  switch (type) {
    case ValueType::Int:
      return "int";
    case ValueType::Float:
      return "float";
    case ValueType::String:
      return "string";
  }
  return "int";
}

}  // namespace eng
