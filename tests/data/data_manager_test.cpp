/*
 * Checks the rules for gold, tickets and profile values, and what a manager makes of the values
 * stored by an earlier run. A typical test writes to the store, calls Create for a manager that
 * starts from those values, moves the fixture's clock, and compares what is returned, stored and
 * announced. The order matters, because the ticket count is repaired and the last refill time is
 * taken over when the manager is created. Heard listens throughout, so a test can also prove that
 * nothing was announced.
 */
#include "data/data_manager.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/notice.h"
#include "data/prefs_manager.h"
#include "platform/core/engine.h"
#include "player_data_fixture.h"

namespace tav {
namespace {

using test::At;
using P = PrefsManager;

// Records what the class-wide events and the status bar were told.
struct Heard {
  // Holds the signed changes, not the new totals.
  std::vector<int> gold;
  // True when tickets become available again, false when the last one is spent. Changes in between
  // add nothing.
  std::vector<bool> ticket;
  int ticketsSpent = 0;
  std::vector<std::pair<std::string, float>> notices;
  // The callbacks keep a pointer to this object, so it must not be copied or moved. The
  // subscriptions are declared after the lists and so are destroyed before them.
  eng::EventSubscription goldSub{DataManager::ActionUpdateGold,
                                 DataManager::ActionUpdateGold.Subscribe([this](int n) { gold.push_back(n); })};
  eng::EventSubscription ticketSub{DataManager::ActionUpdateTicket,
                                   DataManager::ActionUpdateTicket.Subscribe([this](bool b) { ticket.push_back(b); })};
  eng::EventSubscription spentSub{DataManager::ActionConsumeTicket,
                                  DataManager::ActionConsumeTicket.Subscribe([this] { ++ticketsSpent; })};
  eng::EventSubscription noticeSub{
      Notice::ActionStatusNotice,
      Notice::ActionStatusNotice.Subscribe([this](std::string s, float t) { notices.emplace_back(std::move(s), t); })};
};

class DataManagerTest : public test::PlayerDataTest {
 protected:
  DataManagerTest() { m_engine.CreateScene("Test"); }

  // A new manager, as at the start of a run, reading whatever the store holds now.
  DataManager& Create() {
    // The old manager has to be gone at once, or instance() would hand it back instead of making a
    // new one. References from an earlier Create are dead after this.
    if (DataManager* old = DataManager::existing()) eng::DestroyImmediate(old->gameObject());
    DataManager* data = DataManager::instance();
    EXPECT_NE(data, nullptr);
    return *data;
  }

