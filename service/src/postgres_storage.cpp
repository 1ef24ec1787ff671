// The shared store: PostgreSQL through libpq, a small pool of connections with every statement
// prepared on each. Every write is one statement or one transaction and is idempotent (reports
// and events carry the client's ids, sign-in is find-or-create), so a statement that meets a
// broken connection is retried once on a fresh one.
#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "storage_impl.h"
#include "token.h"

namespace tsv {
namespace {

struct Prepared {
  const char* name;
  const char* sql;
};

// The rank of the score row `s` among its board and period: one more than the rows ahead of it,
// counted as two ranges of the scores_rank index (higher values; the same value reached earlier,
// or at the same moment by a smaller player id), so the count reads the index alone.
#define RANK_OF_S                                                                                 \
  "1 + (SELECT count(*) FROM scores o WHERE o.board = s.board AND o.period = s.period AND "       \
  "o.value > s.value) + (SELECT count(*) FROM scores o WHERE o.board = s.board AND "              \
  "o.period = s.period AND o.value = s.value AND (o.achieved_us, o.player_id) < (s.achieved_us, " \
  "s.player_id))"

const Prepared kStatements[] = {
    {"sign_in",
     "INSERT INTO players(id, device_key, name) VALUES ($1, $2, $3) ON CONFLICT (device_key) DO UPDATE SET "
     "name = CASE WHEN EXCLUDED.name <> '' THEN EXCLUDED.name ELSE players.name END RETURNING id, name"},
    {"report",
     "WITH r AS (INSERT INTO reports(player_id, report_id, board, value, received_us) "
     "VALUES ($1, $2, $3, $4::bigint, $5::bigint) ON CONFLICT DO NOTHING RETURNING 1), "
     "u AS (INSERT INTO scores(board, period, player_id, value, achieved_us) "
     "SELECT $3, p.period, $1, $4::bigint, $5::bigint FROM r, (VALUES ('all'), ($6::text)) AS p(period) "
     "ON CONFLICT (board, period, player_id) DO UPDATE SET value = EXCLUDED.value, "
     "achieved_us = EXCLUDED.achieved_us WHERE EXCLUDED.value > scores.value RETURNING 1) "
     "SELECT (SELECT count(*) FROM r), (SELECT count(*) FROM u)"},
    // Names are looked up row by row (a subquery, not a join): a generic plan cannot know how
    // short the page is, and would otherwise hash the whole players table for it.
    {"page",
     "SELECT s.player_id, (SELECT p.name FROM players p WHERE p.id = s.player_id), s.value FROM scores s "
     "WHERE s.board = $1 AND s.period = $2 ORDER BY s.value DESC, s.achieved_us, s.player_id "
     "LIMIT $3::int OFFSET $4::int"},
    {"own", "SELECT (SELECT p.name FROM players p WHERE p.id = s.player_id), s.value, " RANK_OF_S
            " FROM scores s WHERE s.board = $1 AND s.period = $2 AND s.player_id = $3"},
    // The page and the reader's own entry in one round trip and one snapshot: kind 0 rows are the
    // page in order, a kind 1 row is the reader.
    {"view",
     "WITH page AS (SELECT player_id, value, achieved_us FROM scores WHERE board = $1 AND period = $2 "
     "ORDER BY value DESC, achieved_us, player_id LIMIT $3::int OFFSET $4::int) "
     "SELECT 0 AS kind, $4::int + row_number() OVER (ORDER BY value DESC, achieved_us, player_id) AS rank, "
     "player_id, (SELECT p.name FROM players p WHERE p.id = page.player_id), value FROM page "
     "UNION ALL "
     "SELECT 1, " RANK_OF_S ", s.player_id, (SELECT p.name FROM players p WHERE p.id = s.player_id), s.value "
     "FROM scores s WHERE s.board = $1 AND s.period = $2 AND s.player_id = $5 "
     "ORDER BY kind, rank"},
    {"event",
     "INSERT INTO events(player_id, event_id, name, values_json, props_json, client_us) "
     "VALUES ($1, $2, $3, $4, $5, $6::bigint) ON CONFLICT DO NOTHING"},
    {"count_reports", "SELECT count(*) FROM reports"},
    {"count_events", "SELECT count(*) FROM events"},
};

class Result {
 public:
  explicit Result(PGresult* r) : m_r(r) {}
  ~Result() { PQclear(m_r); }
  Result(Result&& o) noexcept : m_r(o.m_r) { o.m_r = nullptr; }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  [[nodiscard]] bool ok() const {
    const auto s = PQresultStatus(m_r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  }
  [[nodiscard]] int rows() const { return PQntuples(m_r); }
  [[nodiscard]] std::string Text(int row, int col) const { return PQgetvalue(m_r, row, col); }
  [[nodiscard]] int64_t Int(int row, int col) const { return std::stoll(PQgetvalue(m_r, row, col)); }
  [[nodiscard]] int affected() const { return std::atoi(PQcmdTuples(m_r)); }

 private:
  PGresult* m_r;
};

std::string ErrorOf(PGconn* c) {
  std::string e = PQerrorMessage(c);
  while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
  return e;
}

void Command(PGconn* c, const std::string& sql) {
  Result r(PQexec(c, sql.c_str()));
  if (!r.ok()) throw std::runtime_error("postgresql: " + ErrorOf(c));
}

PGconn* Connect(const std::string& conninfo) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::string e = ErrorOf(c);
    PQfinish(c);
    throw std::runtime_error("cannot connect to PostgreSQL: " + e);
  }
  Command(c, "SET client_min_messages = warning");
  // Every statement is a short walk along an index whatever its parameters; planning it anew
  // on each call (PostgreSQL's choice for its first calls and often for good) cost more than
  // running it.
  Command(c, "SET plan_cache_mode = force_generic_plan");
  return c;
}

void Migrate(PGconn* c) {
  // One process at a time; the others wait here and then find the schema in place.
  Command(c, "SELECT pg_advisory_lock(5413982)");
  try {
    Command(c, "BEGIN");
    Command(c,
            "CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
            "applied_at TIMESTAMPTZ NOT NULL DEFAULT now())");
    Result have(PQexec(c, "SELECT coalesce(max(version), 0) FROM schema_migrations"));
    if (!have.ok()) throw std::runtime_error("postgresql: " + ErrorOf(c));
    const int64_t version = have.Int(0, 0);
    CheckKnownVersion(version, PostgresMigrations());
    for (const Migration& m : PostgresMigrations()) {
      if (m.version <= version) continue;
      Command(c, std::string(m.sql));
      Command(c, "INSERT INTO schema_migrations(version, name) VALUES(" + std::to_string(m.version) + ", '" +
                     std::string(m.name) + "')");
    }
    Command(c, "COMMIT");
  } catch (...) {
    PQexec(c, "ROLLBACK");
    PQexec(c, "SELECT pg_advisory_unlock(5413982)");
    throw;
  }
  Command(c, "SELECT pg_advisory_unlock(5413982)");
}

void PrepareAll(PGconn* c) {
  for (const Prepared& p : kStatements) {
    Result r(PQprepare(c, p.name, p.sql, 0, nullptr));
    if (!r.ok()) throw std::runtime_error(std::string("postgresql: cannot prepare ") + p.name + ": " + ErrorOf(c));
  }
}

class PostgresStorage final : public Storage {
  static Result Exec(PGconn* c, const char* name, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& p : params) values.push_back(p.c_str());
    return Result(PQexecPrepared(c, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
  }

  Result Run(const char* name, const std::vector<std::string>& params) {
    return WithConnection([&](PGconn* c) {
      Result r = Exec(c, name, params);
      if (!r.ok()) throw std::runtime_error(std::string("postgresql: ") + name + ": " + ErrorOf(c));
      return r;
    });
  }

  // Lends a connection to `work`; a connection found broken is reset and the work tried once more.
  template <class Work>
  std::invoke_result_t<Work&, PGconn*> WithConnection(Work&& work) {
    PGconn* c = Acquire();
    struct Giveback {
      PostgresStorage* self;
      PGconn*& c;
      ~Giveback() { self->Release(c); }
    } giveback{this, c};
    try {
      return work(c);
    } catch (const std::runtime_error&) {
      if (PQstatus(c) == CONNECTION_OK) throw;
      PQreset(c);
      if (PQstatus(c) != CONNECTION_OK) throw;
      PrepareAll(c);
      return work(c);
    }
  }

  PGconn* Acquire() {
    std::unique_lock lock(m_mutex);
    m_free.wait(lock, [&] { return !m_idle.empty(); });
    PGconn* c = m_idle.back();
    m_idle.pop_back();
    return c;
  }
  void Release(PGconn* c) {
    {
      std::lock_guard lock(m_mutex);
      m_idle.push_back(c);
    }
    m_free.notify_one();
  }

 public:
  PostgresStorage(std::string conninfo, int connections) : m_conninfo(std::move(conninfo)) {
    try {
      PGconn* first = Connect(m_conninfo);
      m_idle.push_back(first);
      Migrate(first);
      for (int i = 1; i < std::max(1, connections); ++i) m_idle.push_back(Connect(m_conninfo));
      for (PGconn* c : m_idle) PrepareAll(c);
    } catch (...) {
      for (PGconn* c : m_idle) PQfinish(c);
      throw;
    }
  }
  ~PostgresStorage() override {
    for (PGconn* c : m_idle) PQfinish(c);
  }

  Player SignIn(std::string_view deviceKey, std::string_view name) override {
    const std::string id = RandomHex(16);
    Result r = Run("sign_in", {id, std::string(deviceKey), std::string(name)});
    return {r.Text(0, 0), r.Text(0, 1)};
  }

  ReportOutcome Report(const ScoreReport& rep) override {
    Result r = Run("report", {rep.playerId, rep.reportId, rep.board, std::to_string(rep.value),
                              std::to_string(rep.receivedAtUs), rep.week});
    ReportOutcome out;
    out.duplicate = r.Int(0, 0) == 0;
    out.improved = r.Int(0, 1) > 0;
    return out;
  }

  std::vector<BoardRow> Page(std::string_view board, std::string_view period, int32_t start, int32_t count) override {
    Result r = Run("page", {std::string(board), std::string(period), std::to_string(count), std::to_string(start - 1)});
    std::vector<BoardRow> rows;
    for (int i = 0; i < r.rows(); ++i) rows.push_back({start + i, r.Text(i, 0), r.Text(i, 1), r.Int(i, 2)});
    return rows;
  }

  std::optional<BoardRow> Own(std::string_view board, std::string_view period, std::string_view playerId) override {
    Result r = Run("own", {std::string(board), std::string(period), std::string(playerId)});
    if (r.rows() == 0) return std::nullopt;
    return BoardRow{static_cast<int32_t>(r.Int(0, 2)), std::string(playerId), r.Text(0, 0), r.Int(0, 1)};
  }

  BoardView View(std::string_view board, std::string_view period, int32_t start, int32_t count,
                 std::string_view playerId) override {
    Result r = Run("view", {std::string(board), std::string(period), std::to_string(count), std::to_string(start - 1),
                            std::string(playerId)});
    BoardView view;
    view.entries.reserve(static_cast<size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i) {
      BoardRow row{static_cast<int32_t>(r.Int(i, 1)), r.Text(i, 2), r.Text(i, 3), r.Int(i, 4)};
      if (r.Int(i, 0) == 0)
        view.entries.push_back(std::move(row));
      else
        view.own = std::move(row);
    }
    return view;
  }

  int AddEvents(std::string_view playerId, const std::vector<AnalyticsEvent>& events) override {
    return WithConnection([&](PGconn* c) {
      Command(c, "BEGIN");
      int added = 0;
      try {
        for (const AnalyticsEvent& e : events) {
          Result r = Exec(c, "event",
                          {std::string(playerId), e.eventId, e.name, e.valuesJson, e.propertiesJson,
                           std::to_string(e.clientTimeUs)});
          if (!r.ok()) throw std::runtime_error("postgresql: " + ErrorOf(c));
          added += r.affected();
        }
        Command(c, "COMMIT");
      } catch (...) {
        PQexec(c, "ROLLBACK");
        throw;
      }
      return added;
    });
  }

  int64_t CountReports() override { return Run("count_reports", {}).Int(0, 0); }
  int64_t CountEvents() override { return Run("count_events", {}).Int(0, 0); }

 private:
  std::string m_conninfo;
  std::mutex m_mutex;
  std::condition_variable m_free;
  std::vector<PGconn*> m_idle;
};

}  // namespace

std::unique_ptr<Storage> OpenPostgresStorage(const std::string& conninfo, int connections) {
  return std::make_unique<PostgresStorage>(conninfo, connections);
}

}  // namespace tsv
