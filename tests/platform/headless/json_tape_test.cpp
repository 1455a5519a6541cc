// The JSON tape the key script and replay readers walk: its values in the text's order with
// their spans, an object's last member of a name winning as in JSON.parse, and the bounds
// (bytes, depth, values) each holding at its number and refusing one past it, the depth and
// values while the parser is still reading.
#include "platform/headless/json_tape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace fd {
namespace {

constexpr JsonLimits kRoomy{1U << 20U, 16, 100'000};

TEST(JsonTape, ValuesInOrderWithTheirSpans) {
  const JsonTape tape =
      ParseJsonTape(R"({"a": [1.5, "x", {"b": true}], "c": null, "a": false})", kRoomy);
  using K = JsonTape::Kind;
  const struct {
    K kind;
    std::uint32_t span;
  } want[] = {{K::kObject, 12}, {K::kString, 1}, {K::kArray, 6},  {K::kNumber, 1},
              {K::kString, 1},  {K::kObject, 3}, {K::kString, 1}, {K::kTrue, 1},
              {K::kString, 1},  {K::kNull, 1},   {K::kString, 1}, {K::kFalse, 1}};
  ASSERT_EQ(tape.size(), std::size(want));
  for (std::size_t i = 0; i < tape.size(); ++i) {
    EXPECT_EQ(tape.at(i).kind, want[i].kind) << i;
    EXPECT_EQ(tape.at(i).span, want[i].span) << i;
  }
  EXPECT_EQ(tape.at(3).number, 1.5);
  EXPECT_EQ(tape.String(4), "x");
  EXPECT_EQ(tape.Members(0), (std::vector<std::size_t>{1, 8, 10}));
  EXPECT_EQ(tape.Members(2), (std::vector<std::size_t>{3, 4, 5}));
  EXPECT_EQ(tape.Find(0, "a"), 11U);  // the last "a", as JSON.parse keeps
  EXPECT_EQ(tape.Find(5, "b"), 7U);
  EXPECT_EQ(tape.Find(0, "b"), JsonTape::npos);  // only the object's own members
  EXPECT_EQ(tape.Find(2, "a"), JsonTape::npos);  // an array has no names
}

TEST(JsonTape, EachBoundHoldsAtItsNumberAndRefusesOnePast) {
  const JsonLimits limits{64, 3, 10};
  const struct {
    std::string text;
    const char* says;  // nullptr: read
  } cases[] = {
      // Bytes: 64 are read, 65 are not, whatever they hold.
      {"[1]" + std::string(61, ' '), nullptr},
      {"[1]" + std::string(62, ' '), "larger than 64 bytes"},
      // Depth: three arrays in one another are read, four are not.
      {"[[[1]]]", nullptr},
      {"[[[[1]]]]", "nested deeper than 3"},
      {R"({"a": {"b": [[]]}})", "nested deeper than 3"},
      // Values: ten (the array itself and nine numbers), not eleven; keys count too.
      {"[1,2,3,4,5,6,7,8,9]", nullptr},
      {"[1,2,3,4,5,6,7,8,9,10]", "more than 10 values"},
      {R"({"a":1,"b":2,"c":3,"d":4,"e":5})", "more than 10 values"},
      // And what is not JSON at all.
      {"", "not JSON"},
      {"[1,]", "not JSON"},
      {"[1] [2]", "not JSON"},
      {"[1e400]", "not JSON"},
      {"[\"\xff\"]", "not JSON"},
  };
  for (const auto& c : cases) {
    try {
      const JsonTape tape = ParseJsonTape(c.text, limits);
      EXPECT_EQ(c.says, nullptr) << "read: " << c.text;
    } catch (const JsonTapeError& e) {
      ASSERT_NE(c.says, nullptr) << c.text << " -> " << e.what();
      EXPECT_EQ(std::string(e.what()), c.says) << c.text;
      EXPECT_EQ(e.why() == JsonTapeError::Why::kNotJson, std::string(c.says) == "not JSON");
    }
  }
}

TEST(JsonTape, DepthAndValuesStopTheParserBeforeTheTextEnds) {
  // Neither text is JSON to its end: a refusal for the bound shows the parser stopped at it.
  const JsonLimits limits{1U << 20U, 8, 1000};
  const std::string deep(200'000, '[');
  try {
    static_cast<void>(ParseJsonTape(deep, limits));
    ADD_FAILURE() << "read";
  } catch (const JsonTapeError& e) {
    EXPECT_EQ(std::string(e.what()), "nested deeper than 8");
  }
  std::string many = "[";
  for (int i = 0; i < 100'000; ++i) many += "0,";
  try {
    static_cast<void>(ParseJsonTape(many, limits));
    ADD_FAILURE() << "read";
  } catch (const JsonTapeError& e) {
    EXPECT_EQ(std::string(e.what()), "more than 1000 values");
  }
}

TEST(JsonTape, WholeNumbersInARange) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double number, low, high;
    bool whole;
  } cases[] = {
      {0, 0, 10, true},
      {10, 0, 10, true},
      {10.5, 0, 11, false},
      {-1, 0, 10, false},
      {11, 0, 10, false},
      {inf, 0, inf, false},
      {std::nan(""), 0, 10, false},
      {-0.0, 0, 10, true},
      {1e300, 0, 1e301, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WholeIn(c.number, c.low, c.high), c.whole) << c.number;
  }
}

}  // namespace
}  // namespace fd
