/*
 * Turns TOML text into checked settings and back, and finds, loads and saves the file that holds
 * them. LoadSettings reads a bounded number of bytes and hands them to ReadSettings, which parses
 * them and lets the table readers write over a copy of the defaults. A caller therefore gets a
 * complete set or none of the file's values. Failures pass upward as false or an empty optional,
 * the message being set where the failure is found.
 */
#include "front/settings.h"

#include <toml++/toml.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fd::front {

namespace {

constexpr const char* kPlayerNames[kPlayerCount] = {"player1", "player2"};

// Accepts codes 33 to 126, which leaves out the space, control codes, DEL and every byte of a
// multi-byte UTF-8 character.
bool Printable(std::uint8_t code) {
  return code > ' ' && code < 127;
}

// A variable that is set but empty counts as unset, so no path is built from an empty base.
std::optional<std::filesystem::path> FromVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

// Always false, so a check can report and return in one statement; a null `error` drops the
// message.
bool Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

// The [keys] table into settings->keys: each player a string of kPlayerActions keys.
bool ReadKeys(const toml::table& keys, Settings* settings, std::string* error) {
  for (const auto& [name, value] : keys) {
    int player = 0;
    for (int p = 1; p <= kPlayerCount; ++p) {
      if (name.str() == kPlayerNames[p - 1]) player = p;
    }
    if (player == 0) return Fail(error, "unknown key list \"" + std::string(name.str()) + "\"");
    const std::optional<std::string> text = value.value<std::string>();
    // The size is in bytes, one for each action, so a player's list is replaced whole or refused.
    if (!text || text->size() != kPlayerActions) {
      return Fail(error, std::string(kPlayerNames[player - 1]) + " needs " +
                             std::to_string(kPlayerActions) + " keys in a string");
    }
    for (std::size_t a = 0; a < kPlayerActions; ++a) {
      // Made unsigned first, so a byte above 127 cannot turn negative where char is signed.
      const auto code = static_cast<std::uint8_t>((*text)[a]);
      if (!Printable(code)) return Fail(error, "a key is not a printable character");
      settings->keys[static_cast<std::size_t>(player - 1)][a] = code;
    }
  }
  // Clashes are looked for only after both rows are in, so a file may swap keys between the
  // players in either order. A file that names one player is checked against the other's default
  // keys.
  for (int p = 1; p <= kPlayerCount; ++p) {
    for (std::size_t a = 0; a < kPlayerActions; ++a) {
      const std::uint8_t code = settings->keys[static_cast<std::size_t>(p - 1)][a];
      if (!KeyFree(settings->keys, p, static_cast<PlayerAction>(a), code)) {
        return Fail(error,
                    std::string("the key ") + static_cast<char>(code) + " is given to two actions");
      }
    }
  }
  return true;
}

bool ReadTable(const toml::table& table, Settings* settings, std::string* error) {
  for (const auto& [name, value] : table) {
    const std::string_view key = name.str();
    if (key == "volume") {
      // The exact form takes no conversions: 80 is accepted, 80.0 and "80" are refused. The range
      // is tested on 64 bits, before the narrowing to int.
      const std::optional<std::int64_t> volume = value.value_exact<std::int64_t>();
      if (!volume || *volume < 0 || *volume > kMaxVolume) {
        return Fail(error, "volume must be a whole number from 0 to 100");
      }
      settings->volume = static_cast<int>(*volume);
    } else if (key == "fullscreen" || key == "mute") {
      const std::optional<bool> on = value.value_exact<bool>();
      if (!on) return Fail(error, std::string(key) + " must be true or false");
      (key == "mute" ? settings->mute : settings->fullscreen) = *on;
    } else if (key == "keys") {
      const toml::table* keys = value.as_table();
      if (keys == nullptr) return Fail(error, "keys must be a table");
      if (!ReadKeys(*keys, settings, error)) return false;
    } else {
      return Fail(error, "unknown setting \"" + std::string(key) + "\"");
    }
  }
  return true;
}

}  // namespace

Settings DefaultSettings(const PlayerKeyTable& gameKeys) {
  Settings settings;
  settings.keys = gameKeys;
  return settings;
}

