/*
 * Checks how the browser's names for keys become key presses on three levels. HidUsageFromCode
 * turns a name into a usage number, with 0 for none; TranslateBrowserKey adds the modifiers and
 * gives a character, an extended code, a break or nothing; PageTakesKey decides whether the page
 * keeps the key or leaves it to the browser. The last two are separate decisions: a key can have a
 * translation and still be left to the browser, as F12 is.
 */
#include "platform/web/key_codes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace fd::test {
namespace {

// The order of the five flags matters at each call, as the compiler cannot tell one bool from
// another.
PcModifiers Held(bool shift, bool ctrl, bool alt, bool capsLock, bool numLock) {
  PcModifiers m;
  m.shift = shift;
  m.ctrl = ctrl;
  m.alt = alt;
  m.capsLock = capsLock;
  m.numLock = numLock;
  return m;
}
const PcModifiers kNone = Held(false, false, false, false, false);
const PcModifiers kNumLock = Held(false, false, false, false, true);

TEST(WebKeyCodes, RunsOfKeysHaveTheirUsageIds) {
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(HidUsageFromCode(std::string("Key") + static_cast<char>('A' + i)), 0x04 + i);
  }
  for (int d = 1; d <= 9; ++d) {
    // The digits run from 1 to 9 and 0 comes after them: Digit9 is 0x1E + 8 = 0x26 and Digit0 is
    // 0x27, so the zeros are checked outside the loop.
    EXPECT_EQ(HidUsageFromCode("Digit" + std::to_string(d)), 0x1E + d - 1);
    EXPECT_EQ(HidUsageFromCode("Numpad" + std::to_string(d)), 0x59 + d - 1);
  }
  EXPECT_EQ(HidUsageFromCode("Digit0"), 0x27);
  EXPECT_EQ(HidUsageFromCode("Numpad0"), 0x62);
  for (int n = 1; n <= 12; ++n) EXPECT_EQ(HidUsageFromCode("F" + std::to_string(n)), 0x3A + n - 1);
}

TEST(WebKeyCodes, NamesThePcKeyboardLackedGiveNothing) {
  // Besides keys with no translation, these are near misses of the runs above: a prefix alone, a
  // small letter, a character too many, and numbers just outside F1 to F12. A parser that read
  // only the start of a name would let some of them through.
  for (const char* code :
       {"", "Key", "Keya", "KeyAA", "Digit", "DigitX", "Numpad", "F0", "F13", "F1x", "Fn",
        "ShiftLeft", "ControlRight", "MetaLeft", "NumpadEqual", "Unidentified", "enter", "Lang1"}) {
    EXPECT_EQ(HidUsageFromCode(code), 0) << code;
    EXPECT_EQ(TranslateBrowserKey(code, kNone), std::nullopt) << code;
  }
}

// Both players' keys, by the browser's names, give what the game compares.
TEST(WebKeyCodes, GameKeysGiveTheirCharacters) {
  struct Case {
    const char* code;
    PcModifiers mods;
    char expected;
  };
  // The keypad's digits need Num Lock to be characters, while its operators and Enter do not. The
  // entries near the end cover modifiers: Shift turns the quote into a double quote, Caps Lock
  // alone gives a capital, and Ctrl with C gives the control character 3.
  const Case cases[] = {
      {"KeyZ", kNone, 'z'},
      {"KeyC", kNone, 'c'},
      {"KeyS", kNone, 's'},
      {"KeyX", kNone, 'x'},
      {"KeyQ", kNone, 'q'},
      {"KeyR", kNone, 'r'},
      {"KeyA", kNone, 'a'},
      {"KeyW", kNone, 'w'},
      {"Backquote", kNone, '`'},
      {"Digit4", kNone, '4'},
      {"Digit6", kNone, '6'},
      {"Digit8", kNone, '8'},
      {"Digit2", kNone, '2'},
      {"Digit7", kNone, '7'},
      {"Digit9", kNone, '9'},
      {"Minus", kNone, '-'},
      {"Slash", kNone, '/'},
      {"Numpad4", kNumLock, '4'},
      {"Numpad6", kNumLock, '6'},
      {"Numpad8", kNumLock, '8'},
      {"Numpad2", kNumLock, '2'},
      {"Numpad7", kNumLock, '7'},
      {"Numpad9", kNumLock, '9'},
      {"NumpadSubtract", kNone, '-'},
      {"NumpadMultiply", kNone, '*'},
      {"NumpadDivide", kNone, '/'},
      {"Enter", kNone, '\r'},
      {"NumpadEnter", kNone, '\r'},
      {"Backspace", kNone, '\b'},
      {"Escape", kNone, '\x1b'},
      {"Space", kNone, ' '},
      {"Comma", kNone, ','},
      {"Quote", Held(true, false, false, false, false), '"'},
      {"KeyZ", Held(false, false, false, true, false), 'Z'},
      {"KeyC", Held(false, true, false, false, false), '\x03'},
      {"IntlBackslash", kNone, '\\'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TranslateBrowserKey(c.code, c.mods),
              KeyPress::Char(static_cast<std::uint8_t>(c.expected)))
        << c.code;
  }
}

