#pragma once
// Remote settings: integer values by key that arrive once fetched (at start-up), with an update
// notification on the main thread. A provider decides where the values come from and hands them
// to Publish on the main thread; with nothing configured they never arrive.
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

 protected:
  /// Main thread only: replaces the values and notifies.
  void Publish(std::map<std::string, int64_t, std::less<>> values);

 private:
  std::map<std::string, int64_t, std::less<>> m_values;
  bool m_hasValues = false;
  Event<> m_updated;
  std::set<EventToken> m_live;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace eng
