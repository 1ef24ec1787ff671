#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

// A local wall-clock date and time to the second, years 1 … 9999.
//
// Arithmetic is on wall-clock time: the stored texts carry no UTC offset, so an interval that
// spans a daylight-saving change is off by that change, the same as reading the two texts.
class DateTime {
 public:
  DateTime() = default;  // 1/1/0001 12:00:00 AM

  // Answers nothing for a date or time that does not exist (2/30, 24:00:00, year 0).
  [[nodiscard]] static std::optional<DateTime> FromParts(int year, int month, int day, int hour, int minute,
                                                         int second);

  // Strict reader of the general text "M/d/yyyy h:mm:ss tt" (e.g. "11/28/2017 10:08:11 AM"):
  // month, day and hour take one or two digits, minutes and seconds two, the year four, the
  // designator is "AM" or "PM", single spaces, nothing before or after. On failure answers
  // nothing and, when `why` is given, puts there what was wrong.
  [[nodiscard]] static std::optional<DateTime> ParseGeneral(std::string_view text, std::string* why = nullptr);

  [[nodiscard]] std::string FormatGeneral() const;  // "11/28/2017 10:08:11 AM"
  [[nodiscard]] std::string FormatDate() const;     // "2017-11-28"

  [[nodiscard]] int Year() const;
  [[nodiscard]] int Month() const;  // 1 … 12
  [[nodiscard]] int Day() const;    // 1 … 31
  [[nodiscard]] int Hour() const;   // 0 … 23
  [[nodiscard]] int Minute() const;
  [[nodiscard]] int Second() const;

  // Moves by whole seconds; a result outside years 1 … 9999 is clamped to that range.
  [[nodiscard]] DateTime AddSeconds(std::int64_t seconds) const;
  // Signed: negative when `earlier` is in fact later.
  [[nodiscard]] std::int64_t SecondsSince(const DateTime& earlier) const;

  friend auto operator<=>(const DateTime&, const DateTime&) = default;

 private:
  explicit DateTime(std::int64_t seconds) : m_seconds(seconds) {}
  std::int64_t m_seconds = 0;  // seconds since 1/1/0001 00:00:00 wall-clock time
};

// The source of "now" in local time. Game code takes one by reference so tests can set the time.
class LocalClock {
 public:
  virtual ~LocalClock() = default;
  [[nodiscard]] virtual DateTime Now() const = 0;
};

// The machine's clock in the process's time zone (TZ).
class SystemLocalClock final : public LocalClock {
 public:
  [[nodiscard]] DateTime Now() const override;
};

// A clock that stands still until a test moves it.
class SettableLocalClock final : public LocalClock {
 public:
  explicit SettableLocalClock(DateTime now) : m_now(now) {}
  [[nodiscard]] DateTime Now() const override { return m_now; }
  void Set(DateTime now) { m_now = now; }
  void Advance(std::int64_t seconds) { m_now = m_now.AddSeconds(seconds); }

 private:
  DateTime m_now;
};

}  // namespace eng
