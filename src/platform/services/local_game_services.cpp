/*
 * Keeps leaderboards in a SQLite file and runs each query at once on the calling thread, then
 * hands the result to the callback through PostToMainThread. The service and the leaderboards it
 * creates share one Impl with the connection, the settings and the sign-in flag, so a leaderboard
 * still works after the service is gone. A null connection means the services are unavailable.
 * SignIn has to succeed before ReportScore stores anything or a page can be loaded. Ranks are not
 * stored; they come from the order of value and seq at reading time.
 */
#include "platform/services/local_game_services.h"

#include <algorithm>

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <system_error>

#include "platform/core/log.h"
#include "platform/core/main_queue.h"
#include "platform/core/resources.h"

namespace eng {
namespace fs = std::filesystem;

// The key uses the ISO year, which can differ from the calendar year. Friday 2027-01-01 has its
// Thursday on 2026-12-31, 364 days after 1 January, so 364 / 7 + 1 = 53 gives "2026-W53". Monday
// 2025-12-29 moves forward to Thursday 2026-01-01 and gives "2026-W01".
std::string IsoWeekKey(const DateTime& date) {
  using namespace std::chrono;
  const sys_days day{year{date.Year()} / month{static_cast<unsigned>(date.Month())} /
                     std::chrono::day{static_cast<unsigned>(date.Day())}};
  // The ISO year of a week is the year of its Thursday.
  const sys_days thursday = day + days{4 - static_cast<int>(weekday{day}.iso_encoding())};
  const year isoYear = year_month_day{thursday}.year();
  const int week = static_cast<int>((thursday - sys_days{isoYear / January / 1}).count() / 7 + 1);
  return fmt::format("{:04}-W{:02}", static_cast<int>(isoYear), week);
}

// The length is counted in bytes and the ranges are plain ASCII, so the locale has no effect and
// an accented UTF-8 letter is refused.
bool IsValidLeaderboardId(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
          c == '.'))
      return false;
  return true;
}

namespace {

// Shares the period column with the week keys; it can't collide with them because they have the
// form "2026-W02".
constexpr const char* kAllTime = "all";

// One transaction, so a fresh file costs one write to the disk rather than one per statement.
constexpr const char* kSchema = R"sql(
BEGIN;
CREATE TABLE IF NOT EXISTS leaderboards(id TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS scores(
  leaderboard TEXT NOT NULL,
  period TEXT NOT NULL,
  player TEXT NOT NULL,
  name TEXT NOT NULL,
  value INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  PRIMARY KEY(leaderboard, period, player));
CREATE INDEX IF NOT EXISTS scores_order ON scores(leaderboard, period, value DESC, seq);
COMMIT;
)sql";

// The result also goes into the default player id, so a different answer on a later run would
// record scores under another player.
std::string OsUserName() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  if (const char* user = std::getenv("USER"); user && *user) return user;
  return "player";
}

