/*
 * Applies the rules for gold, tickets and the equipped bow to the values kept by PrefsManager, and
 * raises events when gold or tickets change. Awake has to run first: it repairs the refill
 * interval, brings the ticket count into range and loads the time from which the ticket methods
 * count. No timer runs here: a due refill is carried out only inside GetTicketTime2Refill, so it
 * depends on being called.
 */
#include "data/data_manager.h"

#include <algorithm>
#include <limits>

#include "base/notice.h"
#include "data/data_clock.h"
#include "data/prefs_manager.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/device/device_info.h"

namespace tav {
namespace {

constexpr float kNoticeSeconds = 3.0f;

// The result is dereferenced unchecked, so the constant must stay in a form that ParseGeneral
// accepts.
eng::DateTime DefaultRefillTime() { return *eng::DateTime::ParseGeneral(PrefsManager::DEFAULT_TICKET_LAST_TIME); }

}  // namespace

void DataManager::Awake() {
  Register();
  // GetTicketTime2Refill divides by this value, so a zero from the component's fields must not get
  // through.
  if (TICKET_REFILL_MINUTE <= 0) {
    eng::log::warn("# DataManager TICKET_REFILL_MINUTE {} is not a positive number of minutes; using 10",
                   TICKET_REFILL_MINUTE);
    TICKET_REFILL_MINUTE = 10;
  }
  m_bTrajectoryOn = PrefsManager::ADMIN_IS_TRAJECTORY_ON();
  m_nTotalLevelScore = -1;

  const int ticket = TICKET();
  if (ticket < 0) {
    (void)PrefsManager::USER_TICKET(0);
  } else if (ticket > MAX_TICKET) {
    (void)PrefsManager::USER_TICKET(MAX_TICKET);
  }

  const std::string stored = PrefsManager::USER_TICKET_LAST_TIME();
  std::string why;
  if (auto parsed = eng::DateTime::ParseGeneral(stored, &why)) {
    m_tLastRefill = *parsed;
  } else {
    eng::log::warn("# stored ticket refill time \"{}\" is unreadable ({}); starting from the default", stored, why);
    m_tLastRefill = DefaultRefillTime();
  }
  // The clock was set back: count from now, without storing it.
  const eng::DateTime now = DataClock().Now();
  if (m_tLastRefill > now) m_tLastRefill = now;

  m_strDeviceId = eng::DeviceUniqueId(eng::Paths::DataDir());
  m_strCountryCode = "Empty";
}

void DataManager::Start() {
  if (std::optional<std::string> country = eng::DefaultLocaleCountry()) m_strCountryCode = *country;
  eng::log::info("########### Country Code : {}", m_strCountryCode);
}

int DataManager::LEVEL() const { return PrefsManager::USER_LEVEL(); }
void DataManager::LEVEL(int nLevel) { (void)PrefsManager::USER_LEVEL(nLevel); }

int DataManager::GOLD() { return PrefsManager::USER_GOLD(); }
bool DataManager::GOLD(int nGold) { return PrefsManager::USER_GOLD(nGold); }

int DataManager::TICKET() const { return PrefsManager::USER_TICKET(); }

int DataManager::EQUIP_BOW() const { return PrefsManager::USER_EQUIP_BOW() + 1; }
void DataManager::EQUIP_BOW(int nBowNo) { PrefsManager::USER_EQUIP_BOW(nBowNo - 1); }

// Read from the store once and then cached; while the name is empty, each call reads the store
// again.
std::string DataManager::SERVICE_USER_NAME() {
  if (m_strUserName.empty()) m_strUserName = PrefsManager::CLIENT_USER_NAME();
  return m_strUserName;
}

void DataManager::SERVICE_USER_NAME(const std::string& strName) {
  if (strName == m_strUserName) return;
  m_strUserName = strName;
  PrefsManager::CLIENT_USER_NAME(strName);
}

bool DataManager::IS_SPECIAL_LEVEL() { return PrefsManager::USER_LEVEL() >= SPECIAL_OPEN_LEVEL; }

// The event follows the write, so a failed write raises nothing and answers the old amount. It
// carries the change really made: 2147483000 plus 1000 stops at 2147483647, and listeners get 647.
int DataManager::IncreaseGold(int nGold) {
  const int before = GOLD();
  // Saturates instead of wrapping round to a negative purse.
  const auto sum = static_cast<std::int64_t>(before) + nGold;
  const int after =
      static_cast<int>(std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  if (!GOLD(after)) return before;
  ActionUpdateGold.Raise(after - before);
  return after;
}

bool DataManager::ConsumeGold(int nGold) {
  const int gold = GOLD();
  if (gold < nGold) {
    Notice::ShowStatusBar("Not enough gold", kNoticeSeconds);
    return false;
  }
  // A spend that did not reach the disk must not be reported as paid.
  if (!GOLD(gold - nGold)) return false;
  ActionUpdateGold.Raise(-nGold);
  return true;
}

bool DataManager::ConsumeTicket() {
  const int ticket = TICKET();
  if (ticket <= 0) {
    Notice::ShowStatusBar("Not enough Key", kNoticeSeconds);
    return false;
  }
  if (ticket >= MAX_TICKET) {
    // A full stock starts to drain: the refill interval starts now.
    StoreRefillTime(DataClock().Now());
    eng::log::info("> Ticket ConSume  : {} {}", m_tLastRefill.FormatGeneral(), ticket);
  }
  if (!PrefsManager::USER_TICKET(ticket - 1)) return false;
  // Marks only the fall to zero: going from 2 tickets to 1 raises ActionConsumeTicket alone.
  if (ticket - 1 == 0) ActionUpdateTicket.Raise(false);
  ActionConsumeTicket.Raise();
  return true;
}

// The sum is cut to TICKET_CAP: 3 held and 4 added store 5.
void DataManager::IncreaseTicket(int nAddTicket) {
  const int ticket = TICKET();
  if (ticket == 0) ActionUpdateTicket.Raise(true);
  (void)PrefsManager::USER_TICKET(std::min(nAddTicket + ticket, TICKET_CAP));
}

int DataManager::GetTicketTime2Refill() {
  if (TICKET() >= MAX_TICKET) return -1;
  const eng::DateTime now = DataClock().Now();
  // The clock went back while the game ran: restart the interval rather than count down
  // from further than one interval away.
  if (m_tLastRefill > now) m_tLastRefill = now;
  // Counts whole intervals only: at 10 minutes each, 1500 seconds give 1500 / 60 / 10 = 2.
  const std::int64_t intervals = now.SecondsSince(m_tLastRefill) / 60 / TICKET_REFILL_MINUTE;
  if (intervals > 0) {
    // Bounded while still 64 bits wide, so a very long absence cannot overflow the int.
    const int add = static_cast<int>(std::min<std::int64_t>(intervals, TICKET_CAP));
    IncreaseTicket(add);
    StoreRefillTime(now);
    eng::log::info("> Ticket Refill : {} {} {}", now.FormatGeneral(), m_tLastRefill.FormatGeneral(), intervals);
  }
  // 250 seconds into a 10-minute interval this answers 350; right after a refill the difference is
  // 0 and it answers the full 600.
  return static_cast<int>(TICKET_REFILL_MINUTE * 60 - now.SecondsSince(m_tLastRefill));
}

// Moves the field and its stored text together. Where the clock was set back, the field alone is
// assigned and the stored time stays as it was.
void DataManager::StoreRefillTime(const eng::DateTime& now) {
  m_tLastRefill = now;
  (void)PrefsManager::USER_TICKET_LAST_TIME(m_tLastRefill.FormatGeneral());
}

ENG_REGISTER_COMPONENT(DataManager);

}  // namespace tav
