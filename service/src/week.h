#pragma once
// The weekly scope's periods: ISO weeks (Monday to Sunday) in UTC, so every service process and
// every player agree on when a week rolls over, wherever they are.
#include <chrono>
#include <string>

namespace tsv {

/// "2026-W02"; the ISO year, which differs from the calendar year around New Year.
[[nodiscard]] std::string IsoWeek(std::chrono::system_clock::time_point t);

}  // namespace tsv
