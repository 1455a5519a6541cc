/*
 * Builds a JSON document as a flat list of values and walks it again without a tree. While a
 * parser feeds it, the stack of open containers holds list positions, and closing one writes its
 * span, so spans are meaningful only after the matching close. Readers then hop from member to
 * member by adding spans. String bytes share one buffer, which the values address by offset, so
 * growing it leaves them valid.
 */
#include "platform/headless/json_tape.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fd {

void JsonTape::Count() {
  if (values_.size() >= limits_.values) {
    throw JsonTapeError(JsonTapeError::Why::kBound,
                        "more than " + std::to_string(limits_.values) + " values");
  }
  // A value arriving when nothing is open would be a second root. Open pushes onto the stack only
  // after Add, so a container is judged by its surroundings, not by itself.
  if (!values_.empty() && open_.empty())
    throw JsonTapeError(JsonTapeError::Why::kNotJson, "more than one document");
}

void JsonTape::Reserve(std::size_t values) {
  values_.reserve(std::min(values, limits_.values));
}

void JsonTape::Add(Kind kind, double number) {
  Count();
  Value value;
  value.kind = kind;
  value.number = number;
  values_.push_back(value);
}

void JsonTape::AddString(std::string_view utf8) {
  Count();
  // The text is bounded by the document's own bytes, so its offsets fit 32 bits.
  if (text_.size() + utf8.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw JsonTapeError(JsonTapeError::Why::kBound, "too much text");
  }
  Value value;
  value.kind = Kind::kString;
  value.string.text = static_cast<std::uint32_t>(text_.size());
  value.string.length = static_cast<std::uint32_t>(utf8.size());
  text_.append(utf8);
  values_.push_back(value);
}

void JsonTape::Open(Kind kind) {
  if (open_.size() >= limits_.depth) {
    throw JsonTapeError(JsonTapeError::Why::kBound,
                        "nested deeper than " + std::to_string(limits_.depth));
  }
  Add(kind);
  open_.push_back(values_.size() - 1);
}

void JsonTape::Close() {
  if (open_.empty()) throw JsonTapeError(JsonTapeError::Why::kNotJson, "a close without an open");
  const std::size_t at = open_.back();
  open_.pop_back();
  // For {"a":[1]} the list is object 0, key 1, array 2, number 3: the array gets 4 - 2 = 2 and the
  // object 4 - 0 = 4.
  values_[at].span = static_cast<std::uint32_t>(values_.size() - at);
}

void JsonTape::Finish() {
  if (values_.empty() || !open_.empty())
    throw JsonTapeError(JsonTapeError::Why::kNotJson, "an incomplete document");
}

std::string_view JsonTape::String(std::size_t index) const {
  const Value& value = at(index);
  if (value.kind != Kind::kString) return {};
  // The view points into the shared text, so adding another string may leave it dangling.
  return std::string_view(text_).substr(value.string.text, value.string.length);
}

std::vector<std::size_t> JsonTape::Members(std::size_t index) const {
  std::vector<std::size_t> out;
  const Value& value = at(index);
  if (value.kind != Kind::kArray && value.kind != Kind::kObject) return out;
  const bool object = value.kind == Kind::kObject;
  const std::size_t end = index + value.span;
  for (std::size_t i = index + 1; i < end;) {
    out.push_back(i);
    if (object) ++i;  // the key; its value follows
    // In {"a":[1],"b":2} key 1 is listed, i moves to the array at 2, and its span of 2 lands on
    // key 4, skipping the nested number.
    i += values_[i].span;
  }
  return out;
}

std::size_t JsonTape::Find(std::size_t index, std::string_view name) const {
  if (at(index).kind != Kind::kObject) return npos;
  std::size_t found = npos;
  for (const std::size_t key : Members(index)) {
    if (String(key) == name) found = key + 1;
  }
  return found;
}

bool WholeIn(double number, double low, double high) {
  return std::isfinite(number) && std::floor(number) == number && number >= low && number <= high;
}

}  // namespace fd
