/*
 * Checks how a menu turns keys and clicks into steps. A step has a kind and an item's key, and the
 * highlight, read as an index from 0, moves along with it. A table of key sequences covers the
 * moves and choices; the other tests cover letters, clicks and the limits of the list.
 */
#include "front/menu.h"

#include <gtest/gtest.h>

#include <vector>

namespace fd::front {
namespace {

using Kind = MenuStep::Kind;

Menu ThreeItems() {
  return Menu({{'1', "one"}, {'2', "two"}, {'0', "quit"}});
}

// Left, Right and Esc leave the highlight alone, yet their step still carries the highlighted
// item's key. A key that does nothing gives a default step.
TEST(MenuTest, KeysMoveTheHighlightAndChoose) {
  struct Case {
    std::vector<KeyPress> keys;  // pressed in order; the last one's step is checked
    MenuStep step;
    std::size_t selected;
  };
  const Case cases[] = {
      {{KeyPress::Char('2')}, {Kind::kChosen, '2'}, 1},
      {{KeyPress::Char('\r')}, {Kind::kChosen, '1'}, 0},
      {{KeyPress::Extended(kDownScan)}, {Kind::kMoved, '2'}, 1},
      {{KeyPress::Extended(kDownScan), KeyPress::Char('\r')}, {Kind::kChosen, '2'}, 1},
      // Up from the first item wraps to the last, Down from the last to the first.
      {{KeyPress::Extended(kUpScan)}, {Kind::kMoved, '0'}, 2},
      {{KeyPress::Extended(kUpScan), KeyPress::Extended(kDownScan)}, {Kind::kMoved, '1'}, 0},
      {{KeyPress::Char(27)}, {Kind::kBack, '1'}, 0},
      {{KeyPress::Extended(kRightScan)}, {Kind::kRight, '1'}, 0},
      {{KeyPress::Extended(kDownScan), KeyPress::Extended(kLeftScan)}, {Kind::kLeft, '2'}, 1},
      // Keys of no item, a break and an unknown extended key do nothing.
      {{KeyPress::Char('7')}, {}, 0},
      {{KeyPress::Break()}, {}, 0},
      {{KeyPress::Extended(59)}, {}, 0},
  };
  for (const Case& c : cases) {
    // A new menu for each case, so every sequence starts from item 0.
    Menu menu = ThreeItems();
    MenuStep step;
    for (const KeyPress& key : c.keys) step = menu.Press(key);
    EXPECT_EQ(step, c.step) << "after " << c.keys.size() << " keys, the last "
                            << int{c.keys.back().code};
    EXPECT_EQ(menu.selected(), c.selected);
  }
}

TEST(MenuTest, ALetterChoosesInEitherCase) {
  Menu menu({{'P', "play again"}, {'1', "one"}, {'S', "seat"}});
  // The step carries the item's own 'S', not the 's' typed.
  EXPECT_EQ(menu.Press(KeyPress::Char('s')), (MenuStep{Kind::kChosen, 'S'}));
  EXPECT_EQ(menu.selected(), 2U);
  EXPECT_EQ(menu.Press(KeyPress::Char('P')), (MenuStep{Kind::kChosen, 'P'}));
  EXPECT_EQ(menu.selected(), 0U);
}

TEST(MenuTest, AClickChoosesItsRowAndAClickPastTheListNothing) {
  Menu menu = ThreeItems();
  // Clicks count rows from 0, so 2 is the last of three items and 3 is past the list.
  EXPECT_EQ(menu.Click(2), (MenuStep{Kind::kChosen, '0'}));
  EXPECT_EQ(menu.selected(), 2U);
  EXPECT_EQ(menu.Click(3), MenuStep{});
  EXPECT_EQ(menu.selected(), 2U);
}

TEST(MenuTest, TheFirstHighlightIsClampedToTheList) {
  // Index 9 in a list of two becomes 1, the last item.
  EXPECT_EQ(Menu({{'1', "one"}, {'2', "two"}}, 9).selected(), 1U);
  Menu empty({});
  // With no items, Enter has nothing to choose and gives the default step.
  EXPECT_EQ(empty.Press(KeyPress::Char('\r')), MenuStep{});
}

}  // namespace
}  // namespace fd::front
