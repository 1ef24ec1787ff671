#include "week.h"

#include <cstdio>

namespace tsv {

std::string IsoWeek(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const sys_days day = floor<days>(t);
  const unsigned isoDay = weekday(day).iso_encoding();  // Monday 1 … Sunday 7
  // The Thursday of the same week decides the ISO year.
  const sys_days thursday = day + days(4 - static_cast<int>(isoDay));
  const year y = year_month_day(thursday).year();
  const int week = static_cast<int>((thursday - sys_days(y / January / 1)).count() / 7) + 1;
  char text[16];
  std::snprintf(text, sizeof text, "%04d-W%02d", static_cast<int>(y), week);
  return text;
}

}  // namespace tsv
