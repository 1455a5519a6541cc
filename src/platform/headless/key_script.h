// The headless runner's key script: a JSON array of key strings, extended keys, idle polls
// and breaks, read into a list of script items.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/json_tape.h"
#include "platform/platform.h"

namespace fd {

struct ScriptItem {
  enum class Kind : std::uint8_t { kKey, kIdle, kAwait };
  Kind kind = Kind::kKey;
  KeyPress key;                                    // for kKey
  std::int64_t idlePolls = 0;                      // for kIdle: key polls that find no key
  ScreenKind awaitScreen = ScreenKind::kGraphics;  // for kAwait
};

// A script that cannot be read; the message names the problem and the element's index.
class KeyScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::int64_t kPollsPerIdleFrame = 10001;
inline constexpr std::int64_t kMaxIdleFrames = 1'000'000'000;

// Reads the script. Strings give one key per character (codes 1..255, written as UTF-8 or
// \u escapes); {"scan": N} an extended key, N 1..255; {"idle": N} N x 10001 empty polls,
// N 0..1e9; {"break": true} Ctrl-Break; {"await": "graphics"} or {"await": "text"} holds
// the items after it until the picture shown is of that screen (in real time, a person who
// waits to see the match, or the prompt, before typing; on the virtual clock, where nothing
// else moves the screen, it passes at once).
// Throws KeyScriptError, for a text past kKeyScriptLimits too.
[[nodiscard]] std::vector<ScriptItem> ParseKeyScript(std::string_view json);

// The same, from the array at `at` of a document already read (a replay file's keys).
[[nodiscard]] std::vector<ScriptItem> ReadKeyScript(const JsonTape& tape, std::size_t at);

// A key script's bounds: a few hours of keys many times over, and the depth its objects
// need with room to spare.
inline constexpr JsonLimits kKeyScriptLimits{16U << 20U, 16, 4U << 20U};

}  // namespace fd