// Owns one prepared statement and finalizes it at the end of the scope. SQLite refuses to close a
// connection with unfinalized statements, so a Statement has to be gone before the connection is
// closed.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
      log::error("leaderboards: cannot prepare statement: {}", sqlite3_errmsg(db));
      // With a null statement Step returns SQLITE_ERROR, so a chain of Bind calls ending in Step
      // needs only its last result checked.
      m_stmt = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(m_stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  [[nodiscard]] bool ok() const { return m_stmt != nullptr; }
  Statement& Bind(int i, std::string_view text) {
    // The length is passed because a string_view need not end in a zero, and SQLITE_TRANSIENT
    // makes SQLite copy the text, so the argument may go away before Step.
    sqlite3_bind_text(m_stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int i, int64_t v) {
    sqlite3_bind_int64(m_stmt, i, v);
    return *this;
  }
  /// SQLITE_ROW or SQLITE_DONE on success.
  int Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
  [[nodiscard]] int64_t Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
  // Copies the text, since SQLite's pointer is valid only until the statement moves on; a NULL
  // column reads as an empty string.
  [[nodiscard]] std::string Text(int col) const {
    const auto* p = sqlite3_column_text(m_stmt, col);
    return p ? reinterpret_cast<const char*>(p) : "";
  }

 private:
  sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace

// The clock pointer may refer to systemClock in this same object, so an Impl must stay at one
// address; sharing it by pointer ensures that.
struct LocalGameServices::Impl {
  LocalGameServicesSettings settings;
  SystemLocalClock systemClock;
  const LocalClock* clock = nullptr;
  sqlite3* db = nullptr;
  bool signedIn = false;

  ~Impl() {
    if (db) sqlite3_close(db);
  }

  bool Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
    log::error("leaderboards {}: {}", settings.database.string(), err ? err : "error");
    sqlite3_free(err);
    return false;
  }

  enum class Opened { Ready, Damaged, Failed };

  // Only what SQLite reports as damage, or a file of another kind, moves aside: a lock held by
  // another process, a folder that cannot be written or a full disk leave the file as it is.
  [[nodiscard]] static bool IsTrouble(int rc) {
    // Extended codes keep the primary code in the low byte: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff is 10, SQLITE_IOERR. Without the mask such codes would fall through to damage and the
    // file would be moved aside.
    switch (rc & 0xff) {
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
      case SQLITE_CANTOPEN:
      case SQLITE_IOERR:
      case SQLITE_READONLY:
      case SQLITE_PERM:
      case SQLITE_FULL:
      case SQLITE_NOMEM:
      case SQLITE_AUTH:
        return true;
      default:
        return false;
    }
  }

  Opened TryOpen() {
    // A throw-away data folder (solver trials, which fork) keeps its boards in memory.
    const std::string file = Paths::scratchData() ? ":memory:" : settings.database.string();
    // SQLite usually returns a connection even when opening fails, so db can be set here; Open
    // reads the error message from it and then closes it.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      return Opened::Failed;
    }
    sqlite3_extended_result_codes(db, 1);
    // Set before the first query, so the check below also waits for a lock instead of failing at
    // once.
    sqlite3_busy_timeout(db, static_cast<int>(settings.busyTimeout.count()));
    Statement check(db, "PRAGMA quick_check");
    // Opening does not yet read the file, so this first query is where a file that is not a
    // database is noticed. A sound file gives one row with "ok".
    const int rc = check.ok() ? check.Step() : sqlite3_errcode(db);
    if (rc != SQLITE_ROW) return IsTrouble(rc) ? Opened::Failed : Opened::Damaged;
    if (check.Text(0) != "ok") return Opened::Damaged;
    // A throw-away data folder (solver trials) needs no write forced to the disk.
    if (Paths::scratchData() && !Exec("PRAGMA synchronous=OFF")) return Opened::Failed;
    if (Exec(kSchema)) return Opened::Ready;
    // Exec returns only true or false, so the reason is read from the connection. A scores table
    // lacking the seq column, for instance, makes the index fail with SQLITE_ERROR, which counts
    // as damage.
    return IsTrouble(sqlite3_errcode(db)) ? Opened::Failed : Opened::Damaged;
  }

  void Close() {
    sqlite3_close(db);
    db = nullptr;
  }

  // Tries at most twice: the second attempt comes only after damage, with the old file moved
  // aside. Any other outcome than Ready leaves db null, which the rest of the code takes as
  // unavailable.
  void Open() {
    std::error_code ec;
    fs::create_directories(settings.database.parent_path(), ec);
    const Opened first = TryOpen();
    if (first == Opened::Ready) return;
    if (first == Opened::Failed) {
      log::error("leaderboards: cannot open {} ({}); game services are unavailable this run",
                 settings.database.string(), db ? sqlite3_errmsg(db) : "no connection");
      Close();
      return;
    }
    // The connection is closed before the rename, so it does not stay attached to the file being
    // moved.
    sqlite3_close(db);
    db = nullptr;
    // A damaged or foreign file is kept for inspection, never deleted.
    const auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // += extends the file name without adding a path separator, so the renamed file stays in the
    // same folder.
    fs::path aside = settings.database;
    aside += ".broken-" + std::to_string(stamp);
    fs::rename(settings.database, aside, ec);
    log::warn("# Leaderboard file {} is unreadable; moved to {} and starting fresh", settings.database.string(),
              aside.string());
    if (TryOpen() != Opened::Ready) {
      log::error("leaderboards: cannot open {}; game services are unavailable", settings.database.string());
      Close();
    }
  }

  // Worked out on each call, so a weekly board starts empty once the clock passes into a new
  // Monday; rows of earlier weeks stay in the table under their own keys.
  [[nodiscard]] std::string Period(TimeScope scope) const {
    return scope == TimeScope::AllTime ? kAllTime : IsoWeekKey(clock->Now());
  }

  // An id that already exists is ignored by the INSERT and still ends in SQLITE_DONE, so true
  // means the board is there, new or not.
  bool EnsureBoard(std::string_view id) {
    Statement s(db, "INSERT OR IGNORE INTO leaderboards(id) VALUES(?1)");
    return s.Bind(1, id).Step() == SQLITE_DONE;
  }

  // Stores one report in both the all-time and the current week's row, in one transaction, so
  // neither is updated without the other. After a first failure ok stays false and the remaining
  // statements are skipped.
  bool Record(std::string_view board, std::string_view player, std::string_view name, int64_t value) {
    if (!db || !IsValidLeaderboardId(board) || player.empty()) return false;
    // IMMEDIATE takes the write lock before seq is read; otherwise another process could write in
    // between and two reports could get the same number.
    if (!Exec("BEGIN IMMEDIATE")) return false;
    bool ok = EnsureBoard(board);
    int64_t seq = 1;
    {
      // One counter runs over all boards and periods. On an empty table MAX is NULL, so COALESCE
      // makes the first seq 1.
      Statement s(db, "SELECT COALESCE(MAX(seq), 0) + 1 FROM scores");
      ok = ok && s.Step() == SQLITE_ROW;
      if (ok) seq = s.Int(0);
    }
    for (const std::string& period : {std::string(kAllTime), Period(TimeScope::Week)}) {
      // On the right-hand side, value and seq mean the row before the update. If A has 50 (seq 1)
      // and B reaches 70 (seq 2), A's later 70 is stored with seq 3 and ranks behind B. A report
      // of 60 or another 70 then leaves A's value and seq alone, so repeating a score never costs
      // a place; the name is updated either way.
      Statement s(db,
                  "INSERT INTO scores(leaderboard, period, player, name, value, seq) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
                  "ON CONFLICT(leaderboard, period, player) DO UPDATE SET "
                  "value = MAX(value, excluded.value), "
                  "seq = CASE WHEN excluded.value > value THEN excluded.seq ELSE seq END, "
                  "name = excluded.name");
      ok = ok && s.Bind(1, board).Bind(2, period).Bind(3, player).Bind(4, name).Bind(5, value).Bind(6, seq).Step() ==
                     SQLITE_DONE;
    }
    if (ok && Exec("COMMIT")) return true;
    // Also reached when COMMIT itself fails. An open transaction would keep the lock and make the
    // next BEGIN fail.
    Exec("ROLLBACK");
    return false;
  }

  // The ORDER BY has to agree with the comparison in Own, or a player's own rank would differ from
  // the place shown in the list.
  [[nodiscard]] std::vector<LeaderboardEntry> Page(std::string_view board, const std::string& period, int64_t offset,
                                                   int limit) {
    std::vector<LeaderboardEntry> out;
    Statement s(db,
                "SELECT player, name, value FROM scores WHERE leaderboard = ?1 AND period = ?2 "
                "ORDER BY value DESC, seq ASC, player ASC LIMIT ?3 OFFSET ?4");
    s.Bind(1, board).Bind(2, period).Bind(3, int64_t{limit}).Bind(4, offset);
    // The rank is computed before the row is added: at offset 20 the first row gets 20 + 0 + 1 =
    // 21, the next 22. Tied values still get separate ranks.
    while (s.Step() == SQLITE_ROW)
      out.push_back(
          {static_cast<int32_t>(offset + static_cast<int64_t>(out.size()) + 1), s.Text(1), s.Text(0), s.Int(2)});
    return out;
  }

  // Counts the rows ahead of the local player, so the rank is right even when it lies outside the
  // loaded page. With 90 (seq 1), 70 (seq 2) and the player's own 70 (seq 5), two rows are ahead
  // and the rank is 3. Rank -1 means no score in this period.
  [[nodiscard]] PlayerEntry Own(std::string_view board, const std::string& period) {
    PlayerEntry own{-1, 0, std::string(board)};
    Statement mine(db, "SELECT value, seq FROM scores WHERE leaderboard = ?1 AND period = ?2 AND player = ?3");
    if (mine.Bind(1, board).Bind(2, period).Bind(3, settings.playerId).Step() != SQLITE_ROW) return own;
    const int64_t value = mine.Int(0), seq = mine.Int(1);
    Statement ahead(db,
                    "SELECT COUNT(*) FROM scores WHERE leaderboard = ?1 AND period = ?2 AND "
                    "(value > ?3 OR (value = ?3 AND (seq < ?4 OR (seq = ?4 AND player < ?5))))");
    ahead.Bind(1, board).Bind(2, period).Bind(3, value).Bind(4, seq).Bind(5, settings.playerId);
    if (ahead.Step() != SQLITE_ROW) return own;
    own.rank = static_cast<int32_t>(ahead.Int(0) + 1);
    own.value = value;
    return own;
  }

  // On an error entries is left unset, which LoadNext tells apart from a page that loaded but has
  // no rows.
  [[nodiscard]] ScorePage Load(std::string_view board, TimeScope scope, int64_t offset, int limit) {
    ScorePage page;
    if (!db) {
      page.error = "Game services are not available";
    } else if (!signedIn) {
      page.error = "Not signed in";
    } else {
      const std::string period = Period(scope);
      page.entries = Page(board, period, offset, limit);
      page.own = Own(board, period);
    }
    return page;
  }
};

