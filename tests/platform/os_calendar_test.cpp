// The local calendar time, on each system in its own form: known instants read in time
// zones set for the test, so a reading in the wrong zone (universal time, or the zone the
// machine happens to have) fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/os.h"

namespace fd::test {
namespace {

// Sets the time zone for the C library's local time, from a POSIX TZ string; an empty one
// puts back the system's own zone.
void UseTimeZone(const std::string& tz) {
#ifdef _WIN32
  _putenv_s("TZ", tz.c_str());
  _tzset();
#else
  if (tz.empty()) {
    unsetenv("TZ");
  } else {
    setenv("TZ", tz.c_str(), 1);
  }
  tzset();
#endif
}

TEST(Os, LocalCalendarTimeReadsTheInstantInTheLocalZone) {
  struct Case {
    const char* zone;  // POSIX TZ: name, hours west of universal time, summer-time name
    std::time_t t;     // seconds since the epoch
    int day, hour, minute, second;
  };
  const Case cases[] = {
      {"UTC0", 0, 1, 0, 0, 0},
      {"UTC0", 1'700'000'000, 14, 22, 13, 20},  // Tuesday 14 November 2023, 22:13:20 UTC
      {"IST-5:30", 0, 1, 5, 30, 0},
      {"IST-5:30", 1'700'000'000, 15, 3, 43, 20},  // past midnight: the next day
      {"HST10", 1'700'000'000, 14, 12, 13, 20},
      // Summer time: 22 July 2023, 04:26:40 UTC is four hours behind in New York's summer.
      {"EST5EDT", 1'690'000'000, 22, 0, 26, 40},
      {"EST5EDT", 1'700'000'000, 14, 17, 13, 20},
  };
  const char* before = std::getenv("TZ");
  const std::string saved = before != nullptr ? before : "";
  for (const Case& c : cases) {
    UseTimeZone(c.zone);
    const std::tm got = os::LocalCalendarTime(c.t);
    const std::string name = std::string(c.zone) + " at " + std::to_string(c.t);
    EXPECT_EQ(got.tm_mday, c.day) << name;
    EXPECT_EQ(got.tm_hour, c.hour) << name;
    EXPECT_EQ(got.tm_min, c.minute) << name;
    EXPECT_EQ(got.tm_sec, c.second) << name;
  }
  UseTimeZone(saved);
}

}  // namespace
}  // namespace fd::test
