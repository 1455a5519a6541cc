// A replay file: everything that plays one match again. A small versioned JSON header (the
// format's version, the program's, the time of day the match started at, how its clock
// moved, who played, the date and the result) and the keys the match took, written in the
// headless runner's own key-script vocabulary, with the time each key came beside them.
// The match is deterministic from its start clock, its keys and the times its clock read,
// so these few kilobytes rebuild every frame.
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/json_tape.h"
#include "platform/headless/key_script.h"
#include "platform/platform.h"

namespace fd::replay {

// The one format this program writes and reads.
inline constexpr int kFormatVersion = 1;
inline constexpr const char* kFormatName = "forestduel replay";

// Who sat in a player's seat.
struct Seat {
  enum class Who : std::uint8_t { kLocal, kComputer, kOnline };
  Who who = Who::kLocal;
  int level = 0;  // the computer's level 1..3; 0 for a person
  friend bool operator==(const Seat&, const Seat&) = default;
};

struct Replay {
  int formatVersion = kFormatVersion;
  std::string programVersion;
  // The time of day the match's clock started at, in hundredths of a second since midnight.
  std::int64_t clockHundredths = 4'320'000;
  // Microseconds of virtual time each empty key poll adds; 0 for a clock that stood still.
  Micros pollMicros = 10;
  std::vector<Seat> seats = {Seat{}, Seat{}};  // player 1, then player 2
  bool hosted = false;                         // the match was played online, hosted here
  std::string date;                            // when it started, ISO 8601 in UTC
  std::string result;                          // "top wins", "bottom wins" or "unfinished"
  std::int64_t frames = 0;                     // match frames played
  std::vector<ScriptItem> keys;                // the keys, with idle frames between them
  // The time each key came, one for each key item of `keys` (idle items have none), in
  // microseconds since the match's clock started; never decreasing.
  std::vector<Micros> keyTimes;
};

// A replay file that cannot be played; the message is one line that says why.
class ReplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file's text: the header's fields, then "keys" and "times".
[[nodiscard]] std::string ReplayJson(const Replay& replay);

// The bounds a replay file is read within (a file is a forged input until it reads): 1 MiB,
// some seven times a 30-minute match's file; JSON nested 8 deep (a replay needs 3); 131,072
// values, some 65,000 keys with their times (a 30-minute walk, a key every frame, takes
// 27,000), which the page's fixed memory holds with the tape they came in.
inline constexpr JsonLimits kReplayLimits{1U << 20U, 8, 131'072};

// Reads a replay file's text. Throws ReplayError for text past the bounds or that is not
// JSON, a file of another format or version, keys that do not parse or numbers out of their
// range (a time that goes back, or that does not fit its key).
[[nodiscard]] Replay ParseReplay(std::string_view json);

// Throws ReplayError, as ParseReplay would, when a file of `bytes` is too large to read: for
// a caller to ask before it holds the text.
void CheckReplaySize(std::size_t bytes);

// Reads a replay file from `in`, taking no more of it than the bounds allow.
[[nodiscard]] Replay ReadReplay(std::istream& in);

// The keys alone as a key script for the runner's --keys.
[[nodiscard]] std::string KeyScriptJson(const std::vector<ScriptItem>& keys);

// The seat as the header names it: "local", "computer 2", "online".
[[nodiscard]] std::string SeatName(const Seat& seat);

// How many key items the script holds (the idle items aside).
[[nodiscard]] std::size_t KeyCount(const std::vector<ScriptItem>& keys);

}  // namespace fd::replay
