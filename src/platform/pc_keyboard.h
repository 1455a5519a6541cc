// What the PC keyboard and its BIOS gave for a key press, on the standard US layout. A key
// is named by its physical position as a USB HID usage id (keyboard page 0x07), so the same
// key gives the same result on every layout and no dead key or input method sits in
// between. The SDL platform passes its scancodes (which are HID usage ids) and the browser
// platform maps KeyboardEvent.code to the same ids; both share this one table.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace fd {

// The shift keys and lock states held when a key goes down.
struct PcModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool capsLock = false;
  bool numLock = false;
};

// HID usage ids of the keys the platforms treat themselves.
inline constexpr int kHidEnter = 0x28;
inline constexpr int kHidF11 = 0x44;
inline constexpr int kHidScrollLock = 0x47;
inline constexpr int kHidPause = 0x48;
inline constexpr int kHidKeypadEnter = 0x58;

// The key press the BIOS put in its buffer for the key at HID usage id `usage` going down
// with `mods` held, or nothing for a key that gives no key press (a shift or lock key, a
// combination the BIOS ignores, a key the PC did not have). Ctrl+Pause and Ctrl+Scroll Lock
// give the break.
[[nodiscard]] std::optional<KeyPress> TranslatePcKey(int usage, PcModifiers mods);

}  // namespace fd
