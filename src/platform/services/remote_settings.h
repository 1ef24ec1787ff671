#pragma once
// Remote settings: integer values by key that arrive once fetched (at start-up, and again when
// the game asks for a refresh and the provider can ask its source), with an update notification
// on the main thread. A provider decides where the values come from and hands them to Publish
// on the main thread; with nothing configured they never arrive.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/core/event.h"

namespace eng {

class RemoteSettings {
 public:
  virtual ~RemoteSettings() = default;
  [[nodiscard]] bool HasValues() const { return m_hasValues; }
  /// `defaultValue` until values arrive or when the key is not among them.
  [[nodiscard]] int64_t GetInt(std::string_view key, int64_t defaultValue) const;
  /// `handler` runs on the main thread every time values arrive. A subscriber that comes after
  /// values have arrived is called once for them, on the next drain of the main-loop queue.
  EventToken SubscribeUpdated(std::function<void()> handler);
  void Unsubscribe(EventToken token);
  /// Main thread: a good moment to look for newer values (the player is back in a lobby). A
  /// provider that can ask its source again does, at most once per its refresh interval; the
  /// subscribers hear of it only when the values changed. The default provider reads once.
  virtual void Refresh() {}

 protected:
  /// Main thread only: replaces the values and notifies.
  void Publish(std::map<std::string, int64_t, std::less<>> values);
  /// Publish, unless these very values are already held: answers whether it published.
  bool PublishIfChanged(std::map<std::string, int64_t, std::less<>> values);

 private:
  std::map<std::string, int64_t, std::less<>> m_values;
  bool m_hasValues = false;
  Event<> m_updated;
  std::set<EventToken> m_live;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace eng
