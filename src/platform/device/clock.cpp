/*
 * Holds a date and time as one count of seconds and converts it to and from calendar parts and the
 * general text. Parts, text and the system clock all pass through FromParts, which rejects
 * impossible values, and AddSeconds clamps its result. The count therefore stays between 0 and
 * kMaxSeconds, and the getters can use plain division and remainder without handling negatives.
 */
#include "platform/device/clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include <fmt/format.h>

namespace eng {
namespace {

namespace chr = std::chrono;

constexpr std::int64_t kSecondsPerDay = 86400;

constexpr chr::sys_days kFirstDay = chr::sys_days{chr::year{1} / chr::January / 1};
constexpr chr::sys_days kLastDay = chr::sys_days{chr::year{9999} / chr::December / 31};
// The last second of the last day: the whole days before it, plus 86399.
constexpr std::int64_t kMaxSeconds = (kLastDay - kFirstDay).count() * kSecondsPerDay + kSecondsPerDay - 1;

// The division drops the time of day, so 86400 to 172799 all give 1/2/0001.
chr::year_month_day CivilDay(std::int64_t seconds) {
  return chr::year_month_day{kFirstDay + chr::days{seconds / kSecondsPerDay}};
}

int SecondOfDay(std::int64_t seconds) { return static_cast<int>(seconds % kSecondsPerDay); }

// Reads the general date text left to right; every step either consumes exactly what the
// format allows or records the first thing that is wrong.
class GeneralTextReader {
 public:
  explicit GeneralTextReader(std::string_view text) : m_text(text) {}

  // Stops after maxDigits and leaves any further digit for the next step to reject: "123/" read as
  // a month takes 12, then the '/' is not found. After a failure the returned value means nothing,
  // so callers must look at Failed before using it.
  int Number(int minDigits, int maxDigits, const char* what) {
    int value = 0;
    int digits = 0;
    while (m_pos < m_text.size() && digits < maxDigits && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
      value = value * 10 + (m_text[m_pos] - '0');
      ++m_pos;
      ++digits;
    }
    if (digits < minDigits) {
      Fail(minDigits == maxDigits ? fmt::format("{} needs {} digits", what, minDigits)
                                  : fmt::format("{} needs {} or {} digits", what, minDigits, maxDigits));
    }
    return value;
  }

  void Literal(char expected) {
    if (m_pos >= m_text.size() || m_text[m_pos] != expected) {
      Fail(fmt::format("expected '{}'", expected));
      return;
    }
    ++m_pos;
  }

  // Answers true for "PM", false for "AM".
  bool Designator() {
    // After a failure m_pos is one past the end, where substr would throw; the min turns that into
    // an empty rest.
    const std::string_view rest = m_text.substr(std::min(m_pos, m_text.size()));
    if (rest.starts_with("AM") || rest.starts_with("PM")) {
      m_pos += 2;
      return rest[0] == 'P';
    }
    Fail("expected AM or PM");
    return false;
  }

  void End() {
    // After an earlier failure the position differs from the size too, but Fail then keeps the
    // first message.
    if (m_pos != m_text.size()) Fail("unexpected text after the time");
  }

  void Check(bool condition, const char* message) {
    if (!condition) Fail(message);
  }

  [[nodiscard]] bool Failed() const { return !m_error.empty(); }
  [[nodiscard]] const std::string& Error() const { return m_error; }

