// The native builds read a tape with nlohmann-json's event reader, which builds no document
// of its own: each value goes straight to the tape, whose bounds stop the reader at once.
#include <nlohmann/json.hpp>

#include "platform/headless/json_tape.h"

namespace fd {

namespace {

class TapeEvents final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit TapeEvents(JsonTape& tape) : tape_(tape) {}

  bool null() override { return Add(JsonTape::Kind::kNull); }
  bool boolean(bool value) override {
    return Add(value ? JsonTape::Kind::kTrue : JsonTape::Kind::kFalse);
  }
  bool number_integer(number_integer_t value) override {
    return Add(JsonTape::Kind::kNumber, static_cast<double>(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return Add(JsonTape::Kind::kNumber, static_cast<double>(value));
  }
  bool number_float(number_float_t value, const string_t& /*text*/) override {
    return Add(JsonTape::Kind::kNumber, value);
  }
  bool string(string_t& value) override { return AddString(value); }
  bool binary(binary_t& /*value*/) override { return false; }  // not in JSON text
  bool start_object(std::size_t /*elements*/) override { return Open(JsonTape::Kind::kObject); }
  bool key(string_t& name) override { return AddString(name); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t /*elements*/) override { return Open(JsonTape::Kind::kArray); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    why_ = JsonTapeError::Why::kNotJson;
    said_ = "not JSON";
    return false;
  }

  // Why the reader stopped, when it did.
  [[nodiscard]] JsonTapeError::Why why() const { return why_; }
  [[nodiscard]] const std::string& said() const { return said_; }

 private:
  // A bound passed stops the reader where it is: nothing more of the text is read.
  template <typename Step>
  bool Try(Step step) {
    try {
      step();
      return true;
    } catch (const JsonTapeError& e) {
      why_ = e.why();
      said_ = e.what();
      return false;
    }
  }
  bool Add(JsonTape::Kind kind, double number = 0) {
    return Try([&] { tape_.Add(kind, number); });
  }
  bool AddString(const std::string& text) {
    return Try([&] { tape_.AddString(text); });
  }
  bool Open(JsonTape::Kind kind) {
    return Try([&] { tape_.Open(kind); });
  }
  bool Close() {
    return Try([&] { tape_.Close(); });
  }

  JsonTape& tape_;
  JsonTapeError::Why why_ = JsonTapeError::Why::kNotJson;
  std::string said_ = "not JSON";
};

}  // namespace

JsonTape ParseJsonTape(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.bytes) {
    throw JsonTapeError(JsonTapeError::Why::kBound,
                        "larger than " + std::to_string(limits.bytes) + " bytes");
  }
  JsonTape tape(limits);
  TapeEvents events(tape);
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &events)) {
    throw JsonTapeError(events.why(), events.said());
  }
  tape.Finish();
  return tape;
}

}  // namespace fd
