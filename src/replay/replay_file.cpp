/*
 * Converts a Replay to JSON text and back. Writing fills an ordered header, then splices the keys
 * and times onto its end. Reading parses the text once and takes each field through helpers that
 * throw ReplayError when a check fails. The order of reading matters: the format and version come
 * before the other fields, and the keys before the times, whose number depends on them. No state
 * is kept between calls.
 */
#include "replay/replay_file.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace fd::replay {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr Micros kMaxPollMicros = 1'000'000'000;
constexpr Micros kMaxKeyTime = 1'000'000'000'000'000;  // some thirty years, microseconds

// Encodes a code below 0x100 as the Unicode character of that number, in one or two bytes: 0xE9
// becomes C3 A9. The JSON library refuses to dump a string that is not valid UTF-8, so a raw byte
// from 0x80 up could not be written.
std::string Utf8(std::uint8_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else {
    out += static_cast<char>(0xC0U | (code >> 6U));
    out += static_cast<char>(0x80U | (code & 0x3FU));
  }
  return out;
}

// The order of the tests decides the form: a break is caught before the zero-code test, so it is
// never written as a scan code. Idle items come first because their key means nothing.
nlohmann::ordered_json ScriptArray(const std::vector<ScriptItem>& keys) {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const ScriptItem& item : keys) {
    if (item.kind == ScriptItem::Kind::kIdle) {
      // The division drops any remainder, so an idle keeps its length only when it is a whole
      // number of frames, as FlushIdle in the recorder makes it.
      j.push_back({{"idle", item.idlePolls / kPollsPerIdleFrame}});
    } else if (item.key.isBreak) {
      j.push_back({{"break", true}});
    } else if (item.key.code == 0) {
      j.push_back({{"scan", item.key.scan}});
    } else {
      j.push_back(Utf8(item.key.code));
    }
  }
  return j;
}

[[noreturn]] void Fail(const std::string& what) {
  throw ReplayError(what);
}

// The result refers into `doc`, so it is valid only while `doc` lives unchanged.
const nlohmann::json& Field(const nlohmann::json& doc, const char* name) {
  const auto it = doc.find(name);
  if (it == doc.end()) Fail(std::string("the replay has no \"") + name + "\"");
  return *it;
}

// The parser stores a non-negative integer as unsigned and a negative one as signed, so each is
// compared in its own type before any cast. The unsigned branch does not look at `low`, which is
// enough because the callers pass 0. A number written 5.0 is a floating one and is refused.
std::int64_t WholeField(const nlohmann::json& doc, const char* name, std::int64_t low,
                        std::int64_t high) {
  const nlohmann::json& value = Field(doc, name);
  const bool fits = value.is_number_integer() &&
                    (value.is_number_unsigned()
                         ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
                         : value.get<std::int64_t>() >= low && value.get<std::int64_t>() <= high);
  if (!fits) {
    Fail(std::string("the replay's \"") + name + "\" is not a whole number in " +
         std::to_string(low) + ".." + std::to_string(high));
  }
  return value.is_number_unsigned() ? static_cast<std::int64_t>(value.get<std::uint64_t>())
                                    : value.get<std::int64_t>();
}

std::string TextField(const nlohmann::json& doc, const char* name) {
  const nlohmann::json& value = Field(doc, name);
  if (!value.is_string()) Fail(std::string("the replay's \"") + name + "\" is not text");
  return value.get<std::string>();
}

// Reads back what SeatName writes. The match is exact: "computer 2" gives level 2, while "computer
// 4", or a value that is not a string, falls through to the failure.
Seat ReadSeat(const nlohmann::json& value) {
  if (value.is_string()) {
    const std::string name = value.get<std::string>();
    if (name == "local") return {};
    if (name == "online") return {Seat::Who::kOnline, 0};
    for (int level = 1; level <= 3; ++level) {
      if (name == "computer " + std::to_string(level)) return {Seat::Who::kComputer, level};
    }
  }
  Fail("the replay's \"players\" names someone other than local, computer 1..3 or online");
}

}  // namespace

// These words are part of the file format: a change here needs the same change in ReadSeat, or
// saved files stop loading.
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

std::string KeyScriptJson(const std::vector<ScriptItem>& keys) {
  return ScriptArray(keys).dump() + "\n";
}

