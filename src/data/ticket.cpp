#include "data/ticket.h"

#include <cstdint>

#include <fmt/format.h>

#include "data/data_manager.h"
#include "platform/core/component_registry.h"
#include "platform/device/number_format.h"

namespace tav {

void Ticket::Start() { StartCoroutine(coUpdateTicket()); }

std::string Ticket::RemainTimeText(int nSeconds) {
  if (nSeconds == -1) return "max";
  return eng::FormatPattern("{0:00}:{1:00}", {std::int64_t{nSeconds / 60}, std::int64_t{nSeconds % 60}});
}

eng::Task Ticket::coUpdateTicket() {
  while (enabled()) {
    Tick();
    co_await eng::Wait(1.0f);
  }
}

void Ticket::Tick() {
  DataManager* data = DataManager::instance();
  if (!data) return;
  // The count is shown before the refill, so the tick that refills still shows the old count.
  if (eng::UILabel* count = labeKeyCount.Get()) count->text(fmt::format("x{}", data->TICKET()));
  const int seconds = data->GetTicketTime2Refill();
  if (eng::UILabel* remain = labeRemainTime.Get()) remain->text(RemainTimeText(seconds));
}

ENG_REGISTER_COMPONENT(Ticket);

}  // namespace tav
