#pragma once
// The local clock the player data reads (the ticket refill, the first start of the day): the
// machine's clock unless a test puts its own in place.
#include "platform/device/clock.h"

namespace tav {

[[nodiscard]] const eng::LocalClock& DataClock();
// nullptr puts the machine's clock back. The clock must outlive its use.
void SetDataClock(const eng::LocalClock* clock);

// Puts a clock in place for a scope and the previous one back afterwards.
class ScopedDataClock {
 public:
  explicit ScopedDataClock(const eng::LocalClock& clock);
  ~ScopedDataClock();
  ScopedDataClock(const ScopedDataClock&) = delete;
  ScopedDataClock& operator=(const ScopedDataClock&) = delete;

 private:
  const eng::LocalClock* m_previous;
};

}  // namespace tav
