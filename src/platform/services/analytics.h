#pragma once
// The analytics service: custom events with named integer values kept in the order given, and
// the identity that goes with them (user id, user properties, visit lengths). Nothing answers.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace eng {

struct AnalyticsParam {
  AnalyticsParam(std::string n, int v) : name(std::move(n)), value(int64_t{v}) {}
  AnalyticsParam(std::string n, int64_t v) : name(std::move(n)), value(v) {}
  AnalyticsParam(std::string n, uint64_t v) : name(std::move(n)), value(v) {}
  std::string name;
  std::variant<int64_t, uint64_t> value;
  friend bool operator==(const AnalyticsParam&, const AnalyticsParam&) = default;
};

class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual void LogEvent(std::string_view name, const std::vector<AnalyticsParam>& values) = 0;
  /// Off: events are dropped until it is switched on again.
  virtual void SetCollectionEnabled(bool enabled) = 0;
  virtual void SetUserId(std::string_view id) = 0;
  virtual void SetUserProperty(std::string_view name, std::string_view value) = 0;
  /// Shortest activity that counts as a visit; idle time after which a visit ends.
  virtual void SetMinimumSessionDuration(std::chrono::seconds duration) = 0;
  virtual void SetSessionTimeout(std::chrono::seconds timeout) = 0;
};

}  // namespace eng