TEST(WebKeyCodes, ExtendedKeysAndTheBreak) {
  // Without Num Lock the keypad's 8 is the same press as the up arrow, so the game cannot tell
  // them apart.
  EXPECT_EQ(TranslateBrowserKey("Numpad8", kNone), KeyPress::Extended(0x48));  // Num Lock off
  EXPECT_EQ(TranslateBrowserKey("ArrowUp", kNone), KeyPress::Extended(0x48));
  EXPECT_EQ(TranslateBrowserKey("ArrowLeft", kNone), KeyPress::Extended(0x4B));
  EXPECT_EQ(TranslateBrowserKey("F1", kNone), KeyPress::Extended(0x3B));
  // F12 does not continue the run from F1, which would put it at 0x3B + 11 = 0x46.
  EXPECT_EQ(TranslateBrowserKey("F12", kNone), KeyPress::Extended(0x86));
  EXPECT_EQ(TranslateBrowserKey("Delete", kNone), KeyPress::Extended(0x53));
  // Pause is a break only with Ctrl held; alone it gives no press at all.
  EXPECT_EQ(TranslateBrowserKey("Pause", Held(false, true, false, false, false)),
            KeyPress::Break());
  EXPECT_EQ(TranslateBrowserKey("Pause", kNone), std::nullopt);
  EXPECT_EQ(TranslateBrowserKey("CapsLock", kNone), std::nullopt);
}

TEST(WebKeyCodes, PageKeepsTheGameKeysAndLeavesTheBrowserItsOwn) {
  const PcModifiers ctrl = Held(false, true, false, false, false);
  const PcModifiers alt = Held(false, false, true, false, false);
  struct Case {
    const char* code;
    PcModifiers mods;
    // The Meta key is passed beside the modifiers, and holding it leaves even a game key such as Z
    // to the browser.
    bool meta;
    bool taken;
  };
  // Ctrl does not decide by itself: Ctrl+C and Ctrl+Pause are taken, while Ctrl+R and Ctrl+W stay
  // with the browser. Keys that translate to nothing, such as Pause alone, are left too.
  const Case cases[] = {
      {"KeyZ", kNone, false, true},       {"Space", kNone, false, true},
      {"Slash", kNone, false, true},      {"Quote", kNone, false, true},
      {"Backquote", kNone, false, true},  {"Tab", kNone, false, true},
      {"ArrowDown", kNone, false, true},  {"PageDown", kNone, false, true},
      {"Numpad8", kNone, false, true},    {"KeyC", ctrl, false, true},
      {"Pause", ctrl, false, true},       {"F5", kNone, false, false},
      {"F11", kNone, false, false},       {"F12", kNone, false, false},
      {"KeyR", ctrl, false, false},       {"KeyW", ctrl, false, false},
      {"ArrowLeft", alt, false, false},   {"KeyZ", kNone, true, false},
      {"ShiftLeft", kNone, false, false}, {"CapsLock", kNone, false, false},
      {"Pause", kNone, false, false},     {"Unidentified", kNone, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageTakesKey(c.code, c.mods, c.meta), c.taken) << c.code;
  }
}

}  // namespace
}  // namespace fd::test
