/*
 * Checks DateTime, a calendar date and time, and the clocks that supply it. Parts or text go in
 * through FromParts and ParseGeneral, which give an empty optional when the date or the format is
 * not valid; the tests then compare, format and shift the results. The clock tests cover one clock
 * set by hand and one that reads the system's local time.
 */
#include "platform/device/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>

namespace {

using eng::DateTime;

// Shorthand for dates known to exist: value() throws when FromParts gives nothing.
DateTime At(int y, int mo, int d, int h, int mi, int s) { return DateTime::FromParts(y, mo, d, h, mi, s).value(); }

struct ParseCase {
  const char* text;
  DateTime expected;
};

class ParseGeneralTest : public testing::TestWithParam<ParseCase> {};

// The moments are compared, not the texts, because a date given as 01/02/2018 is written back as
// 1/2/2018.
TEST_P(ParseGeneralTest, ReadsAndWritesBack) {
  std::string why;
  const auto parsed = DateTime::ParseGeneral(GetParam().text, &why);
  ASSERT_TRUE(parsed.has_value()) << why;
  EXPECT_EQ(*parsed, GetParam().expected);
  // What is written reads back to the same moment (the stored refill time relies on this).
  EXPECT_EQ(DateTime::ParseGeneral(parsed->FormatGeneral()), parsed);
}

// Month, day and hour may have one digit or two. In the 12-hour form 12 AM is hour 0, 12 PM stays
// 12 and 3 PM is 15. Midnight on 1/1/0001 equals a default DateTime.
INSTANTIATE_TEST_SUITE_P(Valid, ParseGeneralTest,
                         testing::Values(ParseCase{"11/28/2017 10:08:11 AM", At(2017, 11, 28, 10, 8, 11)},
                                         ParseCase{"1/2/2018 3:04:05 PM", At(2018, 1, 2, 15, 4, 5)},
                                         ParseCase{"01/02/2018 03:04:05 PM", At(2018, 1, 2, 15, 4, 5)},
                                         ParseCase{"12/31/2019 12:00:00 AM", At(2019, 12, 31, 0, 0, 0)},
                                         ParseCase{"6/15/2020 12:30:00 PM", At(2020, 6, 15, 12, 30, 0)},
                                         ParseCase{"2/29/2024 11:59:59 PM", At(2024, 2, 29, 23, 59, 59)},
                                         ParseCase{"1/1/0001 12:00:00 AM", DateTime{}}));

class ParseGeneralRejectTest : public testing::TestWithParam<const char*> {};

TEST_P(ParseGeneralRejectTest, FailsWithAReason) {
  std::string why;
  EXPECT_FALSE(DateTime::ParseGeneral(GetParam(), &why).has_value());
  EXPECT_FALSE(why.empty());
}

// The whole string must match, without extra spaces. AM or PM is in capitals, the hour runs from 1
// to 12, minutes take two digits and years four. The day must exist, so 2/29/2023 is refused while
// 2/29/2024 passes above.
INSTANTIATE_TEST_SUITE_P(Invalid, ParseGeneralRejectTest,
                         testing::Values("", "11/28/2017", "11/28/2017 10:08:11", "11/28/2017 10:08:11 am",
                                         "11/28/2017 10:08:11 AM ", " 11/28/2017 10:08:11 AM", "11/28/17 10:08:11 AM",
                                         "13/28/2017 10:08:11 AM", "2/30/2017 10:08:11 AM", "2/29/2023 10:08:11 AM",
                                         "11/28/2017 0:08:11 AM", "11/28/2017 13:08:11 PM", "11/28/2017 10:8:11 AM",
                                         "11/28/2017 10:60:11 AM", "11/28/2017 10:08:61 AM", "11/28/2017 10:08:11 XM",
                                         "11/28/0000 10:08:11 AM", "2017-11-28 10:08:11", "111/28/2017 10:08:11 AM",
                                         "11/28/2017  10:08:11 AM"));

TEST(DateTimeTest, RejectsDatesThatDoNotExist) {
  EXPECT_FALSE(DateTime::FromParts(2023, 2, 29, 0, 0, 0));
  EXPECT_FALSE(DateTime::FromParts(2017, 4, 31, 0, 0, 0));
  EXPECT_FALSE(DateTime::FromParts(2017, 1, 1, 24, 0, 0));
  EXPECT_FALSE(DateTime::FromParts(10000, 1, 1, 0, 0, 0));
  EXPECT_TRUE(DateTime::FromParts(2000, 2, 29, 0, 0, 0));  // divisible by 400
  // Divisible by 100 but not by 400, so not a leap year.
  EXPECT_FALSE(DateTime::FromParts(1900, 2, 29, 0, 0, 0));
}

TEST(DateTimeTest, FormatsGeneralTextAndDate) {
  EXPECT_EQ(At(2017, 11, 28, 10, 8, 11).FormatGeneral(), "11/28/2017 10:08:11 AM");
  // Hour 0 is written as 12 AM. Month and day have no leading zeros here, while FormatDate pads
  // them.
  EXPECT_EQ(At(2018, 3, 4, 0, 5, 9).FormatGeneral(), "3/4/2018 12:05:09 AM");
  EXPECT_EQ(At(2018, 3, 4, 12, 0, 0).FormatGeneral(), "3/4/2018 12:00:00 PM");
  EXPECT_EQ(At(2018, 3, 4, 23, 59, 59).FormatGeneral(), "3/4/2018 11:59:59 PM");
  EXPECT_EQ(At(2018, 3, 4, 23, 59, 59).FormatDate(), "2018-03-04");
  EXPECT_EQ(DateTime{}.FormatDate(), "0001-01-01");
}

TEST(DateTimeTest, CountsSecondsAcrossCalendarBoundaries) {
  struct Case {
    DateTime from, to;
    std::int64_t seconds;
  };
  // The last span is 365 days, because no 29 February lies between November 2017 and November
  // 2018.
  const Case cases[] = {
      {At(2017, 11, 28, 10, 8, 11), At(2017, 11, 28, 10, 18, 11), 600},
      {At(2019, 12, 31, 23, 59, 30), At(2020, 1, 1, 0, 0, 30), 60},
      {At(2024, 2, 28, 12, 0, 0), At(2024, 3, 1, 12, 0, 0), 2 * 86400},  // leap day
      {At(2023, 2, 28, 12, 0, 0), At(2023, 3, 1, 12, 0, 0), 86400},
      {At(2017, 11, 28, 10, 8, 11), At(2018, 11, 28, 10, 8, 11), 365 * 86400},
  };
  for (const Case& c : cases) {
    // Difference and shift must undo each other in both directions, so each span is checked
    // forwards and backwards.
    EXPECT_EQ(c.to.SecondsSince(c.from), c.seconds) << c.from.FormatGeneral();
    EXPECT_EQ(c.from.SecondsSince(c.to), -c.seconds);
    EXPECT_EQ(c.from.AddSeconds(c.seconds), c.to);
    EXPECT_EQ(c.to.AddSeconds(-c.seconds), c.from);
  }
  EXPECT_LT(At(2017, 11, 28, 10, 8, 11), At(2017, 11, 28, 10, 8, 12));
}

TEST(DateTimeTest, AddSecondsClampsToTheCalendar) {
  EXPECT_EQ(DateTime{}.AddSeconds(-1), DateTime{});
  const DateTime last = At(9999, 12, 31, 23, 59, 59);
  EXPECT_EQ(last.AddSeconds(1), last);
  // The shift is far longer than the whole calendar, so the result has to stop at the last second
  // instead of wrapping round.
  EXPECT_EQ(DateTime{}.AddSeconds(INT64_MAX), last);
  EXPECT_EQ(last.AddSeconds(INT64_MIN), DateTime{});
}

TEST(LocalClockTest, SettableClockMovesOnlyWhenTold) {
  eng::SettableLocalClock clock(At(2017, 11, 28, 10, 8, 11));
  const eng::LocalClock& asClock = clock;
  EXPECT_EQ(asClock.Now(), At(2017, 11, 28, 10, 8, 11));
  clock.Advance(25 * 60);
  EXPECT_EQ(asClock.Now(), At(2017, 11, 28, 10, 33, 11));
  clock.Set(At(2016, 1, 1, 0, 0, 0));  // set back, as a player can
  EXPECT_EQ(asClock.Now().FormatDate(), "2016-01-01");
}

TEST(LocalClockTest, SystemClockReadsLocalTime) {
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions. tm_sec can be 60 in a
  // leap second, so it is capped at 59.
  const auto wall = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return At(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
              std::min(local.tm_sec, 59));
  };
  // Read before and after, so the clock's answer must lie between the two even when a second ticks
  // over during the test.
  const DateTime before = wall();
  const DateTime now = eng::SystemLocalClock{}.Now();
  const DateTime after = wall();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

}  // namespace
