#pragma once
// What the service keeps: players (found by a digest of their device id), score reports and
// each player's best value per board and period, and analytics events. One interface, two
// stores: PostgreSQL, which several service processes share, and SQLite for one machine.
// Every method is safe to call from several threads at once.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsv {

struct Player {
  std::string id;
  std::string name;
};

struct ScoreReport {
  std::string playerId;
  std::string reportId;  // chosen by the client; a second report with the same id changes nothing
  std::string board;
  int64_t value = 0;         // packed score and country, checked by the caller
  std::string week;          // "2026-W02": the period of the weekly scope this report counts for
  int64_t receivedAtUs = 0;  // microseconds since 1970; earlier wins a tie
};

struct ReportOutcome {
  bool duplicate = false;  // this report id was stored before; nothing changed
  bool improved = false;   // the all-time or weekly best of the player rose
};

struct BoardRow {
  int32_t rank = 0;  // 1-based
  std::string playerId;
  std::string name;
  int64_t value = 0;
};

/// One page of a board with the reading player's own entry, read together.
struct BoardView {
  std::vector<BoardRow> entries;
  std::optional<BoardRow> own;  // none when the player has no score there
};

struct AnalyticsEvent {
  std::string eventId;  // chosen by the client, unique per player
  std::string name;
  std::string valuesJson;      // the named values as the client sent them, checked JSON
  std::string propertiesJson;  // user id and properties at the time of the event
  int64_t clientTimeUs = 0;
};

/// The period name of the all-time scope; weekly periods are ISO week names.
inline constexpr std::string_view kAllTime = "all";

class Storage {
 public:
  virtual ~Storage() = default;

  /// The player of a device (created on first sign-in); a non-empty name replaces the stored one.
  [[nodiscard]] virtual Player SignIn(std::string_view deviceKey, std::string_view name) = 0;
  [[nodiscard]] virtual ReportOutcome Report(const ScoreReport& report) = 0;
  /// Ranks start … start + count - 1 of a board in a period, best first.
  [[nodiscard]] virtual std::vector<BoardRow> Page(std::string_view board, std::string_view period, int32_t start,
                                                   int32_t count) = 0;
  [[nodiscard]] virtual std::optional<BoardRow> Own(std::string_view board, std::string_view period,
                                                    std::string_view playerId) = 0;
  /// Page and Own in one read; an engine that can answer both in one round trip does.
  [[nodiscard]] virtual BoardView View(std::string_view board, std::string_view period, int32_t start, int32_t count,
                                       std::string_view playerId) {
    return {Page(board, period, start, count), Own(board, period, playerId)};
  }
  /// Stores the events not stored before (by player and event id); answers how many were new.
  [[nodiscard]] virtual int AddEvents(std::string_view playerId, const std::vector<AnalyticsEvent>& events) = 0;
  /// Rows of each kind, for the load tool and tests.
  [[nodiscard]] virtual int64_t CountReports() = 0;
  [[nodiscard]] virtual int64_t CountEvents() = 0;
};

/// "sqlite:PATH" (or a path ending in .db), "postgresql://…", "postgres://…" or a libpq
/// "key=value" string. Brings the schema up to date before answering. Throws std::runtime_error
/// with the reason when the store cannot be opened or migrated.
[[nodiscard]] std::unique_ptr<Storage> OpenStorage(const std::string& location, int connections = 8);

/// The schema steps of one engine, in order; version N is element N-1.
struct Migration {
  int version;
  std::string_view name;
  std::string_view sql;
};
[[nodiscard]] const std::vector<Migration>& PostgresMigrations();
[[nodiscard]] const std::vector<Migration>& SqliteMigrations();

}  // namespace tsv
