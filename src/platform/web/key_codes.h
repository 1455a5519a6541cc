// The browser's names for keys by position (KeyboardEvent.code) as USB HID usage ids, the
// ids the shared PC-keyboard table is keyed by, which presses the page keeps from the
// browser, and what the page does with each key going down (the Pause key's hold, the Num
// Lock hint). Pure C++, so the mapping does not depend on the browser's own layout handling.
#pragma once

#include <optional>
#include <string_view>

#include "platform/pc_keyboard.h"
#include "platform/platform.h"

namespace fd {

// The HID usage id (keyboard page 0x07) of the key KeyboardEvent.code names, or 0 for a
// name the PC keyboard has no key for.
[[nodiscard]] int HidUsageFromCode(std::string_view code);

// The PC key press for a browser key going down, or nothing.
[[nodiscard]] std::optional<KeyPress> TranslateBrowserKey(std::string_view code, PcModifiers mods);

// Whether the page takes a key press away from the browser (preventDefault), so that the
// game's keys neither scroll the page, start a search nor move the focus. Function keys,
// browser shortcuts (Ctrl, Alt or Meta with a key, Ctrl-C and Ctrl-Break excepted) and keys
// that give the game nothing stay with the browser. `meta`: the Meta (Windows, Command) key.
[[nodiscard]] bool PageTakesKey(std::string_view code, PcModifiers mods, bool meta);

// What the page does with one key going down.
struct PageKey {
  std::optional<KeyPress> press;  // the key press for the game, if any
  bool pause = false;             // Pause without Ctrl: hold the program where it stands
  bool resume = false;            // the first key of a hold: ends it and reaches no game
  bool numLockOff = false;        // a keypad key Num Lock would make a digit, Num Lock off
  bool taken = false;             // kept from the browser (preventDefault)
};

// The effect of the key at `code` going down with `mods` (and `meta`) held, while the
// program is held by Pause (`paused`) or not. During a hold every key but the shift and
// lock keys and Pause ends it.
[[nodiscard]] PageKey ReadPageKey(std::string_view code, PcModifiers mods, bool meta, bool paused);

}  // namespace fd
