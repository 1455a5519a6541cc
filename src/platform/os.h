// The few calls the platforms need from the operating system, in one place with a POSIX
// form and a Windows form side by side, so no other file needs to ask which system it is
// built for: ending the program on an interrupt, the local calendar time, whether the
// machine has a GPU to draw with, a short scheduler slice, quieting standard error around a
// library's noisy call, and where the running program's file is.
#pragma once

#include <ctime>
#include <string>

namespace fd::os {

// Watches for the user's request to end the program (SIGINT and SIGTERM; Ctrl+C and
// closing the console on Windows) while it lives, and restores what was there before when
// it goes. One at a time.
class EndRequestWatch {
 public:
  EndRequestWatch();
  ~EndRequestWatch();
  EndRequestWatch(const EndRequestWatch&) = delete;
  EndRequestWatch& operator=(const EndRequestWatch&) = delete;

  // Whether the end was asked for since the watch began. Safe to call at any rate.
  [[nodiscard]] static bool Requested();
};

// The local calendar time of `seconds` since the epoch.
[[nodiscard]] std::tm LocalCalendarTime(std::time_t seconds);
// The calendar time in UTC of `seconds` since the epoch.
[[nodiscard]] std::tm UtcCalendarTime(std::time_t seconds);

// Whether the renderer should be SDL's own software one: on a machine with no GPU render
// node a GL renderer would run on a software rasteriser that costs far more for a picture
// this small. On Windows the choice is left to SDL.
[[nodiscard]] bool PreferSoftwareRenderer();

// Asks the scheduler for a short time slice, so the thread wakes from its sleeps on time
// even when every core is busy. Systems that know no such request ignore it.
void RequestShortTimeSlice();

// Sends standard error to the null device while it lives, then restores it: for library
// calls that print a stream of complaints the program reports better in one line itself.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;  // a duplicate of the real standard error, or -1 if it could not be made
};

// The path of the running program's file, or "" when the system does not say.
[[nodiscard]] std::string ProgramPath();

}  // namespace fd::os
