/*
 * Turns a JSON array into the flat list of key, idle and await items that a script player steps
 * through. Text is first read into a tape, while a caller that already holds one enters at the
 * array itself. A string element spreads into one item per character, and an object element
 * becomes exactly one item. The first bad element throws, so no partial list is ever returned.
 */
#include "platform/headless/key_script.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace fd {

namespace {

// The message's parts are joined here, once, rather than at every place that fails.
[[noreturn]] void Fail(std::size_t index, std::initializer_list<std::string_view> parts) {
  std::string what = "key script element " + std::to_string(index) + ": ";
  for (const std::string_view part : parts) what += part;
  throw KeyScriptError(what);
}

// Decodes UTF-8 into code points; each must be 1..255.
void AppendKeys(std::size_t index, const std::string& text, std::vector<ScriptItem>& out) {
  // The lead byte tells how many continuation bytes follow, and each of those adds six low bits.
  // For C3 A9, the lead leaves 3 and one extra byte, and (3 << 6) | 0x29 gives 233, an accepted
  // key code.
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = 0;
    std::size_t extra = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1FU;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0FU;
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07U;
      extra = 3;
    } else {
      Fail(index, {"invalid UTF-8 in key string"});
    }
    // The last continuation byte must lie inside the string before the loop below reads it; a
    // plain one-byte character needs no such test.
    if (i + extra >= text.size() && extra > 0) Fail(index, {"invalid UTF-8 in key string"});
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80) Fail(index, {"invalid UTF-8 in key string"});
      cp = (cp << 6) | (cont & 0x3FU);
    }
    i += extra + 1;
    if (cp == 0 || cp > 255) {
      Fail(index, {"key code ", std::to_string(cp), " is outside 1..255"});
    }
    ScriptItem item;
    item.key = KeyPress::Char(static_cast<std::uint8_t>(cp));
    out.push_back(item);
  }
}

std::int64_t WholeNumber(std::size_t index, const JsonTape& tape, std::size_t at, const char* name,
                         std::int64_t low, std::int64_t high) {
  const JsonTape::Value& value = tape.at(at);
  // Two checks give two messages: for "scan", 1.5 is not a whole number, while 300 is one but out
  // of range. The first is bounded by 2 to the 53rd, up to which a double holds every whole number
  // exactly.
  if (value.kind != JsonTape::Kind::kNumber ||
      !WholeIn(value.number, -9'007'199'254'740'992.0, 9'007'199'254'740'992.0)) {
    Fail(index, {"\"", name, "\" must be a whole number"});
  }
  if (!WholeIn(value.number, static_cast<double>(low), static_cast<double>(high))) {
    Fail(index, {"\"", name, "\" is out of range"});
  }
  // The range check has already ruled out NaN, infinity and fractions, so this conversion loses
  // nothing.
  return static_cast<std::int64_t>(value.number);
}

bool IsString(const JsonTape& tape, std::size_t at, std::string_view text) {
  return tape.at(at).kind == JsonTape::Kind::kString && tape.String(at) == text;
}

ScriptItem ReadObject(std::size_t index, const JsonTape& tape, std::size_t at) {
  const std::vector<std::size_t> members = tape.Members(at);
  // An array with one element also has one member, so the kind must be tested as well as the
  // count. For a scalar, Members gives an empty list.
  if (tape.at(at).kind != JsonTape::Kind::kObject || members.size() != 1) {
    Fail(index,
         {"must be a string or an object with one of \"scan\", \"idle\", \"break\", \"await\""});
  }
  const std::string_view name = tape.String(members[0]);
  const std::size_t value = members[0] + 1;
  // The item starts out as a key, so the scan and break branches set only the key itself.
  ScriptItem item;
  if (name == "scan") {
    item.key = KeyPress::Extended(
        static_cast<std::uint8_t>(WholeNumber(index, tape, value, "scan", 1, 255)));
  } else if (name == "idle") {
    item.kind = ScriptItem::Kind::kIdle;
    // An idle of 3 becomes 30003 polls. The frame limit is checked before multiplying, and even
    // the largest product, about 1e13, fits 64 bits.
    item.idlePolls =
        WholeNumber(index, tape, value, "idle", 0, kMaxIdleFrames) * kPollsPerIdleFrame;
  } else if (name == "await") {
    if (!IsString(tape, value, "graphics") && !IsString(tape, value, "text")) {
      Fail(index, {"\"await\" must be \"graphics\" or \"text\""});
    }
    item.kind = ScriptItem::Kind::kAwait;
    // Only the two accepted names get this far, so anything but "text" is "graphics".
    item.awaitScreen = IsString(tape, value, "text") ? ScreenKind::kText : ScreenKind::kGraphics;
  } else if (name == "break") {
    // Only a literal true is accepted; false, 1 or "true" is refused.
    if (tape.at(value).kind != JsonTape::Kind::kTrue) Fail(index, {"\"break\" must be true"});
    item.key = KeyPress::Break();
  } else {
    Fail(index, {"unknown key \"", name, "\""});
  }
  return item;
}

}  // namespace

std::vector<ScriptItem> ReadKeyScript(const JsonTape& tape, std::size_t at) {
  if (tape.at(at).kind != JsonTape::Kind::kArray) {
    throw KeyScriptError("key script must be a JSON array");
  }
  std::vector<ScriptItem> items;
  std::size_t index = 0;
  for (const std::size_t element : tape.Members(at)) {
    if (tape.at(element).kind == JsonTape::Kind::kString) {
      AppendKeys(index, std::string(tape.String(element)), items);
    } else {
      items.push_back(ReadObject(index, tape, element));
    }
    // Counts script elements from 0, not items made: in ["ab", {"scan": 0}] the error names
    // element 1, although two items precede it.
    ++index;
  }
  return items;
}

std::vector<ScriptItem> ParseKeyScript(std::string_view json) {
  try {
    // The tape is a temporary that lasts until the items, which hold no views into it, are built.
    // A KeyScriptError from an element is not a JsonTapeError, so it passes the handler below with
    // its own message.
    return ReadKeyScript(ParseJsonTape(json, kKeyScriptLimits), 0);
  } catch (const JsonTapeError& e) {
    // Every refusal of the reader counts, not only syntax errors: a number too large for
    // it (such as 1e400) or a script past its bounds is a malformed script like any other,
    // one line and exit code 2, rather than an exception that escapes and aborts the runner.
    throw KeyScriptError(std::string(e.why() == JsonTapeError::Why::kNotJson
                                         ? "key script is not valid JSON: "
                                         : "key script is beyond its bounds, ") +
                         e.what());
  }
}

}  // namespace fd
