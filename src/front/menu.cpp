/*
 * Turns presses and clicks into steps, with the highlight as the state they change. The
 * constructor, Click and the wrapping arrows keep selected_ inside a non-empty list, which Press
 * relies on when indexing.
 */
#include "front/menu.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace fd::front {

Menu::Menu(std::vector<MenuItem> items, std::size_t selected)
    : items_(std::move(items)),
      selected_(items_.empty() ? 0 : std::min(selected, items_.size() - 1)) {}

void Menu::Select(char key) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].key == key) selected_ = i;
  }
}

MenuStep Menu::Click(std::size_t index) {
  if (index >= items_.size()) return {};
  selected_ = index;
  return {MenuStep::Kind::kChosen, items_[index].key};
}

MenuStep Menu::Press(KeyPress key) {
  // Key releases are skipped so one keystroke acts once; an empty list has nothing to index or
  // wrap around.
  if (items_.empty() || key.isBreak) return {};
  const char highlighted = items_[selected_].key;
  // Checked first because scan codes overlap characters: 72 is Up but also 'H'.
  if (key.code == 0) {
    switch (key.scan) {
      case kUpScan:
        // Adding the size first avoids unsigned wraparound: of 5 items, 0 becomes 4.
        selected_ = (selected_ + items_.size() - 1) % items_.size();
        return {MenuStep::Kind::kMoved, items_[selected_].key};
      case kDownScan:
        selected_ = (selected_ + 1) % items_.size();
        return {MenuStep::Kind::kMoved, items_[selected_].key};
      case kLeftScan:
        return {MenuStep::Kind::kLeft, highlighted};
      case kRightScan:
        return {MenuStep::Kind::kRight, highlighted};
      default:
        return {};
    }
  }
  if (key.code == kEnterCode) return {MenuStep::Kind::kChosen, highlighted};
  if (key.code == kEscCode) return {MenuStep::Kind::kBack, highlighted};
  const char typed = static_cast<char>(std::toupper(key.code));
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].key == typed) return Click(i);
  }
  return {};
}

}  // namespace fd::front
