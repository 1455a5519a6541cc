/*
 * Turns a replay's JSON text into a checked Replay, or throws ReplayError with a one-line reason.
 * ReadReplay takes a bounded number of bytes from a stream and hands them to ParseReplay, which
 * checks the size, parses the text into a JsonTape, confirms the format name, then reads the
 * header, the keys and the times. The times must follow the keys, because their number is checked
 * against the key items already stored in the Replay. The Replay is returned only once all of
 * these steps have passed, so a caller never sees a half-filled one.
 */
#include "replay/replay_file.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/headless/json_tape.h"

namespace fd::replay {

namespace {

constexpr double kSecondsPerDay = 86400.0;
// The most virtual time one empty poll may add: 1,000 seconds.
constexpr Micros kMaxPollMicros = 1'000'000'000;
// The latest time a key may come: 2^53 microseconds (some 285 years), the largest whole
// number every JSON reader (the browser's too) keeps exactly.
constexpr Micros kMaxKeyTime = 9'007'199'254'740'992;
// 24 x 60 x 60 x 100, so a time of day in hundredths runs from 0 to 8,639,999.
constexpr std::int64_t kHundredthsPerDay = 8'640'000;

// The message's parts are joined here, once, rather than at every place that fails.
[[noreturn]] void Fail(std::initializer_list<std::string_view> parts) {
  std::string what;
  for (const std::string_view part : parts) what += part;
  throw ReplayError(what);
}

// Looks the name up among the members of the root value, index 0 of the tape, and throws when it
// is absent, so callers can use the index unchecked.
std::size_t Field(const JsonTape& doc, const char* name) {
  const std::size_t at = doc.Find(0, name);
  if (at == JsonTape::npos) Fail({"the replay has no \"", name, "\""});
  return at;
}

// Both bounds are inclusive. JSON numbers arrive as doubles, so the range test runs on doubles,
// and the cast back comes only after it has passed.
std::int64_t WholeField(const JsonTape& doc, const char* name, std::int64_t low,
                        std::int64_t high) {
  const JsonTape::Value& value = doc.at(Field(doc, name));
  if (value.kind != JsonTape::Kind::kNumber ||
      !WholeIn(value.number, static_cast<double>(low), static_cast<double>(high))) {
    Fail({"the replay's \"", name, "\" is not a whole number in ", std::to_string(low), "..",
          std::to_string(high)});
  }
  return static_cast<std::int64_t>(value.number);
}

std::string TextField(const JsonTape& doc, const char* name) {
  const std::size_t at = Field(doc, name);
  if (doc.at(at).kind != JsonTape::Kind::kString) {
    Fail({"the replay's \"", name, "\" is not text"});
  }
  return std::string(doc.String(at));
}

// The inverse of SeatName: the text must match exactly, so "computer 3" gives level 3 while
// "computer 6" and "computer 03" are refused. A value that is not a string falls through to the
// same failure.
Seat ReadSeat(const JsonTape& doc, std::size_t at) {
  const std::string_view name = doc.String(at);
  if (doc.at(at).kind == JsonTape::Kind::kString) {
    if (name == "local") return {};
    if (name == "online") return {Seat::Who::kOnline, 0};
    // The computer's levels run from 1 to 5; the reader knows no more of the opponent.
    for (int level = 1; level <= 5; ++level) {
      if (name == "computer " + std::to_string(level)) return {Seat::Who::kComputer, level};
    }
  }
  Fail({"the replay's \"players\" names someone other than local, computer 1..5 or online"});
}

void ReadHeader(const JsonTape& doc, Replay& replay) {
  const std::int64_t version = WholeField(doc, "version", 0, 1'000'000);
  // Checked before the other fields, so a file of another version is reported as that and not as
  // one with a missing or odd field.
  if (version != kFormatVersion) {
    Fail({"the replay is of format version ", std::to_string(version),
          "; this program plays version ", std::to_string(kFormatVersion)});
  }
  replay.formatVersion = static_cast<int>(version);
  replay.programVersion = TextField(doc, "program");
  const JsonTape::Value& clock = doc.at(Field(doc, "clock"));
  if (clock.kind != JsonTape::Kind::kNumber || !std::isfinite(clock.number) || clock.number < 0.0 ||
      clock.number >= kSecondsPerDay) {
    Fail({"the replay's \"clock\" is not seconds since midnight (0 <= SECONDS < 86400)"});
  }
  // Rounding can reach midnight itself: 86399.999 seconds passes the check above and rounds to
  // 8,640,000, which the min brings back to 8,639,999, the last hundredth of the day.
  replay.clockHundredths =
      std::min<std::int64_t>(std::llround(clock.number * 100.0), kHundredthsPerDay - 1);
  replay.pollMicros = WholeField(doc, "pollMicros", 0, kMaxPollMicros);
  const std::size_t players = Field(doc, "players");
  const std::vector<std::size_t> seats = doc.Members(players);
  if (doc.at(players).kind != JsonTape::Kind::kArray || seats.size() != 2) {
    Fail({"the replay's \"players\" is not a list of the two players"});
  }
  replay.seats = {ReadSeat(doc, seats[0]), ReadSeat(doc, seats[1])};
  const JsonTape::Kind hosted = doc.at(Field(doc, "hosted")).kind;
  if (hosted != JsonTape::Kind::kTrue && hosted != JsonTape::Kind::kFalse) {
    Fail({"the replay's \"hosted\" is not true or false"});
  }
  replay.hosted = hosted == JsonTape::Kind::kTrue;
  replay.date = TextField(doc, "date");
  replay.result = TextField(doc, "result");
  replay.frames = WholeField(doc, "frames", 0, kMaxIdleFrames);
}

// Needs replay.keys filled in first: there must be exactly one time for each key item, and idle
// items count for none.
void ReadTimes(const JsonTape& doc, Replay& replay) {
  const std::size_t times = Field(doc, "times");
  const std::vector<std::size_t> each = doc.Members(times);
  if (doc.at(times).kind != JsonTape::Kind::kArray || each.size() != KeyCount(replay.keys)) {
    Fail({"the replay's \"times\" is not a list of one time for each key"});
  }
  replay.keyTimes.reserve(each.size());
  double last = 0;
  for (const std::size_t at : each) {
    const JsonTape::Value& time = doc.at(at);
    // The previous time is the lower bound of the next, so equal times pass and a step back fails:
    // 0, 500, 500 is accepted, and a 400 after it is refused.
    if (time.kind != JsonTape::Kind::kNumber ||
        !WholeIn(time.number, last, static_cast<double>(kMaxKeyTime))) {
      Fail({"the replay's \"times\" are not whole microseconds that never go back"});
    }
    last = time.number;
    replay.keyTimes.push_back(static_cast<Micros>(last));
  }
}

}  // namespace

std::string SeatName(const Seat& seat) {
  switch (seat.who) {
    case Seat::Who::kComputer:
      return "computer " + std::to_string(seat.level);
    case Seat::Who::kOnline:
      return "online";
    case Seat::Who::kLocal:
      break;
  }
  return "local";
}

std::size_t KeyCount(const std::vector<ScriptItem>& keys) {
  std::size_t count = 0;
  for (const ScriptItem& item : keys) count += item.kind == ScriptItem::Kind::kKey ? 1 : 0;
  return count;
}

// A size equal to the bound still passes; only a larger one throws.
void CheckReplaySize(std::size_t bytes) {
  if (bytes > kReplayLimits.bytes) {
    Fail({"not a replay: beyond its bounds, larger than ", std::to_string(kReplayLimits.bytes),
          " bytes"});
  }
}

Replay ParseReplay(std::string_view json) {
  CheckReplaySize(json.size());
  // Declared outside the try block because the tape is read long after the parse has ended.
  JsonTape doc(kReplayLimits);
  try {
    doc = ParseJsonTape(json, kReplayLimits);
  } catch (const JsonTapeError& e) {
    // Text that is not JSON and text past a bound get different messages, and only the second
    // carries the parser's own detail.
    if (e.why() == JsonTapeError::Why::kNotJson) Fail({"not a replay: the file is not JSON"});
    Fail({"not a replay: beyond its bounds, ", e.what()});
  }
  const std::size_t format = doc.Find(0, "format");
  if (format == JsonTape::npos || doc.String(format) != kFormatName) {
    Fail({"not a replay: the file is JSON but not a forestduel replay"});
  }
  Replay replay;
  ReadHeader(doc, replay);
  try {
    // A missing "keys" field throws ReplayError from Field, which this handler does not catch;
    // only the script reader's own error is reworded here.
    replay.keys = ReadKeyScript(doc, Field(doc, "keys"));
  } catch (const KeyScriptError& e) {
    Fail({"keys do not parse: ", e.what()});
  }
  ReadTimes(doc, replay);
  return replay;
}

Replay ReadReplay(std::istream& in) {
  // One byte past the bound is enough to know the file is too large.
  std::string text(kReplayLimits.bytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets the end and fail bits, which is the normal case, so only
  // bad() counts as a read error.
  if (in.bad()) Fail({"the replay cannot be read"});
  // Cuts the zero padding off, leaving the bytes really read. A file over the bound keeps its one
  // extra byte and so fails the size check in ParseReplay.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return ParseReplay(text);
}

}  // namespace fd::replay