 private:
  void Fail(std::string message) {
    // Later steps fail only as a result of the first error, so that one is kept.
    if (Failed()) return;
    m_error = fmt::format("{} at character {}", message, m_pos + 1);
    m_pos = m_text.size() + 1;  // stops every later step from matching
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
  std::string m_error;
};

}  // namespace

std::optional<DateTime> DateTime::FromParts(int year, int month, int day, int hour, int minute, int second) {
  // Checked before the casts below, where a negative month or day would become a large unsigned
  // number.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) {
    return std::nullopt;
  }
  const chr::year_month_day ymd{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                chr::day{static_cast<unsigned>(day)}};
  // ok() catches days that the month lacks, such as 2/29 outside a leap year.
  if (!ymd.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  const std::int64_t days = (chr::sys_days{ymd} - kFirstDay).count();
  // 1/2/0001 01:00:05 is one day plus 3605 seconds, so 90005.
  return DateTime{days * kSecondsPerDay + hour * 3600 + minute * 60 + second};
}

std::optional<DateTime> DateTime::ParseGeneral(std::string_view text, std::string* why) {
  GeneralTextReader reader(text);
  const int month = reader.Number(1, 2, "month");
  reader.Literal('/');
  const int day = reader.Number(1, 2, "day");
  reader.Literal('/');
  const int year = reader.Number(4, 4, "year");
  reader.Literal(' ');
  const int hour12 = reader.Number(1, 2, "hour");
  // Two digits also allow 0 and 13 to 99, which the remainder taken further down would silently
  // turn into valid hours.
  reader.Check(hour12 >= 1 && hour12 <= 12, "hour must be 1 to 12");
  reader.Literal(':');
  const int minute = reader.Number(2, 2, "minutes");
  reader.Literal(':');
  const int second = reader.Number(2, 2, "seconds");
  reader.Literal(' ');
  const bool pm = reader.Designator();
  reader.End();

  std::optional<DateTime> result;
  if (!reader.Failed()) {
    // The remainder makes 12 into 0 before PM adds its 12, so 12 AM is hour 0, 12 PM is hour 12
    // and 3 PM is hour 15.
    result = FromParts(year, month, day, hour12 % 12 + (pm ? 12 : 0), minute, second);
    // Reported through the reader so that this error takes the same form as the others; its
    // position is just past the text.
    reader.Check(result.has_value(), "no such date or time");
  }
  if (reader.Failed()) {
    if (why != nullptr) *why = reader.Error();
    return std::nullopt;
  }
  return result;
}

std::string DateTime::FormatGeneral() const {
  // Hours 0 and 12 both print as 12, and 15 prints as 3.
  const int hour12 = Hour() % 12 == 0 ? 12 : Hour() % 12;
  // The year is padded to four digits and minutes and seconds to two because ParseGeneral demands
  // exactly that many.
  return fmt::format("{}/{}/{:04} {}:{:02}:{:02} {}", Month(), Day(), Year(), hour12, Minute(), Second(),
                     Hour() < 12 ? "AM" : "PM");
}

std::string DateTime::FormatDate() const { return fmt::format("{:04}-{:02}-{:02}", Year(), Month(), Day()); }

int DateTime::Year() const { return static_cast<int>(CivilDay(m_seconds).year()); }
int DateTime::Month() const { return static_cast<int>(unsigned{CivilDay(m_seconds).month()}); }
int DateTime::Day() const { return static_cast<int>(unsigned{CivilDay(m_seconds).day()}); }
int DateTime::Hour() const { return SecondOfDay(m_seconds) / 3600; }
int DateTime::Minute() const { return SecondOfDay(m_seconds) / 60 % 60; }
int DateTime::Second() const { return SecondOfDay(m_seconds) % 60; }

DateTime DateTime::AddSeconds(std::int64_t seconds) const {
  // Both ends stay far inside int64, so only the sum needs a guard.
  const std::int64_t headroom = kMaxSeconds - m_seconds;
  // Comparing with the remaining room before adding keeps the sum from overflowing, however large
  // the argument is.
  if (seconds >= headroom) return DateTime{kMaxSeconds};
  if (seconds <= -m_seconds) return DateTime{0};
  return DateTime{m_seconds + seconds};
}

std::int64_t DateTime::SecondsSince(const DateTime& earlier) const { return m_seconds - earlier.m_seconds; }

// The C library counts years from 1900 and months from 0, hence the added 1900 and 1. A time that
// cannot be converted gives the default DateTime.
DateTime SystemLocalClock::Now() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) {
    // Outside what the C library can represent: only a badly broken clock gets here.
    return DateTime{};
  }
  // A leap second (tm_sec 60) is folded into the last ordinary second.
  return DateTime::FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                             std::min(local.tm_sec, 59))
      .value_or(DateTime{});
}

}  // namespace eng
