/*
 * Checks how ParseKeyScript turns JSON text into a flat list of items, and that bad scripts throw
 * KeyScriptError with a message that points at the trouble. Scripts written as raw strings leave
 * their escapes for the JSON parser to decode.
 */
#include "platform/headless/key_script.h"

#include <gtest/gtest.h>

#include <string>

namespace fd::test {
namespace {

TEST(KeyScriptTest, ElementsBecomeScriptItems) {
  const auto items =
      ParseKeyScript(R"(["a\r", {"scan": 72}, {"idle": 3}, {"break": true}, "\u0003\u00ff", ""])");
  // Strings give one item per character, so the two-character strings add two each, the three
  // objects one each and the empty string none: 2 + 3 + 2 = 7.
  ASSERT_EQ(items.size(), 7U);
  EXPECT_EQ(items[0].key, KeyPress::Char('a'));
  EXPECT_EQ(items[1].key, KeyPress::Char('\r'));
  EXPECT_EQ(items[2].key, KeyPress::Extended(72));
  EXPECT_EQ(items[3].kind, ScriptItem::Kind::kIdle);
  EXPECT_EQ(items[3].idlePolls, 3 * 10001);
  EXPECT_EQ(items[4].key, KeyPress::Break());
  EXPECT_EQ(items[5].key, KeyPress::Char(3));
  EXPECT_EQ(items[6].key, KeyPress::Char(255));
}

TEST(KeyScriptTest, MalformedScriptsNameTheProblem) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "not valid JSON"},
      {"[\"a\"", "not valid JSON"},
      {"{\"scan\": 1}", "must be a JSON array"},
      {"[\"ok\", 5]", "element 1"},
      {"[null]", "element 0"},
      {"[[\"a\"]]", "element 0"},
      {"[\"\\u0000\"]", "outside 1..255"},
      {"[\"\\u0100\"]", "outside 1..255"},
      {"[\"a\", {\"scan\": 0}]", "element 1: \"scan\" is out of range"},
      {"[{\"scan\": 256}]", "out of range"},
      {"[{\"scan\": 1.5}]", "whole number"},
      {"[{\"scan\": \"72\"}]", "whole number"},
      {"[{\"idle\": -1}]", "out of range"},
      {"[{\"idle\": 99999999999999999999}]", "idle"},
      {"[{\"break\": false}]", "must be true"},
      {"[{\"jump\": 1}]", "unknown key \"jump\""},
      {"[{\"scan\": 1, \"idle\": 2}]", "element 0"},
      {"[{}]", "element 0"},
  };
  // Each message is only a fragment to be found in the error text, and elements count from 0. The
  // limits are tried just outside: 0 and 256 for both characters and scan codes.
  for (auto [script, message] : cases) {
    try {
      (void)ParseKeyScript(script);
      // Unlike FAIL, this does not return, so the remaining scripts are still tried.
      ADD_FAILURE() << "accepted: " << script;
    } catch (const KeyScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos)
          << script << " -> " << e.what();
    }
  }
}

TEST(KeyScriptTest, DeepNestingIsACleanError) {
  // The brackets balance, so the script is not cut short; 100000 levels must end in an exception
  // rather than exhaust the stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_THROW((void)ParseKeyScript(deep), KeyScriptError);
}

}  // namespace
}  // namespace fd::test
