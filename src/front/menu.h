// A screen's list of numbered items and which one is highlighted: what a key press or a
// click does to it, with no drawing and no waiting, so the front screen's every choice can
// be tested on its own. Each item is chosen by its own key (a digit or a letter), by Enter
// while it is highlighted, or by a click on its row; the arrows move the highlight and Esc
// backs out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fd::front {

struct MenuItem {
  char key = 0;       // the key that chooses it: '0'..'9' or a capital letter
  std::string label;  // what the row says after the key
};

// What one key press did.
struct MenuStep {
  enum class Kind : std::uint8_t {
    kNothing,  // a key the list does not use
    kMoved,    // the highlight moved
    kChosen,   // an item was chosen: `key` says which
    kLeft,     // Left on the highlighted item (a value to lower)
    kRight,    // Right on the highlighted item (a value to raise)
    kBack,     // Esc
  };
  Kind kind = Kind::kNothing;
  char key = 0;  // the chosen or highlighted item's key
  friend bool operator==(const MenuStep&, const MenuStep&) = default;
};

// The PC's keys the list reads: Enter and Esc as characters, the arrows as scan codes.
inline constexpr std::uint8_t kEnterCode = 13;
inline constexpr std::uint8_t kEscCode = 27;
inline constexpr std::uint8_t kUpScan = 72;
inline constexpr std::uint8_t kDownScan = 80;
inline constexpr std::uint8_t kLeftScan = 75;
inline constexpr std::uint8_t kRightScan = 77;
inline constexpr std::uint8_t kF1Scan = 59;

class Menu {
 public:
  // `selected` is the index of the item highlighted first (clamped to the list).
  explicit Menu(std::vector<MenuItem> items, std::size_t selected = 0);

  // A letter chooses its item in either case; Up and Down wrap around the list.
  MenuStep Press(KeyPress key);
  // A click or a tap on the item at `index`: it is highlighted and chosen.
  MenuStep Click(std::size_t index);

  [[nodiscard]] const std::vector<MenuItem>& items() const { return items_; }
  [[nodiscard]] std::size_t selected() const { return selected_; }
  // Highlights the item with this key, if there is one.
  void Select(char key);
  // Renames an item (a value shown in its label changed).
  void Relabel(std::size_t index, std::string label) { items_.at(index).label = std::move(label); }

 private:
  std::vector<MenuItem> items_;
  std::size_t selected_ = 0;
};

}  // namespace fd::front
