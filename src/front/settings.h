// The player's settings, kept between runs in one small TOML file: each player's keys, the
// volume, whether the window starts fullscreen and whether it starts muted. The file is
// untrusted input: it is read only up to kMaxFileBytes, every value is checked, and a file
// that fails any check is one line of complaint and the defaults.
//
//   volume = 80            # percent, 0..100
//   fullscreen = false
//   mute = false
//   [keys]
//   player1 = "zcsxqraw`"  # left, right, up, down, toggle, reload, turn, ping, fire
//   player2 = "46827-9*/"
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/players.h"

namespace fd::front {

inline constexpr std::size_t kMaxFileBytes = 4096;  // a longer file is refused unread
inline constexpr int kMaxVolume = 100;              // percent

struct Settings {
  PlayerKeyTable keys{};    // the keys each player's actions answer to, as character codes
  int volume = kMaxVolume;  // percent of the speaker's full level, 0..100
  bool fullscreen = false;
  bool mute = false;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The settings a new player starts with: the game's own keys, full volume, a window, sound.
[[nodiscard]] Settings DefaultSettings(const PlayerKeyTable& gameKeys);

// Whether a key may be one of a player's: a printable character other than a space, not
// already another action's key of either player (`keys` without the one being changed).
[[nodiscard]] bool KeyFree(const PlayerKeyTable& keys, int player, PlayerAction action,
                           std::uint8_t code);

// The settings the text says, keys missing from it taken from `defaults`. Nothing, with
// `error` set to one line, when the text is not TOML, a value has the wrong type or range,
// a name is unknown, or two actions share a key.
[[nodiscard]] std::optional<Settings> ReadSettings(std::string_view text, const Settings& defaults,
                                                   std::string* error);

// The file's text for these settings.
[[nodiscard]] std::string WriteSettings(const Settings& settings);

// $XDG_CONFIG_HOME/forestduel/settings.toml (~/.config/... without it), or
// %APPDATA%\forestduel\settings.toml on Windows; nothing when no folder can be named.
[[nodiscard]] std::optional<std::filesystem::path> SettingsPath();

// Reads the file: the defaults when there is none; the defaults and `error` set when it
// cannot be read or read as settings.
[[nodiscard]] Settings LoadSettings(const std::filesystem::path& path, const Settings& defaults,
                                    std::string* error);

// Writes the file (its folder made if missing). False, with `error` set, when it cannot.
[[nodiscard]] bool SaveSettings(const std::filesystem::path& path, const Settings& settings,
                                std::string* error);

}  // namespace fd::front
