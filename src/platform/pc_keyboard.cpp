#include "platform/pc_keyboard.h"

#include <array>
#include <cstddef>

namespace fd {

namespace {

// A BIOS key word: the scan code in the high byte, the character code in the low byte (0
// for an extended key). kNone: the combination gives no key press.
using Word = std::uint16_t;
constexpr Word kNone = 0xFFFF;

// What one key gives, by the shift key held: Alt wins over Ctrl, Ctrl over Shift, as in
// the BIOS. Letters swap cases under Caps Lock; keypad digits give their character when
// Num Lock and Shift differ, else their extended key.
struct KeyEntry {
  Word normal = kNone;
  Word shift = kNone;
  Word ctrl = kNone;
  Word alt = kNone;
  bool letter = false;
  bool keypad = false;
};

constexpr std::size_t kTableSize = 0x68;  // HID usage ids 0x00..0x67

constexpr Word W(int scan, int ch) {
  return static_cast<Word>((scan << 8) | ch);
}

constexpr std::array<KeyEntry, kTableSize> BuildTable() {
  std::array<KeyEntry, kTableSize> t{};
  auto set = [&t](int usage, Word normal, Word shift, Word ctrl, Word alt) {
    t[static_cast<std::size_t>(usage)] = KeyEntry{normal, shift, ctrl, alt, false, false};
  };

  // Letters a..z at 0x04..0x1D, with their PC scan codes.
  constexpr std::array<int, 26> kLetterScan = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                               0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                               0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int i = 0; i < 26; ++i) {
    const int scan = kLetterScan[static_cast<std::size_t>(i)];
    auto& e = t[0x04 + static_cast<std::size_t>(i)];
    e = KeyEntry{W(scan, 'a' + i), W(scan, 'A' + i), W(scan, 1 + i), W(scan, 0), true, false};
  }

  // The digit row 1..9, 0 at 0x1E..0x27 (scan codes 0x02..0x0B).
  constexpr std::array<char, 10> kDigits = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
  constexpr std::array<char, 10> kShifted = {'!', '@', '#', '$', '%', '^', '&', '*', '(', ')'};
  for (int i = 0; i < 10; ++i) {
    const int scan = 0x02 + i;
    const auto k = static_cast<std::size_t>(i);
    set(0x1E + i, W(scan, kDigits[k]), W(scan, kShifted[k]), kNone, W(0x78 + i, 0));
  }
  // Faithful: Ctrl+2 typed the NUL character, which reads as code 0 then scan code 3.
  t[0x1F].ctrl = W(0x03, 0);
  t[0x23].ctrl = W(0x07, 0x1E);  // Ctrl+6

  set(0x28, W(0x1C, 13), W(0x1C, 13), W(0x1C, 10), W(0x1C, 0));  // Enter
  set(0x29, W(0x01, 27), W(0x01, 27), W(0x01, 27), W(0x01, 0));  // Esc
  set(0x2A, W(0x0E, 8), W(0x0E, 8), W(0x0E, 127), W(0x0E, 0));   // Backspace
  set(0x2B, W(0x0F, 9), W(0x0F, 0), W(0x94, 0), W(0xA5, 0));     // Tab
  set(0x2C, W(0x39, ' '), W(0x39, ' '), W(0x39, ' '), W(0x39, ' '));
  set(0x2D, W(0x0C, '-'), W(0x0C, '_'), W(0x0C, 0x1F), W(0x82, 0));
  set(0x2E, W(0x0D, '='), W(0x0D, '+'), kNone, W(0x83, 0));
  set(0x2F, W(0x1A, '['), W(0x1A, '{'), W(0x1A, 0x1B), W(0x1A, 0));
  set(0x30, W(0x1B, ']'), W(0x1B, '}'), W(0x1B, 0x1D), W(0x1B, 0));
  set(0x31, W(0x2B, '\\'), W(0x2B, '|'), W(0x2B, 0x1C), W(0x2B, 0));
  t[0x32] = t[0x31];  // the ISO key beside Enter sits where US has backslash
  set(0x33, W(0x27, ';'), W(0x27, ':'), kNone, W(0x27, 0));
  set(0x34, W(0x28, '\''), W(0x28, '"'), kNone, W(0x28, 0));
  set(0x35, W(0x29, '`'), W(0x29, '~'), kNone, W(0x29, 0));
  set(0x36, W(0x33, ','), W(0x33, '<'), kNone, W(0x33, 0));
  set(0x37, W(0x34, '.'), W(0x34, '>'), kNone, W(0x34, 0));
  set(0x38, W(0x35, '/'), W(0x35, '?'), kNone, W(0x35, 0));

  // F1..F10 at 0x3A..0x43, then F11 and F12.
  for (int i = 0; i < 10; ++i) {
    set(0x3A + i, W(0x3B + i, 0), W(0x54 + i, 0), W(0x5E + i, 0), W(0x68 + i, 0));
  }
  set(0x44, W(0x85, 0), W(0x87, 0), W(0x89, 0), W(0x8B, 0));
  set(0x45, W(0x86, 0), W(0x88, 0), W(0x8A, 0), W(0x8C, 0));
  set(0x46, kNone, kNone, W(0x72, 0), kNone);  // Print Screen: only Ctrl gives a key

