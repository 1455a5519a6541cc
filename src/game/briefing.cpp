#include <array>
#include <string>
#include <string_view>

#include "game/match.h"

namespace fd {

namespace {

// One line of the weapon table: left-aligned fields padded with spaces to fixed widths.
struct WeaponRow {
  std::string_view name, power, delay, ammo, price, notes;
};

// Field widths in characters: name, power, delay, ammo, price; the note takes the rest.
constexpr std::array<std::size_t, 5> kFieldWidths = {9, 9, 7, 6, 5};

constexpr WeaponRow kHeader{"Name", "Power", "Delay", "Ammo", "$", "Notes"};

// Faithful: the notes keep their spelling ("Assult", "preffered", "Glockk", "Berreta"), and
// no row carries the values both players actually fight with; the table is for show.
constexpr std::array<WeaponRow, 10> kWeapons = {{
    {"M16", "9", "2", "10", "150", "Rapid Assult Rifle preffered by US military"},
    {"MP5", "7", "4", "20", "150", "Terrorist Assult Rifle Very light/Small"},
    {"PC90", "13", "5", "20", "400", "Heavy Powerful Machine Gun by US military"},
    {"AK47", "6", "0", "20", "150", "Rapid Machine Gun used by Russian Military"},
    {"Uzi", "4", "4", "7", "50", "Light Small/not powerful machine gun."},
    {"Berreta", "10", "15", "12", "25", "Tough, small, Pistol"},
    {"Glockk", "13", "15", "15", "150", "Durable, portable, powerful pistol"},
    {"Luger", "15", "15", "5", "250", "Very Strong, German made hand assult weapon."},
    {"Sniper R", "40", "50", "3", "1000", "Super Accurate, Scope included, real power"},
    {"Rem M870", "20", "25", "5", "500", "US made standard issue shotgun"},
}};

std::string FormatRow(const WeaponRow& row) {
  const std::array<std::string_view, 5> fields = {row.name, row.power, row.delay, row.ammo,
                                                  row.price};
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    line += fields[i];
    line.append(kFieldWidths[i] - fields[i].size(), ' ');
  }
  line += row.notes;
  return line;
}

}  // namespace

void Match::ShowWeaponBriefing() {
  console_.ClearScreen();
  console_.PrintText(FormatRow(kHeader), EndLine::kYes);
  console_.PrintText("", EndLine::kYes);
  // The longest row (Luger) fills all 80 columns; the cursor still moves down only once.
  for (const WeaponRow& row : kWeapons) console_.PrintText(FormatRow(row), EndLine::kYes);
  static_cast<void>(console_.ReadLine("Player 1:"));  // the typed line is thrown away
}

}  // namespace fd