  eng::Engine m_engine;
  Heard m_heard;
};

TEST_F(DataManagerTest, GoldSpendIsRefusedWithANoticeWhenTooLittleIsHeld) {
  DataManager& data = Create();
  ASSERT_TRUE(DataManager::GOLD(299));
  // One gold short: the amount stays, no gold event is raised, and a notice is the only sign.
  EXPECT_FALSE(data.ConsumeGold(300));
  EXPECT_EQ(DataManager::GOLD(), 299);
  EXPECT_TRUE(m_heard.gold.empty());
  ASSERT_EQ(m_heard.notices.size(), 1u);
  EXPECT_EQ(m_heard.notices[0].first, "Not enough gold");
  EXPECT_EQ(m_heard.notices[0].second, 3.0f);

  EXPECT_TRUE(data.ConsumeGold(299));  // exactly what is held
  EXPECT_EQ(DataManager::GOLD(), 0);
  // IncreaseGold returns the new total, while the event carries only the change.
  EXPECT_EQ(data.IncreaseGold(250), 250);
  EXPECT_EQ(data.IncreaseGold(1750), 2000);
  EXPECT_TRUE(data.ConsumeGold(1500));
  EXPECT_EQ(DataManager::GOLD(), 500);
  EXPECT_EQ(m_heard.gold, (std::vector<int>{-299, 250, 1750, -1500}));
  // Setting the gold directly tells nobody.
  ASSERT_TRUE(DataManager::GOLD(10));
  EXPECT_EQ(m_heard.gold.size(), 4u);
  EXPECT_EQ(m_heard.notices.size(), 1u);
}

TEST_F(DataManagerTest, GoldSaturatesInsteadOfWrapping) {
  DataManager& data = Create();
  ASSERT_TRUE(DataManager::GOLD(2147483000));
  EXPECT_EQ(data.IncreaseGold(1000), 2147483647);
  // Only 647 fits below the int maximum of 2147483647, and the event reports that amount and not
  // the 1000 asked for.
  EXPECT_EQ(m_heard.gold, std::vector<int>{647});
}

TEST_F(DataManagerTest, TamperedGoldReadsAsZero) {
  DataManager& data = Create();
  ASSERT_EQ(data.IncreaseGold(900), 900);
  // This edits the stored row behind the manager's back. The gold then reads as 0, neither the new
  // value nor the earlier 900, and a spend is refused.
  Exec("UPDATE prefs SET value = 900000 WHERE key = 'DB_USER_GOLD'");
  EXPECT_EQ(DataManager::GOLD(), 0);
  EXPECT_FALSE(data.ConsumeGold(300));
}

TEST_F(DataManagerTest, ProfileValuesFollowTheirRules) {
  P::ADMIN_IS_TRAJECTORY_ON(true);
  DataManager& data = Create();
  EXPECT_EQ(data.EQUIP_BOW(), 1);
  // Bows count from 1 for callers and from 0 in the store, so 3 is saved as 2.
  data.EQUIP_BOW(3);
  EXPECT_EQ(RowValue("selectedBow"), "2");
  EXPECT_EQ(data.EQUIP_BOW(), 3);

  EXPECT_TRUE(data.IS_TRAJECTORY_ON());
  // With nothing stored, the values here and below are the defaults.
  EXPECT_EQ(data.TOTAL_LEVEL_SCORE(), -1);
  EXPECT_EQ(data.COUNTRY_CODE(), "Empty");
  EXPECT_EQ(data.USER_DEVICE_ID().size(), 32u);
  EXPECT_EQ(data.SERVICE_USER_ID(), "");

  EXPECT_EQ(data.SERVICE_USER_NAME(), "Welcome");
  data.SERVICE_USER_NAME("Robin");
  EXPECT_EQ(RowValue("CLIENT_USER_NAME"), "Robin");
  // The name is cached: a change behind the manager's back is not seen this run.
  P::CLIENT_USER_NAME("Other");
  EXPECT_EQ(data.SERVICE_USER_NAME(), "Robin");

  // Level 20 is the first that opens the special levels.
  for (auto [level, open] : std::vector<std::pair<int, bool>>{{1, false}, {19, false}, {20, true}, {90, true}}) {
    data.LEVEL(level);
    EXPECT_EQ(data.LEVEL(), level);
    EXPECT_EQ(DataManager::IS_SPECIAL_LEVEL(), open) << level;
  }
}

TEST_F(DataManagerTest, CountryComesFromTheLocaleWhenTheManagerStarts) {
  struct Case {
    const char* locale;
    const char* country;
  };
  // The country is filled in by the first frame, not on creation, so the locale has to be set
  // before both. The second locale names no country, and its "Empty" also shows that KR is not
  // carried over to the next manager.
  for (const Case& c : {Case{"ko_KR.UTF-8", "KR"}, Case{"C", "Empty"}}) {
    test::ScopedEnv lcAll("LC_ALL", c.locale);
    DataManager& data = Create();
    EXPECT_EQ(data.COUNTRY_CODE(), "Empty");
    m_engine.Frame();
    EXPECT_EQ(data.COUNTRY_CODE(), c.country) << c.locale;
  }
}

TEST_F(DataManagerTest, StoredTicketCountIsRepairedOnCreation) {
  // The count is clamped to the range 0 to 5, and values inside it are left alone.
  for (auto [stored, repaired] : std::vector<std::pair<int, int>>{{-3, 0}, {9, 5}, {3, 3}, {5, 5}, {0, 0}}) {
    ASSERT_TRUE(P::USER_TICKET(stored));
    DataManager& data = Create();
    EXPECT_EQ(data.TICKET(), repaired) << stored;
  }
}

TEST_F(DataManagerTest, TicketSpendRefusedWhenNoneIsHeld) {
  DataManager& data = Create();
  EXPECT_FALSE(data.ConsumeTicket());
  ASSERT_EQ(m_heard.notices.size(), 1u);
  EXPECT_EQ(m_heard.notices[0].first, "Not enough Key");
  EXPECT_EQ(m_heard.notices[0].second, 3.0f);
  EXPECT_EQ(m_heard.ticketsSpent, 0);
  EXPECT_TRUE(m_heard.ticket.empty());
}

TEST_F(DataManagerTest, TicketEventsMarkTheWayToAndFromZero) {
  DataManager& data = Create();
  data.IncreaseTicket(1);
  // Going from 1 to 5 raises no ticket event, because tickets were already held. Of the five
  // spends below, only the one that reaches zero raises one.
  data.IncreaseTicket(9);  // capped
  EXPECT_EQ(data.TICKET(), 5);
  EXPECT_EQ(m_heard.ticket, std::vector<bool>{true});
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(data.ConsumeTicket());
  EXPECT_EQ(data.TICKET(), 0);
  EXPECT_EQ(m_heard.ticket, (std::vector<bool>{true, false}));
  EXPECT_EQ(m_heard.ticketsSpent, 5);
}

TEST_F(DataManagerTest, RefillCountsWholeIntervalsAndDropsTheRest) {
  struct Case {
    const char* what;
    int tickets;
    int minutesAgo;
    int ticketsAfter;
    int countdown;
  };
  // An interval is 600 seconds. After 25 minutes two have passed, and the countdown starts again
  // at 600 and not at 300. After 9 minutes 540 seconds are used and 60 are left. Three days would
  // be worth 432 tickets, but the stock stops at 5. A stock that was full from the start answers
  // -1.
  const std::vector<Case> cases = {
      {"25 minutes: two tickets, 5 minutes dropped", 2, 25, 4, 600},
      {"9 minutes: nothing yet", 2, 9, 2, 60},
      {"exactly one interval", 4, 10, 5, 600},
      {"days away: capped at five", 1, 60 * 24 * 3, 5, 600},
      {"full: no countdown", 5, 30, 5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(P::USER_TICKET(c.tickets));
    ASSERT_TRUE(P::USER_TICKET_LAST_TIME(m_clock.Now().AddSeconds(-60 * c.minutesAgo).FormatGeneral()));
    DataManager& data = Create();
    // Asking for the countdown also grants the tickets that are due, so the count is read after
    // it.
    EXPECT_EQ(data.GetTicketTime2Refill(), c.countdown);
    EXPECT_EQ(data.TICKET(), c.ticketsAfter);
    if (c.ticketsAfter != c.tickets) {
      // A grant moves the stored time to now, which is what drops the unfinished interval.
      EXPECT_EQ(P::USER_TICKET_LAST_TIME(), m_clock.Now().FormatGeneral());
    }
  }
}

TEST_F(DataManagerTest, SpendingFromAFullStockStartsTheInterval) {
  ASSERT_TRUE(P::USER_TICKET(5));
  DataManager& data = Create();
  EXPECT_EQ(data.GetTicketTime2Refill(), -1);
  ASSERT_TRUE(data.ConsumeTicket());
  // No interval runs while the stock is full, so the spend that breaks it sets the start time.
  EXPECT_EQ(P::USER_TICKET_LAST_TIME(), m_clock.Now().FormatGeneral());
  EXPECT_EQ(data.GetTicketTime2Refill(), 600);
  m_clock.Advance(599);
  EXPECT_EQ(data.GetTicketTime2Refill(), 1);
  EXPECT_EQ(data.TICKET(), 4);
  m_clock.Advance(1);
  // The call that fills the stock still answers 600. Only the next one sees a full stock and
  // returns -1.
  EXPECT_EQ(data.GetTicketTime2Refill(), 600);
  EXPECT_EQ(data.TICKET(), 5);
  EXPECT_EQ(data.GetTicketTime2Refill(), -1);
  // Spending below a full stock leaves the running interval alone.
  ASSERT_TRUE(data.ConsumeTicket());
  m_clock.Advance(120);
  ASSERT_TRUE(data.ConsumeTicket());
  // The interval began with the first spend 120 seconds ago, so 480 remain. A restart by the
  // second spend would show 600.
  EXPECT_EQ(data.GetTicketTime2Refill(), 480);
}

TEST_F(DataManagerTest, ElapsedTimeWhileClosedCountsAtTheNextRun) {
  ASSERT_TRUE(P::USER_TICKET(5));
  Create().ConsumeTicket();
  // The first run went from 5 to 4 and started the interval, and this one goes to 3 without
  // touching it. Fifteen minutes then hold one whole interval, which gives 4.
  ASSERT_TRUE(Create().ConsumeTicket());
  m_clock.Advance(60 * 15);
  DataManager& data = Create();
  EXPECT_EQ(data.GetTicketTime2Refill(), 600);
  EXPECT_EQ(data.TICKET(), 4);
}

TEST_F(DataManagerTest, ARefillTimeInTheFutureCountsFromNow) {
  ASSERT_TRUE(P::USER_TICKET(1));
  const std::string future = At(2030, 1, 1, 0, 0).FormatGeneral();
  ASSERT_TRUE(P::USER_TICKET_LAST_TIME(future));
  DataManager& data = Create();
  // Counting from the future time would hold back tickets until then, so the manager uses the
  // present time.
  EXPECT_EQ(data.LAST_REFILL(), m_clock.Now());
  EXPECT_EQ(P::USER_TICKET_LAST_TIME(), future);  // in memory only
  m_clock.Advance(600);
  EXPECT_EQ(data.GetTicketTime2Refill(), 600);
  EXPECT_EQ(data.TICKET(), 2);

  // Set back while running: the interval restarts rather than showing more than ten minutes.
  m_clock.Advance(-3600);
  // The clock now stands before the last refill. The negative time passed neither grants nor takes
  // a ticket.
  EXPECT_EQ(data.GetTicketTime2Refill(), 600);
  EXPECT_EQ(data.TICKET(), 2);
}

TEST_F(DataManagerTest, TamperedRefillTimeFallsBackToTheDefaultAndRefillsAtOnce) {
  ASSERT_TRUE(P::USER_TICKET(1));
  ASSERT_TRUE(P::USER_TICKET_LAST_TIME(m_clock.Now().FormatGeneral()));
  Exec("UPDATE prefs SET value = '1/1/2099 1:00:00 AM' WHERE key = 'DB_USER_TICKET_LAST_TIME'");
  DataManager& data = Create();
  // The edited time is not used even though it looks like a valid date. The default lies so far
  // back that the four missing tickets are all due at the first countdown call.
  EXPECT_EQ(data.LAST_REFILL().FormatGeneral(), "11/28/2017 10:08:11 AM");
  EXPECT_EQ(data.GetTicketTime2Refill(), 600);
  EXPECT_EQ(data.TICKET(), 5);
}

}  // namespace
}  // namespace tav
