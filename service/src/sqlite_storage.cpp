// The single-machine store: one SQLite connection in WAL mode behind a lock. Each report is one
// transaction, so an acknowledged score is on disk.
#include <sqlite3.h>

#include <mutex>
#include <stdexcept>

#include "storage_impl.h"
#include "token.h"

namespace tsv {
namespace {

// Owns one prepared statement. A call chain must run Use, then one Bind per question mark from
// left to right, then Step; columns can be read while Step has answered true and before the next
// Use.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(m_stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Resets on every use, so a statement is always ready for the next call.
  Statement& Use() {
    // A reset keeps the old bindings, so they are cleared separately, and numbering restarts at 1,
    // where SQLite counts parameters from.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_next = 1;
    return *this;
  }
  Statement& Bind(std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call.
    sqlite3_bind_text(m_stmt, m_next++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int64_t v) {
    sqlite3_bind_int64(m_stmt, m_next++, v);
    return *this;
  }
  // True while a row is ready.
  bool Step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
  }
  [[nodiscard]] int64_t Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
  [[nodiscard]] std::string Text(int col) const {
    const auto* p = sqlite3_column_text(m_stmt, col);
    // The length is asked for after the text, so it counts the bytes of the UTF-8 form, and zero
    // bytes inside the text survive. NULL reads as an empty string.
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)))
             : std::string();
  }

 private:
  sqlite3_stmt* m_stmt = nullptr;
  int m_next = 1;
};

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // The message is copied before SQLite's buffer is freed, because the exception outlives it.
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + message);
  }
}

sqlite3* Open(const std::string& path) {
  sqlite3* db = nullptr;
  // NOMUTEX turns off SQLite's own locking of the connection, so callers must serialize its use;
  // SqliteStorage does so with m_mutex.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed.
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path + ": " + message);
  }
  // Waits up to five seconds for another connection's lock before giving up with a busy error.
  sqlite3_busy_timeout(db, 5000);
  return db;
}

