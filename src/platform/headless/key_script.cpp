/*
 * Turns a JSON array into a flat list of script items, in the order written. ParseKeyScript walks
 * the elements: a string goes to AppendKeys and may give many items or none, while an object gives
 * exactly one, its numbers checked by WholeNumber. Any problem ends the parse with a
 * KeyScriptError, so a caller never gets part of a script.
 */
#include "platform/headless/key_script.h"

#include <nlohmann/json.hpp>
#include <string>

namespace fd {

namespace {

// Being noreturn, it lets callers go on as if the checked condition holds. The index counts array
// elements from 0, not the items made from them.
[[noreturn]] void Fail(std::size_t index, const std::string& what) {
  throw KeyScriptError("key script element " + std::to_string(index) + ": " + what);
}

// Decodes UTF-8 into code points; each must be 1..255.
void AppendKeys(std::size_t index, const std::string& text, std::vector<ScriptItem>& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = 0;
    std::size_t extra = 0;
    // The lead byte's high bits tell how many continuation bytes follow, and the mask keeps its
    // payload bits. For "é", bytes C3 A9, the lead gives 3 and one extra byte; then 3 << 6 | 0x29
    // is 233, a single key.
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
      Fail(index, "invalid UTF-8 in key string");
    }
    // The last continuation byte is at i + extra, which must lie inside the string before the loop
    // below reads it.
    if (i + extra >= text.size() && extra > 0) Fail(index, "invalid UTF-8 in key string");
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80) Fail(index, "invalid UTF-8 in key string");
      cp = (cp << 6) | (cont & 0x3FU);
    }
    i += extra + 1;
    if (cp == 0 || cp > 255) {
      Fail(index, "key code " + std::to_string(cp) + " is outside 1..255");
    }
    ScriptItem item;
    item.key = KeyPress::Char(static_cast<std::uint8_t>(cp));
    out.push_back(item);
  }
}

// Returns the number if it lies in low..high, both included. `high` must not be negative, as it is
// cast to unsigned. A value written with a fraction or exponent, such as 5.0, is a float to the
// JSON library and is refused.
std::int64_t WholeNumber(std::size_t index, const nlohmann::json& value, const char* name,
                         std::int64_t low, std::int64_t high) {
  if (!value.is_number_integer()) {
    Fail(index, std::string("\"") + name + "\" must be a whole number");
  }
  // The library stores non-negative integers as unsigned. The upper bound is tested before the
  // cast to signed, since a value past the signed range, such as 18446744073709551615, would
  // otherwise turn into -1.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(high) || static_cast<std::int64_t>(u) < low) {
      Fail(index, std::string("\"") + name + "\" is out of range");
    }
    return static_cast<std::int64_t>(u);
  }
  const auto n = value.get<std::int64_t>();
  if (n < low || n > high) Fail(index, std::string("\"") + name + "\" is out of range");
  return n;
}

}  // namespace

std::vector<ScriptItem> ParseKeyScript(std::string_view json) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(json.begin(), json.end());
  } catch (const nlohmann::json::exception& e) {
    // Mended: only syntax errors were caught here, so a number too large for the reader
    // (such as 1e400) escaped as the JSON library's own exception and aborted the runner.
    // It is a malformed script like any other now: one line and exit code 2.
    throw KeyScriptError(std::string("key script is not valid JSON: ") + e.what());
  }
  if (!doc.is_array()) throw KeyScriptError("key script must be a JSON array");

  std::vector<ScriptItem> items;
  for (std::size_t index = 0; index < doc.size(); ++index) {
    const nlohmann::json& element = doc[index];
    if (element.is_string()) {
      AppendKeys(index, element.get<std::string>(), items);
      continue;
    }
    // Exactly one member is allowed, so the order of the tests below cannot matter, and begin() is
    // valid in the last branch.
    if (!element.is_object() || element.size() != 1) {
      Fail(index,
           "must be a string or an object with one of \"scan\", \"idle\", \"break\", \"await\"");
    }
    // The default kind is kKey, so the "scan" and "break" branches set only the key.
    ScriptItem item;
    if (element.contains("scan")) {
      item.key = KeyPress::Extended(
          static_cast<std::uint8_t>(WholeNumber(index, element["scan"], "scan", 1, 255)));
    } else if (element.contains("idle")) {
      item.kind = ScriptItem::Kind::kIdle;
      // At the largest count this is 1,000,000,000 x 10,001, about 10^13, which fits easily in 64
      // bits.
      item.idlePolls =
          WholeNumber(index, element["idle"], "idle", 0, kMaxIdleFrames) * kPollsPerIdleFrame;
    } else if (element.contains("await")) {
      const nlohmann::json& screen = element["await"];
      // A value that is not a string equals neither name, so it is refused here as well.
      if (screen != "graphics" && screen != "text") {
        Fail(index, "\"await\" must be \"graphics\" or \"text\"");
      }
      item.kind = ScriptItem::Kind::kAwait;
      item.awaitScreen = screen == "text" ? ScreenKind::kText : ScreenKind::kGraphics;
    } else if (element.contains("break")) {
      // Compared with the JSON value true, so 1 or "true" is refused.
      if (element["break"] != true) Fail(index, "\"break\" must be true");
      item.key = KeyPress::Break();
    } else {
      Fail(index, "unknown key \"" + element.begin().key() + "\"");
    }
    items.push_back(item);
  }
  return items;
}

}  // namespace fd