std::string ReplayJson(const Replay& replay) {
  // The ordered type keeps the fields in the order they are assigned; the plain type would sort
  // them by name.
  nlohmann::ordered_json j;
  j["format"] = kFormatName;
  j["version"] = replay.formatVersion;
  j["program"] = replay.programVersion;
  j["clock"] = static_cast<double>(replay.clockHundredths) / 100.0;
  j["pollMicros"] = replay.pollMicros;
  j["players"] = nlohmann::ordered_json::array();
  for (const Seat& seat : replay.seats) j["players"].push_back(SeatName(seat));
  j["hosted"] = replay.hosted;
  j["date"] = replay.date;
  j["result"] = replay.result;
  j["frames"] = replay.frames;
  // The keys and their times each on one line of their own, so the header reads at a glance.
  std::string out = j.dump(1);
  out.resize(out.size() - 2);  // the line break and the closing brace
  // The comma continues the object whose closing brace was cut off, and the single space matches
  // the indent of dump(1).
  out += ",\n \"keys\": " + ScriptArray(replay.keys).dump();
  out += ",\n \"times\": " + nlohmann::json(replay.keyTimes).dump() + "\n}\n";
  return out;
}

Replay ParseReplay(std::string_view json) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(json.begin(), json.end());
  } catch (const nlohmann::json::exception&) {
    Fail("not a replay: the file is not JSON");
  }
  // The object test must come first, since looking up a name with [] in an array or a number
  // throws the library's own exception, not ReplayError.
  if (!doc.is_object() || !doc.contains("format") || doc["format"] != kFormatName) {
    Fail("not a replay: the file is JSON but not a forestduel replay");
  }
  Replay replay;
  const std::int64_t version = WholeField(doc, "version", 0, 1'000'000);
  // Checked before the remaining fields, so a file of another version is reported as that and not
  // as one with a missing field.
  if (version != kFormatVersion) {
    Fail("the replay is of format version " + std::to_string(version) +
         "; this program plays version " + std::to_string(kFormatVersion));
  }
  replay.formatVersion = static_cast<int>(version);
  replay.programVersion = TextField(doc, "program");
  const nlohmann::json& clock = Field(doc, "clock");
  if (!clock.is_number() || !std::isfinite(clock.get<double>()) || clock.get<double>() < 0.0 ||
      clock.get<double>() >= kSecondsPerDay) {
    Fail("the replay's \"clock\" is not seconds since midnight (0 <= SECONDS < 86400)");
  }
  // Rounded, not truncated, because a decimal fraction is rarely exact in binary: 0.29 * 100.0
  // comes out just below 29, and truncation would give 28.
  replay.clockHundredths = std::llround(clock.get<double>() * 100.0);
  replay.pollMicros = WholeField(doc, "pollMicros", 0, kMaxPollMicros);
  const nlohmann::json& players = Field(doc, "players");
  if (!players.is_array() || players.size() != 2) {
    Fail("the replay's \"players\" is not a list of the two players");
  }
  replay.seats = {ReadSeat(players[0]), ReadSeat(players[1])};
  const nlohmann::json& hosted = Field(doc, "hosted");
  if (!hosted.is_boolean()) Fail("the replay's \"hosted\" is not true or false");
  replay.hosted = hosted.get<bool>();
  replay.date = TextField(doc, "date");
  replay.result = TextField(doc, "result");
  replay.frames = WholeField(doc, "frames", 0, kMaxIdleFrames);
  try {
    // ParseKeyScript takes text, so the parsed array is dumped again for it. Its error is turned
    // into ReplayError, the type callers of this function expect.
    replay.keys = ParseKeyScript(Field(doc, "keys").dump());
  } catch (const KeyScriptError& e) {
    Fail(std::string("the replay's keys do not parse: ") + e.what());
  }
  const nlohmann::json& times = Field(doc, "times");
  // Idle items carry no time: an "a", an idle and a "b" need two times, not three.
  if (!times.is_array() || times.size() != KeyCount(replay.keys)) {
    Fail("the replay's \"times\" is not a list of one time for each key");
  }
  // Starting at 0 also refuses negative times. Equal neighbours pass, so 0, 500, 500 is accepted
  // and 500, 499 is not.
  Micros last = 0;
  for (const nlohmann::json& time : times) {
    const bool fits =
        time.is_number_integer() && !time.is_number_unsigned()
            ? time.get<std::int64_t>() >= last && time.get<std::int64_t>() <= kMaxKeyTime
            : time.is_number_unsigned() &&
                  time.get<std::uint64_t>() <= static_cast<std::uint64_t>(kMaxKeyTime) &&
                  static_cast<Micros>(time.get<std::uint64_t>()) >= last;
    if (!fits) Fail("the replay's \"times\" are not whole microseconds that never go back");
    last = time.is_number_unsigned() ? static_cast<Micros>(time.get<std::uint64_t>())
                                     : time.get<std::int64_t>();
    replay.keyTimes.push_back(last);
  }
  return replay;
}

}  // namespace fd::replay
