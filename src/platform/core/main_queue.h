#pragma once
// Work finished on another thread (downloads, services) posts its completion here; the frame
// loop runs it on the main thread at the start of the next frame. Game state is only touched
// on the main thread.
#include <functional>
#include <mutex>
#include <vector>

namespace eng {

class MainQueue {
 public:
  void Post(std::function<void()> fn) {
    std::lock_guard lock(m_mutex);
    m_items.push_back(std::move(fn));
  }
  /// Runs what was posted before the call; work posted while draining waits for the next drain.
  void Drain() {
    std::vector<std::function<void()>> items;
    {
      std::lock_guard lock(m_mutex);
      items.swap(m_items);
    }
    for (auto& fn : items) fn();
  }
  [[nodiscard]] size_t pending() const {
    std::lock_guard lock(m_mutex);
    return m_items.size();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::function<void()>> m_items;
};

/// Posts to the running engine's queue (safe from any thread while the engine lives).
void PostToMainThread(std::function<void()> fn);

}  // namespace eng
