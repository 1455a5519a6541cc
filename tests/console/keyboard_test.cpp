/*
 * Checks that the key buffer is first in, first out with a fixed capacity, and how keys turn into
 * strings.
 */
#include "console/keyboard.h"

#include <gtest/gtest.h>

namespace fd::test {
namespace {

TEST(KeyboardTest, HoldsFifteenKeysAndDropsTheRest) {
  Keyboard keyboard;
  // Pushes 'a' to 't'; 'a' to 'o' stay and the last five are lost.
  for (int i = 0; i < 20; ++i) keyboard.Push(KeyPress::Char(static_cast<std::uint8_t>('a' + i)));
  EXPECT_EQ(keyboard.size(), 15U);
  for (int i = 0; i < 15; ++i) {
    auto key = keyboard.Pop();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->code, 'a' + i);
  }
  EXPECT_FALSE(keyboard.Pop().has_value());
  // The ring keeps working after wrapping round.
  keyboard.Push(KeyPress::Char('z'));
  EXPECT_EQ(keyboard.Pop()->code, 'z');
}

TEST(KeyboardTest, KeyStrings) {
  EXPECT_EQ(Keyboard::KeyString(KeyPress::Char('z')), "z");
  EXPECT_EQ(Keyboard::KeyString(KeyPress::Char(3)), "\x03");
  // The length 2 is needed, because the leading zero byte would otherwise end the string.
  EXPECT_EQ(Keyboard::KeyString(KeyPress::Extended(72)), std::string("\0H", 2));
  EXPECT_EQ(Keyboard::KeyString(KeyPress::Break()), "");
}

}  // namespace
}  // namespace fd::test
