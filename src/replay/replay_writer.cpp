// The replay file written: its header with nlohmann-json, then the keys and the times each
// on a line of their own. Only the native programs record, so only they link this.
#include <nlohmann/json.hpp>

#include "replay/replay_file.h"

namespace fd::replay {

namespace {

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

nlohmann::ordered_json ScriptArray(const std::vector<ScriptItem>& keys) {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const ScriptItem& item : keys) {
    if (item.kind == ScriptItem::Kind::kIdle) {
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

}  // namespace

std::string KeyScriptJson(const std::vector<ScriptItem>& keys) {
  return ScriptArray(keys).dump() + "\n";
}

std::string ReplayJson(const Replay& replay) {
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
  out += ",\n \"keys\": " + ScriptArray(replay.keys).dump();
  out += ",\n \"times\": " + nlohmann::json(replay.keyTimes).dump() + "\n}\n";
  return out;
}

}  // namespace fd::replay
