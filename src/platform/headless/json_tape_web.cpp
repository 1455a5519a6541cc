// The page reads a tape with the browser's own JSON.parse, so that no JSON library is
// linked into it. The text's size and nesting are checked before JSON.parse sees it; what it
// gives back comes over as a list of events (a value, an open, a close) that the tape's own
// builder takes one at a time, with the same bounds as the native reader.
#include <emscripten.h>

#include "platform/headless/json_tape.h"

// Parses the text into the page's list of events: their number, or -1 for text that is not
// JSON (invalid UTF-8 and NUL bytes included) and -2 for nesting deeper than `depth`.
// Events: 0 null, 1 false, 2 true, 3 a number, 4 a string, 5 an array's open, 6 an
// object's open, 7 a close. (The body is written without ===, which clang-format, taking
// it for C++, would split in two.)
EM_JS(int, fd_json_tape_parse, (const char* text, int bytes, int depth, int values), {
  var s = UTF8ToString(text, bytes);
  if (lengthBytesUTF8(s) != bytes) return -1;
  var level = 0;
  var inString = false;
  for (var i = 0; i < s.length; i++) {
    var c = s.charCodeAt(i);
    if (inString) {
      if (c == 92)
        i++;
      else if (c == 34)
        inString = false;
    } else if (c == 34) {
      inString = true;
    } else if (c == 91 || c == 123) {
      if (++level > depth) return -2;
    } else if (c == 93 || c == 125) {
      level--;
    }
  }
  var doc;
  try {
    doc = JSON.parse(s);
  } catch (e) {
    return -1;
  }
  var kinds = [];
  var items = [];
  // Past the values' bound (each value at most two events: an open and a close) the walk
  // stops: the tape's builder refuses the rest anyway.
  var walk = function(v) {
    if (kinds.length > 2 * values + 2) return;
    if (v == null) {
      kinds.push(0);
      items.push(0);
    } else if (typeof v == "boolean") {
      kinds.push(v ? 2 : 1);
      items.push(0);
    } else if (typeof v == "number") {
      kinds.push(3);
      items.push(v);
    } else if (typeof v == "string") {
      kinds.push(4);
      items.push(v);
    } else if (Array.isArray(v)) {
      kinds.push(5);
      items.push(0);
      for (var j = 0; j < v.length; j++) walk(v[j]);
      kinds.push(7);
      items.push(0);
    } else {
      kinds.push(6);
      items.push(0);
      var names = Object.keys(v);
      for (var k = 0; k < names.length; k++) {
        kinds.push(4);
        items.push(names[k]);
        walk(v[names[k]]);
      }
      kinds.push(7);
      items.push(0);
    }
  };
  walk(doc);
  Module.fdTape = {kinds : kinds, items : items};
  return kinds.length;
});

EM_JS(int, fd_json_tape_kind, (int index), { return Module.fdTape.kinds[index]; });
EM_JS(double, fd_json_tape_number, (int index), { return Module.fdTape.items[index]; });
EM_JS(int, fd_json_tape_string_bytes, (int index),
      { return lengthBytesUTF8(Module.fdTape.items[index]); });
EM_JS(void, fd_json_tape_copy_string, (int index, char* out, int size),
      { stringToUTF8(Module.fdTape.items[index], out, size); });
EM_JS(void, fd_json_tape_drop, (), { Module.fdTape = null; });

namespace fd {

namespace {

void TakeEvent(JsonTape& tape, int index) {
  const int kind = fd_json_tape_kind(index);
  switch (kind) {
    case 0:
    case 1:
    case 2:
      tape.Add(static_cast<JsonTape::Kind>(kind));
      return;
    case 3:
      tape.Add(JsonTape::Kind::kNumber, fd_json_tape_number(index));
      return;
    case 4: {
      const int bytes = fd_json_tape_string_bytes(index);
      std::string text(static_cast<std::size_t>(bytes) + 1, '\0');
      fd_json_tape_copy_string(index, text.data(), bytes + 1);
      text.resize(static_cast<std::size_t>(bytes));
      tape.AddString(text);
      return;
    }
    case 5:
      tape.Open(JsonTape::Kind::kArray);
      return;
    case 6:
      tape.Open(JsonTape::Kind::kObject);
      return;
    default:
      tape.Close();
      return;
  }
}

}  // namespace

JsonTape ParseJsonTape(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.bytes) {
    throw JsonTapeError(JsonTapeError::Why::kBound,
                        "larger than " + std::to_string(limits.bytes) + " bytes");
  }
  const int events =
      fd_json_tape_parse(text.data(), static_cast<int>(text.size()), static_cast<int>(limits.depth),
                         static_cast<int>(limits.values));
  if (events == -2) {
    throw JsonTapeError(JsonTapeError::Why::kBound,
                        "nested deeper than " + std::to_string(limits.depth));
  }
  if (events < 0) throw JsonTapeError(JsonTapeError::Why::kNotJson, "not JSON");
  JsonTape tape(limits);
  // About half the events are values (the rest close arrays and objects): room for them
  // all at once, rather than growing the list by doubling in the page's small memory.
  tape.Reserve(static_cast<std::size_t>(events));
  try {
    for (int i = 0; i < events; ++i) TakeEvent(tape, i);
  } catch (const JsonTapeError&) {
    fd_json_tape_drop();
    throw;
  }
  fd_json_tape_drop();
  tape.Finish();
  return tape;
}

}  // namespace fd
