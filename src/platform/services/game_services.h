#pragma once
// The game-services client: availability, the local player and sign-in, leaderboards read in
// pages and score reports. Every completion runs on the main thread after the asking call has
// returned.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/main_queue.h"

namespace eng {

struct LocalPlayer {
  std::string displayName;
  std::string id;
  bool signedIn = false;
};

enum class UserScope { Global, FriendsOnly };
enum class TimeScope { AllTime, Week };

struct LeaderboardEntry {
  int32_t rank = 0;  // 1-based
  std::string displayName;
  std::string playerId;
  int64_t value = 0;  // the reported value as it was sent
};

/// The local player's own place on a leaderboard; rank -1 (value 0) when the player has none.
struct PlayerEntry {
  int32_t rank = -1;
  int64_t value = 0;
  std::string leaderboardId;
};

struct ScorePage {
  std::optional<std::vector<LeaderboardEntry>> entries;  // nothing when the load failed
  std::string error;                                     // why it failed
  std::optional<PlayerEntry> own;                        // nothing when the client has none
};

using PageCallback = std::function<void(const ScorePage&)>;
using DoneCallback = std::function<void(bool success, const std::string& error)>;

/// A leaderboard as one view (page size, scopes); it remembers how far it was read.
class Leaderboard {
 public:
  virtual ~Leaderboard() = default;
  [[nodiscard]] virtual const std::string& id() const = 0;
  [[nodiscard]] virtual int pageSize() const = 0;
  /// Ranks 1 … page size.
  virtual void LoadTop(PageCallback done) = 0;
  /// The page after the last one this handle loaded; the top page when it loaded none yet.
  virtual void LoadNext(PageCallback done) = 0;
  /// Whether LoadFrom serves pages at any rank. A forward-only provider answers false: its
  /// pages can only be read from the top on.
  [[nodiscard]] virtual bool CanLoadFrom() const { return false; }
  /// Up to a page of entries from `firstRank` (1-based) on, backwards of what was read as well
  /// as forwards; a following LoadNext continues after them. A provider that cannot answers
  /// with no list.
  virtual void LoadFrom(int32_t firstRank, PageCallback done) {
    (void)firstRank;
    if (done)
      PostToMainThread([done = std::move(done)] {
        done(ScorePage{std::nullopt, "Paging from a rank is not supported", std::nullopt});
      });
  }
};

class GameServices {
 public:
  virtual ~GameServices() = default;
  [[nodiscard]] virtual bool IsAvailable() const = 0;
  /// Nothing when the client has no local player.
  [[nodiscard]] virtual std::optional<LocalPlayer> localPlayer() const = 0;
  virtual void SignIn(DoneCallback done) = 0;
  /// Null when the client cannot make this view (bad id or page size, unsupported scope).
  [[nodiscard]] virtual std::unique_ptr<Leaderboard> CreateLeaderboard(std::string_view id, int pageSize,
                                                                       UserScope userScope, TimeScope timeScope) = 0;
  virtual void ReportScore(std::string_view leaderboardId, int64_t value, DoneCallback done) = 0;
};

}  // namespace eng
