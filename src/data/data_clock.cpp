/*
 * Keeps one process-wide clock pointer, not owned, with the system clock standing in while it is
 * null; nested scopes must end in reverse order, as each restores the pointer it found.
 */
#include "data/data_clock.h"

namespace tav {
namespace {
const eng::LocalClock* g_clock = nullptr;

const eng::LocalClock& SystemClock() {
  static const eng::SystemLocalClock clock;
  return clock;
}
}  // namespace

const eng::LocalClock& DataClock() { return g_clock ? *g_clock : SystemClock(); }
void SetDataClock(const eng::LocalClock* clock) { g_clock = clock; }

ScopedDataClock::ScopedDataClock(const eng::LocalClock& clock) : m_previous(g_clock) { g_clock = &clock; }
ScopedDataClock::~ScopedDataClock() { g_clock = m_previous; }

}  // namespace tav
