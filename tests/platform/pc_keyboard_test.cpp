#include "platform/pc_keyboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace fd::test {
namespace {

// Modifier sets, by the letters of the keys held: S shift, C ctrl, A alt, K caps lock,
// N num lock.
PcModifiers Mods(const std::string& held) {
  PcModifiers m;
  for (char c : held) {
    if (c == 'S') m.shift = true;
    if (c == 'C') m.ctrl = true;
    if (c == 'A') m.alt = true;
    if (c == 'K') m.capsLock = true;
    if (c == 'N') m.numLock = true;
  }
  return m;
}

struct Case {
  const char* what;
  int usage;  // HID usage id
  const char* held;
  std::optional<KeyPress> expected;
};

constexpr KeyPress C(int code) {
  return KeyPress::Char(static_cast<std::uint8_t>(code));
}
constexpr KeyPress E(int scan) {
  return KeyPress::Extended(static_cast<std::uint8_t>(scan));
}

const Case kCases[] = {
    // Letters: Shift and Caps Lock swap cases; Ctrl gives 1..26; Alt the scan code.
    {"a", 0x04, "", C('a')},
    {"Shift a", 0x04, "S", C('A')},
    {"Caps a", 0x04, "K", C('A')},
    {"Caps Shift a", 0x04, "KS", C('a')},
    {"Caps z", 0x1D, "K", C('Z')},
    {"Ctrl c", 0x06, "C", C(3)},
    {"Ctrl Caps Shift c", 0x06, "CKS", C(3)},
    {"Alt q", 0x14, "A", E(0x10)},
    {"Alt m", 0x10, "A", E(0x32)},
    {"Alt Ctrl z", 0x1D, "AC", E(0x2C)},
    // Player 1's fire key: Caps Lock leaves it alone.
    {"`", 0x35, "", C('`')},
    {"Caps `", 0x35, "K", C('`')},
    {"Shift `", 0x35, "S", C('~')},
    {"Ctrl `", 0x35, "C", std::nullopt},
    {"Alt `", 0x35, "A", E(0x29)},
    // The digit row.
    {"1", 0x1E, "", C('1')},
    {"0", 0x27, "", C('0')},
    {"Shift 8", 0x25, "S", C('*')},
    {"Caps 8", 0x25, "K", C('8')},
    {"Ctrl 2 gives NUL", 0x1F, "C", E(0x03)},
    {"Ctrl 6", 0x23, "C", C(0x1E)},
    {"Ctrl 1", 0x1E, "C", std::nullopt},
    {"Alt 1", 0x1E, "A", E(0x78)},
    {"Alt 0", 0x27, "A", E(0x81)},
    {"-", 0x2D, "", C('-')},
    {"Shift -", 0x2D, "S", C('_')},
    {"Ctrl -", 0x2D, "C", C(0x1F)},
    {"Alt =", 0x2E, "A", E(0x83)},
    {"/", 0x38, "", C('/')},
    {"Shift /", 0x38, "S", C('?')},
    // Control keys.
    {"Enter", 0x28, "", C(13)},
    {"Ctrl Enter", 0x28, "C", C(10)},
    {"Esc", 0x29, "", C(27)},
    {"Backspace", 0x2A, "", C(8)},
    {"Ctrl Backspace", 0x2A, "C", C(127)},
    {"Tab", 0x2B, "", C(9)},
    {"Shift Tab", 0x2B, "S", E(0x0F)},
    {"Space", 0x2C, "", C(' ')},
    {"Ctrl Space", 0x2C, "C", C(' ')},
    {"Ctrl [", 0x2F, "C", C(27)},
    {"backslash", 0x31, "", C('\\')},
    {"ISO key beside Enter", 0x32, "S", C('|')},
    {"ISO key left of Z", 0x64, "", C('\\')},
    // Function keys.
    {"F1", 0x3A, "", E(0x3B)},
    {"F10", 0x43, "", E(0x44)},
    {"Shift F1", 0x3A, "S", E(0x54)},
    {"Ctrl F1", 0x3A, "C", E(0x5E)},
    {"Alt F10", 0x43, "A", E(0x71)},
    {"F12", 0x45, "", E(0x86)},
    // The grey cluster, whatever Num Lock says.
    {"Up", 0x52, "", E(0x48)},
    {"Up, Num Lock", 0x52, "N", E(0x48)},
    {"Left", 0x50, "", E(0x4B)},
    {"Right", 0x4F, "S", E(0x4D)},
    {"Down", 0x51, "", E(0x50)},
    {"Ctrl Left", 0x50, "C", E(0x73)},
    {"Alt Up", 0x52, "A", E(0x98)},
    {"Home", 0x4A, "", E(0x47)},
    {"Delete", 0x4C, "", E(0x53)},
    // Keypad digits: the character when Num Lock and Shift differ, else the extended key.
    {"KP 8, Num Lock", 0x60, "N", C('8')},
    {"KP 8", 0x60, "", E(0x48)},
    {"KP 8, Num Lock, Shift", 0x60, "NS", E(0x48)},
    {"KP 8, Shift", 0x60, "S", C('8')},
    {"KP 4, Num Lock", 0x5C, "N", C('4')},
    {"KP 6, Num Lock", 0x5E, "N", C('6')},
    {"KP 2, Num Lock", 0x5A, "N", C('2')},
    {"KP 7, Num Lock", 0x5F, "N", C('7')},
    {"KP 9, Num Lock", 0x61, "N", C('9')},
    {"KP 5", 0x5D, "", E(0x4C)},
    {"KP 0, Num Lock", 0x62, "N", C('0')},
    {"KP 0", 0x62, "", E(0x52)},
    {"KP point, Num Lock", 0x63, "N", C('.')},
    {"KP point", 0x63, "", E(0x53)},
    {"Ctrl KP 7", 0x5F, "CN", E(0x77)},
    {"Alt KP 7 builds a code, gives nothing", 0x5F, "AN", std::nullopt},
    {"Caps KP 8", 0x60, "K", E(0x48)},
    // Keypad operators: their characters with or without Num Lock.
    {"KP /", 0x54, "", C('/')},
    {"KP /, Num Lock", 0x54, "N", C('/')},
    {"KP *", 0x55, "", C('*')},
    {"KP -", 0x56, "N", C('-')},
    {"KP +", 0x57, "", C('+')},
    {"KP Enter", 0x58, "", C(13)},
    {"Ctrl KP /", 0x54, "C", E(0x95)},
    // Break and the keys that give nothing.
    {"Ctrl Pause", 0x48, "C", KeyPress::Break()},
    {"Ctrl Scroll Lock", 0x47, "C", KeyPress::Break()},
    {"Pause", 0x48, "", std::nullopt},
    {"Scroll Lock", 0x47, "", std::nullopt},
    {"Print Screen", 0x46, "", std::nullopt},
    {"Ctrl Print Screen", 0x46, "C", E(0x72)},
    {"Caps Lock", 0x39, "", std::nullopt},
    {"Num Lock", 0x53, "", std::nullopt},
    {"Left Shift", 0xE1, "S", std::nullopt},
    {"Right Ctrl", 0xE4, "C", std::nullopt},
    {"Left Alt", 0xE2, "A", std::nullopt},
    {"Application", 0x65, "", std::nullopt},
    {"no key", 0x00, "", std::nullopt},
    {"out of range", 0x1FF, "", std::nullopt},
    {"negative", -1, "", std::nullopt},
};

TEST(PcKeyboard, TranslatesKeysAsTheBiosDid) {
  for (const Case& c : kCases) {
    const std::optional<KeyPress> got = TranslatePcKey(c.usage, Mods(c.held));
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(got->code, c.expected->code) << c.what;
      EXPECT_EQ(got->scan, c.expected->scan) << c.what;
      EXPECT_EQ(got->isBreak, c.expected->isBreak) << c.what;
    }
  }
}