namespace {

// Reads one board page by page. m_next is a zero-based row offset that LoadTop and LoadFrom set
// before they pass on to LoadNext.
class LocalLeaderboard final : public Leaderboard {
 public:
  LocalLeaderboard(std::shared_ptr<LocalGameServices::Impl> impl, std::string id, int pageSize, TimeScope scope)
      : m_impl(std::move(impl)), m_id(std::move(id)), m_pageSize(pageSize), m_scope(scope) {}

  [[nodiscard]] const std::string& id() const override { return m_id; }
  [[nodiscard]] int pageSize() const override { return m_pageSize; }
  void LoadTop(PageCallback done) override {
    m_next = 0;
    LoadNext(std::move(done));
  }
  [[nodiscard]] bool CanLoadFrom() const override { return true; }
  void LoadFrom(int32_t firstRank, PageCallback done) override {
    // Ranks start at 1 and offsets at 0, so rank 11 reads from offset 10; zero and negative ranks
    // start at the top.
    m_next = std::max<int64_t>(firstRank, 1) - 1;
    LoadNext(std::move(done));
  }
  void LoadNext(PageCallback done) override {
    ScorePage page = m_impl->Load(m_id, m_scope, m_next, m_pageSize);
    // Moves on before the callback runs, so a second LoadNext made in the meantime gets the
    // following page. An error or an empty page leaves the position where it was.
    if (page.entries) m_next += static_cast<int64_t>(page.entries->size());
    // The callback and page are moved into the task and this object is not captured, so the
    // leaderboard may be destroyed before the task runs.
    if (done) PostToMainThread([done = std::move(done), page = std::move(page)] { done(page); });
  }

