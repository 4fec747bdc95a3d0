/*
 * Fills three menus in one pass over the constant item table, each record going to the menu it
 * names.
 */
#include "shell/main_menu.h"

namespace vx::shell {

MainMenus::MainMenus() : main_(std::make_unique<toolkit::Menu>(kMainMenuTitle)) {
  for (const MenuItemRecord& item : kMenuItems) {
    switch (item.menu) {
      case MenuName::kMainMenu: {
        // In table order the submenus are still empty when their addresses are handed over; later
        // records fill the same objects.
        toolkit::Menu* submenu = nullptr;
        if (item.id == IdOf(MenuItemId::kBenchmarking)) submenu = &benchmarking_;
        if (item.id == IdOf(MenuItemId::kDatabaseOperations)) submenu = &database_ops_;
        main_->Add(item.id, item.hot_key, item.text, item.help, submenu);
        break;
      }
      case MenuName::kBenchmarkingMenu:
        benchmarking_.Add(item.id, item.hot_key, item.text, item.help);
        break;
      case MenuName::kDatabaseOpsMenu:
        database_ops_.Add(item.id, item.hot_key, item.text, item.help);
        break;
    }
  }
}

}  // namespace vx::shell