// Every press is a character, a break, or an extended key with a scan code: never code 0
// with nothing after it, which the game would read as a one-character NUL key.
TEST(PcKeyboard, NoCombinationGivesAnEmptyKey) {
  for (int usage = 0; usage < 0x100; ++usage) {
    for (int bits = 0; bits < 32; ++bits) {
      PcModifiers m;
      m.shift = (bits & 1) != 0;
      m.ctrl = (bits & 2) != 0;
      m.alt = (bits & 4) != 0;
      m.capsLock = (bits & 8) != 0;
      m.numLock = (bits & 16) != 0;
      const std::optional<KeyPress> key = TranslatePcKey(usage, m);
      if (key && !key->isBreak && key->code == 0) {
        EXPECT_NE(key->scan, 0) << "usage " << usage << " modifiers " << bits;
      }
    }
  }
}

// The players' keys give the characters the game compares, letters in both cases.
TEST(PcKeyboard, PlayerKeysGiveTheirCharacters) {
  const struct {
    int usage;
    char lower;
  } kPlayerOne[] = {{0x1D, 'z'}, {0x06, 'c'}, {0x16, 's'}, {0x1B, 'x'},
                    {0x14, 'q'}, {0x15, 'r'}, {0x04, 'a'}, {0x1A, 'w'}};
  for (const auto& k : kPlayerOne) {
    EXPECT_EQ(TranslatePcKey(k.usage, {}), C(k.lower)) << k.lower;
    EXPECT_EQ(TranslatePcKey(k.usage, Mods("K")), C(k.lower - 'a' + 'A')) << k.lower;
  }
  // Player 2's keypad keys with Num Lock on, and their twins on the main keyboard.
  const struct {
    int keypad;
    int main;
    char ch;
  } kPlayerTwo[] = {{0x5C, 0x21, '4'}, {0x5E, 0x23, '6'}, {0x60, 0x25, '8'},
                    {0x5A, 0x1F, '2'}, {0x5F, 0x24, '7'}, {0x61, 0x26, '9'},
                    {0x56, 0x2D, '-'}, {0x55, -1, '*'},   {0x54, 0x38, '/'}};
  for (const auto& k : kPlayerTwo) {
    EXPECT_EQ(TranslatePcKey(k.keypad, Mods("N")), C(k.ch)) << k.ch;
    if (k.main >= 0) {
      EXPECT_EQ(TranslatePcKey(k.main, {}), C(k.ch)) << k.ch;
    }
  }
}

}  // namespace
}  // namespace fd::test