 private:
  std::shared_ptr<LocalGameServices::Impl> m_impl;
  std::string m_id;
  int m_pageSize;
  TimeScope m_scope;
  int64_t m_next = 0;  // entries read so far through this handle
};

// Takes the error by value because the task may outlive the caller's string; an empty callback is
// skipped.
void Answer(DoneCallback done, bool ok, std::string error) {
  if (done) PostToMainThread([done = std::move(done), ok, error = std::move(error)] { done(ok, error); });
}

}  // namespace

LocalGameServices::LocalGameServices(LocalGameServicesSettings settings, const LocalClock* clock)
    : m_impl(std::make_shared<Impl>()) {
  Impl& d = *m_impl;
  if (settings.database.empty()) settings.database = Paths::DataDir() / "leaderboards.db";
  if (settings.playerName.empty()) settings.playerName = OsUserName();
  // Built from the system user name and not from playerName, so setting a display name alone does
  // not change whose scores these are.
  if (settings.playerId.empty()) settings.playerId = "local:" + OsUserName();
  d.settings = std::move(settings);
  d.clock = clock ? clock : &d.systemClock;
  // When available is false the database is never opened and db stays null, the same state as
  // after a failed open.
  if (d.settings.available) d.Open();
}

// Releases only this object's share of Impl; the connection closes when the last leaderboard is
// gone too.
LocalGameServices::~LocalGameServices() = default;

