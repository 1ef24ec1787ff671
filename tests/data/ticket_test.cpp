/*
 * Runs a Ticket component in a small engine and checks the two labels it writes, the ticket count
 * and the time to the next ticket. Two clocks are involved: engine time drives one tick per
 * second, while the fixture's local clock decides how much of the 600-second interval has passed.
 * Tests therefore move m_clock first and then call Second to let a tick see it. When a tick
 * refills tickets, the count label catches up one tick later.
 */
#include "data/ticket.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/ui/label.h"
#include "player_data_fixture.h"

namespace tav {
namespace {

class TicketDisplayTest : public test::PlayerDataTest {
 protected:
  TicketDisplayTest() { m_engine.CreateScene("Special"); }

  // Made and started: the first tick has run when this returns.
  Ticket& MakeTicket() {
    eng::GameObject* root = eng::GameObject::Create("Ticket");
    auto label = [root](const char* name) {
      eng::GameObject* go = eng::GameObject::Create(name);
      go->transform().SetParent(&root->transform());
      return go->AddComponent<eng::UILabel>();
    };
    m_count = label("KeyCount");
    m_remain = label("RemainTime");
    Ticket* t = root->AddComponent<Ticket>();
    t->labeKeyCount = m_count;
    t->labeRemainTime = m_remain;
    m_engine.Frame();
    // Checking half a second after a tick leaves a margin on both sides, so small differences in
    // frame time cannot add or drop a tick.
    m_checkAt = m_engine.time().time + 0.5;
    return *t;
  }

  // Runs to half-way between the next two ticks, so exactly one more tick has run.
  void Second() {
    // Counting on from the previous check point, not from the current time, keeps overshoot from
    // building up over several calls.
    m_checkAt += 1.0;
    while (m_engine.time().time < m_checkAt) m_engine.Frame();
  }

  [[nodiscard]] std::pair<std::string, std::string> Shown() const { return {m_count->text(), m_remain->text()}; }

  eng::Engine m_engine;
  eng::UILabel* m_count = nullptr;
  eng::UILabel* m_remain = nullptr;
  double m_checkAt = 0;
};

TEST(TicketTextTest, CountdownIsMinutesAndSeconds) {
  // A negative number of seconds stands for a full count and shows "max" instead of a time.
  const std::vector<std::pair<int, std::string>> cases = {{-1, "max"},   {599, "09:59"}, {600, "10:00"},
                                                          {60, "01:00"}, {59, "00:59"},  {0, "00:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(Ticket::RemainTimeText(seconds), text) << seconds;
}

TEST_F(TicketDisplayTest, FirstRunRefillsAtOnceButShowsTheOldCountForOneTick) {
  std::vector<bool> heard;
  eng::EventSubscription sub(DataManager::ActionUpdateTicket,
                             DataManager::ActionUpdateTicket.Subscribe([&](bool b) { heard.push_back(b); }));
  MakeTicket();
  EXPECT_EQ(Shown(), (std::pair<std::string, std::string>{"x0", "10:00"}));
  EXPECT_EQ(heard, std::vector<bool>{true});
  // With no stored refill time the default from 2017 applies, years before the test clock, so the
  // count goes from 0 straight to the limit of 5.
  EXPECT_EQ(PrefsManager::USER_TICKET(), 5);
  Second();
  EXPECT_EQ(Shown(), (std::pair<std::string, std::string>{"x5", "max"}));
}

TEST_F(TicketDisplayTest, CountsDownOncePerSecondAndGivesTheTicketBack) {
  ASSERT_TRUE(PrefsManager::USER_TICKET(4));
  // 598 of the 600 seconds have passed, which leaves 00:02; the ticket is due after two more
  // seconds.
  ASSERT_TRUE(PrefsManager::USER_TICKET_LAST_TIME(m_clock.Now().AddSeconds(-598).FormatGeneral()));
  MakeTicket();
  EXPECT_EQ(Shown(), (std::pair<std::string, std::string>{"x4", "00:02"}));
  m_clock.Advance(1);
  Second();
  EXPECT_EQ(Shown(), (std::pair<std::string, std::string>{"x4", "00:01"}));
  m_clock.Advance(1);
  Second();
  // The tick that brings the count to five shows a fresh interval; the next one shows "max".
  EXPECT_EQ(Shown(), (std::pair<std::string, std::string>{"x4", "10:00"}));
  m_clock.Advance(1);
  Second();
  EXPECT_EQ(Shown(), (std::pair<std::string, std::string>{"x5", "max"}));
}

TEST_F(TicketDisplayTest, StopsForGoodAtTheFirstTickThatFindsItDisabled) {
  ASSERT_TRUE(PrefsManager::USER_TICKET(3));
  ASSERT_TRUE(PrefsManager::USER_TICKET_LAST_TIME(m_clock.Now().FormatGeneral()));
  Ticket& ticket = MakeTicket();
  EXPECT_EQ(m_remain->text(), "10:00");
  ticket.enabled(false);
  m_clock.Advance(5);
  Second();
  // The tick that found the component disabled ended the routine, and enabling it again does not
  // start a new one.
  EXPECT_EQ(ticket.routineCount(), 0);
  ticket.enabled(true);
  m_clock.Advance(5);
  Second();
  // Ten seconds have passed on the local clock, so a countdown still running would show 09:50.
  EXPECT_EQ(m_remain->text(), "10:00");
}

}  // namespace
}  // namespace tav
