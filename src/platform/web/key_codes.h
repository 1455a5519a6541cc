// The browser's names for keys by position (KeyboardEvent.code) as USB HID usage ids, the
// ids the shared PC-keyboard table is keyed by, and which presses the page keeps from the
// browser. Pure C++, so the mapping does not depend on the browser's own layout handling.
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

}  // namespace fd