  // The grey cluster: the same keys as the keypad with Num Lock off, Shift or not.
  set(0x49, W(0x52, 0), W(0x52, 0), W(0x92, 0), W(0xA2, 0));  // Insert
  set(0x4A, W(0x47, 0), W(0x47, 0), W(0x77, 0), W(0x97, 0));  // Home
  set(0x4B, W(0x49, 0), W(0x49, 0), W(0x84, 0), W(0x99, 0));  // Page Up
  set(0x4C, W(0x53, 0), W(0x53, 0), W(0x93, 0), W(0xA3, 0));  // Delete
  set(0x4D, W(0x4F, 0), W(0x4F, 0), W(0x75, 0), W(0x9F, 0));  // End
  set(0x4E, W(0x51, 0), W(0x51, 0), W(0x76, 0), W(0xA1, 0));  // Page Down
  set(0x4F, W(0x4D, 0), W(0x4D, 0), W(0x74, 0), W(0x9D, 0));  // Right
  set(0x50, W(0x4B, 0), W(0x4B, 0), W(0x73, 0), W(0x9B, 0));  // Left
  set(0x51, W(0x50, 0), W(0x50, 0), W(0x91, 0), W(0xA0, 0));  // Down
  set(0x52, W(0x48, 0), W(0x48, 0), W(0x8D, 0), W(0x98, 0));  // Up

  // The keypad's operators give their characters whatever Num Lock says.
  set(0x54, W(0x35, '/'), W(0x35, '/'), W(0x95, 0), W(0xA4, 0));
  set(0x55, W(0x37, '*'), W(0x37, '*'), W(0x96, 0), W(0x37, 0));
  set(0x56, W(0x4A, '-'), W(0x4A, '-'), W(0x8E, 0), W(0x4A, 0));
  set(0x57, W(0x4E, '+'), W(0x4E, '+'), W(0x90, 0), W(0x4E, 0));
  set(0x58, W(0x1C, 13), W(0x1C, 13), W(0x1C, 10), W(0xA6, 0));  // keypad Enter

  // Keypad 1..9, 0 and the point: `normal` is the extended key (Num Lock off), `shift` the
  // character (Num Lock on). Alt with a keypad digit built a character code on the PC;
  // that entry gives nothing here.
  struct Pad {
    int usage;
    int scan;
    char ch;
    int ctrlScan;
  };
  constexpr std::array<Pad, 11> kPad = {{{0x59, 0x4F, '1', 0x75},
                                         {0x5A, 0x50, '2', 0x91},
                                         {0x5B, 0x51, '3', 0x76},
                                         {0x5C, 0x4B, '4', 0x73},
                                         {0x5D, 0x4C, '5', 0x8F},
                                         {0x5E, 0x4D, '6', 0x74},
                                         {0x5F, 0x47, '7', 0x77},
                                         {0x60, 0x48, '8', 0x8D},
                                         {0x61, 0x49, '9', 0x84},
                                         {0x62, 0x52, '0', 0x92},
                                         {0x63, 0x53, '.', 0x93}}};
  for (const Pad& p : kPad) {
    t[static_cast<std::size_t>(p.usage)] =
        KeyEntry{W(p.scan, 0), W(p.scan, p.ch), W(p.ctrlScan, 0), kNone, false, true};
  }

  // The extra key of ISO keyboards, left of Z (scan code 0x56).
  set(0x64, W(0x56, '\\'), W(0x56, '|'), kNone, kNone);
  return t;
}

constexpr std::array<KeyEntry, kTableSize> kTable = BuildTable();

}  // namespace

std::optional<KeyPress> TranslatePcKey(int usage, PcModifiers mods) {
  if (usage == kHidPause || usage == kHidScrollLock) {
    // Ctrl+Pause is Ctrl-Break; on the older keyboards Break shared the Scroll Lock key,
    // and the BIOS takes Ctrl with either. Pause alone held the machine and gave no key.
    if (mods.ctrl && !mods.alt) return KeyPress::Break();
    return std::nullopt;
  }
  if (usage < 0 || usage >= static_cast<int>(kTableSize)) return std::nullopt;
  const KeyEntry& e = kTable[static_cast<std::size_t>(usage)];

  Word word = kNone;
  if (mods.alt) {
    word = e.alt;
  } else if (mods.ctrl) {
    word = e.ctrl;
  } else if (e.keypad) {
    word = mods.numLock != mods.shift ? e.shift : e.normal;
  } else if (e.letter) {
    word = mods.capsLock != mods.shift ? e.shift : e.normal;
  } else {
    word = mods.shift ? e.shift : e.normal;
  }
  if (word == kNone) return std::nullopt;

  const auto ch = static_cast<std::uint8_t>(word & 0xFF);
  const auto scan = static_cast<std::uint8_t>(word >> 8);
  if (ch != 0) return KeyPress::Char(ch);
  return KeyPress::Extended(scan);
}

}  // namespace fd
