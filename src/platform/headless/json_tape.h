// A JSON document read within bounds, as one flat list of its values in the order the text
// gives them: what the key script and replay readers walk. The text is handed to a JSON
// parser (nlohmann-json's event reader natively, the browser's own JSON.parse on the page),
// so the readers above see the same compact form whichever parser read it. Every number is
// a double, as JSON.parse gives it; the readers range-check what they take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fd {

// A text the parser refused or that passes a bound; the message is one line.
class JsonTapeError : public std::runtime_error {
 public:
  enum class Why : std::uint8_t { kNotJson, kBound };
  JsonTapeError(Why why, const std::string& what) : std::runtime_error(what), why_(why) {}
  [[nodiscard]] Why why() const { return why_; }

 private:
  Why why_;
};

// The bounds a document is read within, checked before and while parsing, never after.
struct JsonLimits {
  std::size_t bytes = 0;   // the text's length in bytes, at most
  std::size_t depth = 0;   // arrays and objects inside one another, at most
  std::size_t values = 0;  // values in the document (keys of objects included), at most
};

class JsonTape {
 public:
  enum class Kind : std::uint8_t { kNull, kFalse, kTrue, kNumber, kString, kArray, kObject };

  // Where a string's UTF-8 bytes lie in the tape's text.
  struct Text {
    std::uint32_t text;    // where they start
    std::uint32_t length;  // how many bytes
  };
  // One value. An array or object is followed by its members (an object's as a string for
  // the key, then the value); `span` counts the value itself and everything inside it.
  // Sixteen bytes, so that the page's small memory holds a tape of every value a replay
  // may have.
  struct Value {
    union {
      double number = 0;  // kNumber
      Text string;        // kString
    };
    std::uint32_t span = 1;
    Kind kind = Kind::kNull;
  };

  // The builders' side: values in order, an array or object opened before its members and
  // closed after them (its span set then). Each throws JsonTapeError past the limits.
  explicit JsonTape(const JsonLimits& limits) : limits_(limits) {}
  // Room for `values` values (no more than the limit), for a builder that knows them ahead.
  void Reserve(std::size_t values);
  void Add(Kind kind, double number = 0);
  void AddString(std::string_view utf8);
  void Open(Kind kind);
  void Close();
  // The whole document has been added: exactly one value, every array and object closed.
  void Finish();

  // The readers' side. The document is value 0.
  [[nodiscard]] const Value& at(std::size_t index) const { return values_.at(index); }
  [[nodiscard]] std::string_view String(std::size_t index) const;
  // The members of an array or object at `index`: the index of each element (for an
  // object, of each key: its value follows it).
  [[nodiscard]] std::vector<std::size_t> Members(std::size_t index) const;
  // The value of an object's member named `name` (the last one, as JSON.parse keeps), or
  // `npos` when it has none or `index` is not an object.
  [[nodiscard]] std::size_t Find(std::size_t index, std::string_view name) const;
  [[nodiscard]] std::size_t size() const { return values_.size(); }
  [[nodiscard]] const JsonLimits& limits() const { return limits_; }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  void Count();

  JsonLimits limits_;
  std::vector<Value> values_;
  std::string text_;
  std::vector<std::size_t> open_;  // the arrays and objects not yet closed
};

// Parses `text` into a tape within `limits`: its length is checked before the parser sees
// it and its depth and number of values as they come. Throws JsonTapeError.
[[nodiscard]] JsonTape ParseJsonTape(std::string_view text, const JsonLimits& limits);

// Whether `number` is a whole number in low..high (a NaN or infinity never is).
[[nodiscard]] bool WholeIn(double number, double low, double high);

}  // namespace fd
