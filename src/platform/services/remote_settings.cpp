/*
 * Holds the latest set of integer settings and notifies subscribers when a set arrives. A late
 * subscriber is served through the main-loop queue, if by then the object still exists and the
 * token is still subscribed.
 */
#include "platform/services/remote_settings.h"

#include "platform/core/main_queue.h"

namespace eng {

int64_t RemoteSettings::GetInt(std::string_view key, int64_t defaultValue) const {
  auto it = m_values.find(key);
  return it == m_values.end() ? defaultValue : it->second;
}

EventToken RemoteSettings::SubscribeUpdated(std::function<void()> handler) {
  EventToken token = m_updated.Subscribe(handler);
  m_live.insert(token);
  if (m_hasValues) {
    std::weak_ptr<int> alive = m_alive;
    PostToMainThread([this, alive, token, handler = std::move(handler)] {
      // Lifetime is tested first because m_live belongs to the object that may be gone.
      if (!alive.expired() && m_live.contains(token)) handler();
    });
  }
  return token;
}

void RemoteSettings::Unsubscribe(EventToken token) {
  m_live.erase(token);
  m_updated.Unsubscribe(token);
}

void RemoteSettings::Publish(std::map<std::string, int64_t, std::less<>> values) {
  m_values = std::move(values);
  // Set before the raise, so handlers already see HasValues answer true.
  m_hasValues = true;
  m_updated.Raise();
}

bool RemoteSettings::PublishIfChanged(std::map<std::string, int64_t, std::less<>> values) {
  if (m_hasValues && values == m_values) return false;
  Publish(std::move(values));
  return true;
}

}  // namespace eng