void Migrate(sqlite3* db) {
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
  // The write lock is taken before the version is read, so two processes starting together cannot
  // both apply the same step.
  Exec(db, "BEGIN IMMEDIATE");
  try {
    Exec(db,
         "CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
         "applied_at INTEGER NOT NULL DEFAULT (unixepoch()))");
    int64_t have = 0;
    {
      // The inner block finalizes this query before the schema steps run, so no read is left open
      // on the database.
      Statement s(db, "SELECT coalesce(max(version), 0) FROM schema_migrations");
      if (s.Use().Step()) have = s.Int(0);
    }
    CheckKnownVersion(have, SqliteMigrations());
    for (const Migration& m : SqliteMigrations()) {
      // With version 1 stored and steps 1 to 3 known, steps 2 and 3 run, and each is recorded
      // right after its SQL.
      if (m.version <= have) continue;
      Exec(db, std::string(m.sql));
      Statement s(db, "INSERT INTO schema_migrations(version, name) VALUES(?, ?)");
      s.Use().Bind(int64_t{m.version}).Bind(m.name).Step();
    }
    Exec(db, "COMMIT");
  } catch (...) {
    // The result is ignored so that the caller gets the original error.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// The statements are prepared once and shared by all calls, so a method holds m_mutex from its
// first Use until its last column is read. The lock is not recursive: no method may call another
// locking one while holding it. Where there is a transaction, it is declared after the lock and
// thus ends, by commit or rollback, before the lock is released.
class SqliteStorage final : public Storage {
 public:
  explicit SqliteStorage(const std::string& path)
      : m_db(Open(path)),
        m_migrated((Migrate(m_db), true)),
        m_findPlayer(m_db, "SELECT id, name FROM players WHERE device_key = ?"),
        m_addPlayer(m_db, "INSERT INTO players(id, device_key, name) VALUES(?, ?, ?)"),
        m_renamePlayer(m_db, "UPDATE players SET name = ? WHERE id = ?"),
        m_addReport(m_db,
                    "INSERT INTO reports(player_id, report_id, board, value, received_us) VALUES(?, ?, ?, ?, ?) "
                    "ON CONFLICT DO NOTHING"),
        m_raise(m_db,
                "INSERT INTO scores(board, period, player_id, value, achieved_us) VALUES(?, ?, ?, ?, ?) "
                "ON CONFLICT(board, period, player_id) DO UPDATE SET value = excluded.value, "
                "achieved_us = excluded.achieved_us WHERE excluded.value > scores.value"),
        m_page(m_db,
               "SELECT s.player_id, p.name, s.value FROM scores s JOIN players p ON p.id = s.player_id "
               "WHERE s.board = ? AND s.period = ? ORDER BY s.value DESC, s.achieved_us, s.player_id "
               "LIMIT ? OFFSET ?"),
        m_own(m_db,
              "SELECT p.name, s.value, s.achieved_us FROM scores s JOIN players p ON p.id = s.player_id "
              "WHERE s.board = ? AND s.period = ? AND s.player_id = ?"),
        m_ahead(m_db,
                "SELECT count(*) FROM scores WHERE board = ? AND period = ? AND (value > ? OR (value = ? AND "
                "(achieved_us < ? OR (achieved_us = ? AND player_id < ?))))"),
        m_addEvent(m_db,
                   "INSERT INTO events(player_id, event_id, name, values_json, props_json, client_us) "
                   "VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
        m_countReports(m_db, "SELECT count(*) FROM reports"),
        m_countEvents(m_db, "SELECT count(*) FROM events") {}

  Player SignIn(std::string_view deviceKey, std::string_view name) override {
    std::lock_guard lock(m_mutex);
    Transaction tx(m_db);
    Player player;
    // Lookup and insert share one write transaction, so another process cannot add the same device
    // between them.
    if (m_findPlayer.Use().Bind(deviceKey).Step()) {
      player = {m_findPlayer.Text(0), m_findPlayer.Text(1)};
      // The row has been copied out, so the query is reset here rather than left open across the
      // update and commit.
      m_findPlayer.Use();
      if (!name.empty() && name != player.name) {
        m_renamePlayer.Use().Bind(name).Bind(player.id).Step();
        player.name = name;
      }
    } else {
      player = {RandomHex(16), std::string(name)};
      m_addPlayer.Use().Bind(player.id).Bind(deviceKey).Bind(name).Step();
    }
    tx.Commit();
    return player;
  }

  ReportOutcome Report(const ScoreReport& r) override {
    std::lock_guard lock(m_mutex);
    Transaction tx(m_db);
    m_addReport.Use().Bind(r.playerId).Bind(r.reportId).Bind(r.board).Bind(r.value).Bind(r.receivedAtUs).Step();
    ReportOutcome out;
    // The insert skips a conflicting row without an error, so zero changed rows is the sign of a
    // repeated report.
    if (sqlite3_changes(m_db) == 0) {
      out.duplicate = true;
      return out;  // the transaction rolls back: nothing was written
    }
    // The upsert changes a row when it is new or the value is higher. With 500 stored, 500 again
    // changes nothing and keeps the earlier time, which decides ties. One improved period is
    // enough to set the flag.
    for (std::string_view period : {kAllTime, std::string_view(r.week)}) {
      m_raise.Use().Bind(r.board).Bind(period).Bind(r.playerId).Bind(r.value).Bind(r.receivedAtUs).Step();
      out.improved = out.improved || sqlite3_changes(m_db) > 0;
    }
    tx.Commit();
    return out;
  }

  std::vector<BoardRow> Page(std::string_view board, std::string_view period, int32_t start, int32_t count) override {
    std::lock_guard lock(m_mutex);
    std::vector<BoardRow> rows;
    // Ranks count from 1 and OFFSET from 0: start 11 with count 10 skips 10 rows and numbers the
    // results 11 to 20.
    Statement& s = m_page.Use().Bind(board).Bind(period).Bind(int64_t{count}).Bind(int64_t{start - 1});
    while (s.Step()) rows.push_back({start + static_cast<int32_t>(rows.size()), s.Text(0), s.Text(1), s.Int(2)});
    return rows;
  }

  std::optional<BoardRow> Own(std::string_view board, std::string_view period, std::string_view playerId) override {
    std::lock_guard lock(m_mutex);
    if (!m_own.Use().Bind(board).Bind(period).Bind(playerId).Step()) return std::nullopt;
    BoardRow row{0, std::string(playerId), m_own.Text(0), m_own.Int(1)};
    const int64_t achieved = m_own.Int(2);
    m_own.Use();
    // Counts the rows that Page would sort before this one, so both must keep the same order:
    // higher value, then earlier time, then smaller player id. With 90, 80 at time 3 and 80 at
    // time 7, the last has two ahead and gets rank 3.
    m_ahead.Use().Bind(board).Bind(period).Bind(row.value).Bind(row.value).Bind(achieved).Bind(achieved).Bind(playerId);
    m_ahead.Step();
    row.rank = static_cast<int32_t>(m_ahead.Int(0) + 1);
    m_ahead.Use();
    return row;
  }

  int AddEvents(std::string_view playerId, const std::vector<AnalyticsEvent>& events) override {
    std::lock_guard lock(m_mutex);
    Transaction tx(m_db);
    int added = 0;
    for (const AnalyticsEvent& e : events) {
      m_addEvent.Use()
          .Bind(playerId)
          .Bind(e.eventId)
          .Bind(e.name)
          .Bind(e.valuesJson)
          .Bind(e.propertiesJson)
          .Bind(e.clientTimeUs)
          .Step();
      // A skipped event adds 0, so sending a batch again answers 0 for what is already stored.
      added += sqlite3_changes(m_db);
    }
    tx.Commit();
    return added;
  }

  int64_t CountReports() override { return Count(m_countReports); }
  int64_t CountEvents() override { return Count(m_countEvents); }

 private:
  // Rolls back on leaving the scope unless Commit succeeded, which covers early returns and
  // exceptions. BEGIN IMMEDIATE takes the write lock at once, so waiting for another writer
  // happens here and not halfway through.
  class Transaction {
   public:
    explicit Transaction(sqlite3* db) : m_db(db) { Exec(m_db, "BEGIN IMMEDIATE"); }
    ~Transaction() {
      if (!m_done) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
      Exec(m_db, "COMMIT");
      // Set after COMMIT has succeeded; if that throws, the destructor still rolls back.
      m_done = true;
    }

   private:
    sqlite3* m_db;
    bool m_done = false;
  };

  int64_t Count(Statement& s) {
    std::lock_guard lock(m_mutex);
    s.Use().Step();
    const int64_t n = s.Int(0);
    s.Use();
    return n;
  }

  struct Closer {
    sqlite3* db;
    ~Closer() { sqlite3_close(db); }
  };

  std::mutex m_mutex;
  sqlite3* m_db;
  Closer m_closer{m_db};  // declared before the statements, so it runs after their finalizers
  // Exists for its place in the order: its initializer runs Migrate after the database is open and
  // before the statements below are prepared, which need the tables. If Migrate throws, m_closer
  // already exists and closes the database.
  bool m_migrated;
  Statement m_findPlayer, m_addPlayer, m_renamePlayer, m_addReport, m_raise, m_page, m_own, m_ahead, m_addEvent,
      m_countReports, m_countEvents;
};

}  // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path) { return std::make_unique<SqliteStorage>(path); }

}  // namespace tsv
