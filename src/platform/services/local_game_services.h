#pragma once
// The default game services: one local player and leaderboards kept in SQLite
// (Paths::DataDir() / "leaderboards.db"). A leaderboard is created the first time its id is
// used; higher values rank first, a tie goes to whoever reached the value first. Each player
// keeps a best value for all time and one for every ISO week (Monday to Sunday, local time).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/device/clock.h"
#include "platform/services/game_services.h"

namespace eng {

struct LocalGameServicesSettings {
  std::filesystem::path database;  // empty: Paths::DataDir() / "leaderboards.db"
  std::string playerName;          // empty: the operating-system user name
  std::string playerId;            // empty: "local:" + the operating-system user name
  bool available = true;           // false: the device has no game services
  bool signInSucceeds = true;
  std::string signInError = "Sign-in was declined";
  int maxPageSize = 100;
  // How long a write waits for another process holding the file. A file that stays locked is
  // left alone (the services are unavailable this run), never taken for a damaged one.
  std::chrono::milliseconds busyTimeout{5000};
};

/// "2026-W02" for the ISO week of a date.
[[nodiscard]] std::string IsoWeekKey(const DateTime& date);
/// Letters, digits, '_', '-', '.'; 1 … 128 characters.
[[nodiscard]] bool IsValidLeaderboardId(std::string_view id);

class LocalGameServices final : public GameServices {
 public:
  /// `clock` decides the week of a report and of a weekly page; it must outlive the provider
  /// (null: the system clock).
  explicit LocalGameServices(LocalGameServicesSettings settings, const LocalClock* clock = nullptr);
  ~LocalGameServices() override;

  [[nodiscard]] bool IsAvailable() const override;
  [[nodiscard]] std::optional<LocalPlayer> localPlayer() const override;
  void SignIn(DoneCallback done) override;
  [[nodiscard]] std::unique_ptr<Leaderboard> CreateLeaderboard(std::string_view id, int pageSize, UserScope userScope,
                                                               TimeScope timeScope) override;
  void ReportScore(std::string_view leaderboardId, int64_t value, DoneCallback done) override;

  /// For tests and tools: records a value as another player, at once, signed in or not.
  bool ReportScoreAs(std::string_view leaderboardId, std::string_view playerId, std::string_view displayName,
                     int64_t value);

  struct Impl;

 private:
  std::shared_ptr<Impl> m_impl;
};

}  // namespace eng