bool LocalGameServices::IsAvailable() const { return m_impl->db != nullptr; }

// A player is returned before sign-in as well, with the signed-in flag false.
std::optional<LocalPlayer> LocalGameServices::localPlayer() const {
  if (!IsAvailable()) return std::nullopt;
  return LocalPlayer{m_impl->settings.playerName, m_impl->settings.playerId, m_impl->signedIn};
}

void LocalGameServices::SignIn(DoneCallback done) {
  Impl& d = *m_impl;
  if (!IsAvailable()) return Answer(std::move(done), false, "Game services are not available");
  if (!d.settings.signInSucceeds) return Answer(std::move(done), false, d.settings.signInError);
  d.signedIn = true;
  Answer(std::move(done), true, {});
}

// Works without being signed in, but loading a page then answers with an error. Null stands for a
// refused argument, unavailable services or a failed insert.
std::unique_ptr<Leaderboard> LocalGameServices::CreateLeaderboard(std::string_view id, int pageSize,
                                                                  UserScope userScope, TimeScope timeScope) {
  Impl& d = *m_impl;
  if (!IsAvailable() || !IsValidLeaderboardId(id) || pageSize < 1 || pageSize > d.settings.maxPageSize) return nullptr;
  // One local player has no friends to rank against.
  if (userScope != UserScope::Global) return nullptr;
  if (!d.EnsureBoard(id)) return nullptr;
  return std::make_unique<LocalLeaderboard>(m_impl, std::string(id), pageSize, timeScope);
}

// The conditions are tested one by one, although Record repeats some of them, because Record's
// plain false could not tell the caller the reason. A score below the player's best is still
// answered as a success.
void LocalGameServices::ReportScore(std::string_view leaderboardId, int64_t value, DoneCallback done) {
  Impl& d = *m_impl;
  if (!IsAvailable()) return Answer(std::move(done), false, "Game services are not available");
  if (!d.signedIn) return Answer(std::move(done), false, "Not signed in");
  if (!IsValidLeaderboardId(leaderboardId))
    return Answer(std::move(done), false, "Invalid leaderboard id \"" + std::string(leaderboardId) + "\"");
  if (!d.Record(leaderboardId, d.settings.playerId, d.settings.playerName, value))
    return Answer(std::move(done), false, "The score could not be stored");
  Answer(std::move(done), true, {});
}

bool LocalGameServices::ReportScoreAs(std::string_view leaderboardId, std::string_view playerId,
                                      std::string_view displayName, int64_t value) {
  return m_impl->Record(leaderboardId, playerId, displayName, value);
}

}  // namespace eng
