/*
 * Compares the table of menu items and the tree of menus built from it with the texts, ids and
 * links that the program relies on. Items are dispatched by id and chosen by hot key, so a slip in
 * the table would run the wrong action or leave an item out of reach.
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <set>

#include "toolkit/hot_text.h"

namespace vx::shell {
namespace {

TEST(MainMenuTable, EveryItemsHotKeyIsTheLetterBetweenItsTildes) {
  std::set<int> ids;
  for (const MenuItemRecord& item : kMenuItems) {
    EXPECT_EQ(toolkit::HotLetter(item.text), static_cast<char>(item.hot_key)) << item.text;
    // insert reports false for an id that is already there. With 14 distinct ids, a lowest of 1
    // and a highest of 14, the numbers have no gaps.
    EXPECT_TRUE(ids.insert(item.id).second) << int(item.id);
  }
  EXPECT_EQ(ids.size(), 14u);
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), 14);
}

TEST(MainMenus, BuildsTheTreeWithItsTitlesOrderAndSubmenus) {
  MainMenus menus;
  struct Expected {
    toolkit::Menu* menu;
    std::string_view title;
    std::vector<int> ids;
  };
  const std::vector<Expected> expected = {
      {&menus.main_menu(), "The Kestrel PC Benchmark", {1, 2, 3, 4, 5, 6}},
      {&menus.benchmarking_menu(), "Benchmarking", {7, 8}},
      {&menus.database_ops_menu(), "Database Ops", {9, 10, 11, 12, 13, 14}},
  };
  for (const Expected& menu : expected) {
    EXPECT_EQ(menu.menu->title(), menu.title);
    std::vector<int> ids;
    for (const toolkit::MenuItem& item : menu.menu->items()) ids.push_back(item.id);
    EXPECT_EQ(ids, menu.ids) << menu.title;
  }
  const auto& main_items = menus.main_menu().items();
  for (const toolkit::MenuItem& item : main_items) {
    // Compared by address: items 2 and 3 must open the very menus that MainMenus hands out, and
    // the other items must have none.
    toolkit::Menu* wanted = item.id == 2   ? &menus.benchmarking_menu()
                            : item.id == 3 ? &menus.database_ops_menu()
                                           : nullptr;
    EXPECT_EQ(item.submenu, wanted) << int(item.id);
  }
  EXPECT_EQ(main_items[2].help,
            "Add your system to the database; browse, import, and export the database");
  // The texts keep their trailing blanks exactly.
  EXPECT_EQ(menus.database_ops_menu().items()[3].text, " ~I~mport results  ");
  // Ids in this menu start at 9, so index 1 is item 10.
  EXPECT_EQ(menus.database_ops_menu().items()[1].text, " Browse by ~N~ame ");
  EXPECT_EQ(menus.main_menu().items()[5].text, " ~A~bout               ");
}

}  // namespace
}  // namespace vx::shell