bool KeyFree(const PlayerKeyTable& keys, int player, PlayerAction action, std::uint8_t code) {
  if (!Printable(code)) return false;
  for (int p = 1; p <= kPlayerCount; ++p) {
    for (std::size_t a = 0; a < kPlayerActions; ++a) {
      // The action's own slot is skipped, so a key does not clash with itself and may be given
      // again to the action that has it.
      if (p == player && a == static_cast<std::size_t>(action)) continue;
      if (keys[static_cast<std::size_t>(p - 1)][a] == code) return false;
    }
  }
  return true;
}

std::optional<Settings> ReadSettings(std::string_view text, const Settings& defaults,
                                     std::string* error) {
  if (text.size() > kMaxFileBytes) {
    Fail(error, "the file is longer than " + std::to_string(kMaxFileBytes) + " bytes");
    return std::nullopt;
  }
  // Work on a copy: a failure halfway leaves some values changed here, and they are dropped with
  // it.
  Settings settings = defaults;
  try {
    const toml::table table = toml::parse(text);
    if (!ReadTable(table, &settings, error)) return std::nullopt;
  } catch (const toml::parse_error& parse) {
    const toml::source_position at = parse.source().begin;
    Fail(error, "line " + std::to_string(at.line) + ": " + std::string(parse.description()));
    return std::nullopt;
  }
  return settings;
}

std::string WriteSettings(const Settings& settings) {
  toml::table keys;
  for (int p = 1; p <= kPlayerCount; ++p) {
    const auto& row = settings.keys[static_cast<std::size_t>(p - 1)];
    // The row becomes a string in action order, the form ReadKeys takes back; the library does the
    // quoting.
    keys.insert(kPlayerNames[p - 1], std::string(row.begin(), row.end()));
  }
  const toml::table table{{"volume", settings.volume},
                          {"fullscreen", settings.fullscreen},
                          {"mute", settings.mute},
                          {"keys", keys}};
  std::ostringstream out;
  out << "# Forest Duel's settings: the volume in percent; the keys of each player's left,\n"
         "# right, up, down, toggle, reload, turn, ping and fire, in that order.\n"
      << table << '\n';
  return out.str();
}

std::optional<std::filesystem::path> SettingsPath() {
#ifdef _WIN32
  const std::optional<std::filesystem::path> base = FromVariable("APPDATA");
  if (!base) return std::nullopt;
  return *base / "forestduel" / "settings.toml";
#else
  std::optional<std::filesystem::path> base = FromVariable("XDG_CONFIG_HOME");
  // A relative path is treated like a missing one, so the settings' place does not depend on the
  // working directory.
  if (!base || base->is_relative()) {
    const std::optional<std::filesystem::path> home = FromVariable("HOME");
    if (!home) return std::nullopt;
    base = *home / ".config";
  }
  return *base / "forestduel" / "settings.toml";
#endif
}

Settings LoadSettings(const std::filesystem::path& path, const Settings& defaults,
                      std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ignored;
    // A missing file is normal on a first run and stays silent. The error_code form keeps a failed
    // lookup from throwing.
    if (std::filesystem::exists(path, ignored)) Fail(error, "cannot read " + path.string());
    return defaults;
  }
  // One byte past the limit tells a file that is too long, without reading it all.
  std::string text(kMaxFileBytes + 1, '\0');
  // A file shorter than the buffer sets the stream's fail state here, which is expected; gcount
  // tells how much arrived. A 300-byte file leaves 300 characters, a 5000-byte one 4097, which
  // ReadSettings refuses.
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::string why;
  // The reason goes to a local string first, so that the path can be put before it.
  const std::optional<Settings> read = ReadSettings(text, defaults, &why);
  if (!read) {
    Fail(error, path.string() + ": " + why);
    return defaults;
  }
  return *read;
}

bool SaveSettings(const std::filesystem::path& path, const Settings& settings, std::string* error) {
  std::error_code made;
  // The result is not tested: if the folder could not be made, opening the file fails and the
  // check below reports it.
  std::filesystem::create_directories(path.parent_path(), made);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << WriteSettings(settings);
  // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows in
  // the test that follows.
  out.close();
  if (!out) return Fail(error, "cannot write " + path.string());
  return true;
}

}  // namespace fd::front
