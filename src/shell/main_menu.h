// The menu tree of the interactive program: the main menu with its two submenus, built from
// one constant table of items. Items 2 and 3 open a submenu; every other item is returned by
// its id for the main loop to dispatch.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "toolkit/keys.h"
#include "toolkit/menu.h"
#include "toolkit/toolkit.h"

namespace vx::shell {

// Item ids as the dispatch knows them; 0 means the user left the main menu.
enum class MenuItemId : std::uint8_t {
  kLeave = 0,
  kIntroduction = 1,
  kBenchmarking = 2,
  kDatabaseOperations = 3,
  kSetup = 4,
  kMessageConsole = 5,
  kAbout = 6,
  kRealtimeBenchmarking = 7,
  kCompareSystems = 8,
  kAddThisSystem = 9,
  kBrowseByName = 10,
  kBrowseBySpeed = 11,
  kImportResults = 12,
  kSaveDatabase = 13,
  kExportCsv = 14,
};

constexpr std::uint8_t IdOf(MenuItemId id) { return static_cast<std::uint8_t>(id); }

enum class MenuName : std::uint8_t { kMainMenu, kBenchmarkingMenu, kDatabaseOpsMenu };

struct MenuItemRecord {
  MenuName menu = MenuName::kMainMenu;
  std::uint8_t id = 0;
  toolkit::Key hot_key = 0;  // the upper-case letter
  std::string_view text;     // the hot-key letter between tildes; trailing blanks kept
  std::string_view help;     // shown on the bottom row while the item is highlighted
};

inline constexpr std::string_view kMainMenuTitle = "The Kestrel PC Benchmark";
inline constexpr std::string_view kBenchmarkingMenuTitle = "Benchmarking";
inline constexpr std::string_view kDatabaseOpsMenuTitle = "Database Ops";

inline constexpr std::array<MenuItemRecord, 14> kMenuItems = {{
    {MenuName::kMainMenu, 1, 'I', " ~I~ntroduction        ",
     "A quick explanation of what you can use VELOXTAR for"},
    {MenuName::kMainMenu, 2, 'B', " ~B~enchmarking        ",
     "Benchmark your machine realtime, or compare two systems"},
    {MenuName::kMainMenu, 3, 'D', " ~D~atabase Operations ",
     "Add your system to the database; browse, import, and export the database"},
    {MenuName::kMainMenu, 4, 'S', " ~S~etup               ", "Change program behavior"},
    {MenuName::kMainMenu, 5, 'M', " ~M~essage Console     ",
     "Shows the message console (meant for debugging)"},
    {MenuName::kMainMenu, 6, 'A', " ~A~bout               ", "About this program"},
    {MenuName::kBenchmarkingMenu, 7, 'R', " ~R~ealtime benchmarking ",
     "Continuously benchmarks your system and compares it to the database"},
    {MenuName::kBenchmarkingMenu, 8, 'C', " ~C~ompare Systems       ",
     "Pick any two systems and see how they compare against each other"},
    {MenuName::kDatabaseOpsMenu, 9, 'A', " ~A~dd this system ",
     "Takes a fingerprint of this system and adds it to the database"},
    {MenuName::kDatabaseOpsMenu, 10, 'N', " Browse by ~N~ame ",
     "System browser; can view, edit, and delete systems from the database"},
    {MenuName::kDatabaseOpsMenu, 11, 'P', " Browse by S~p~eed ",
     "System browser; can view, edit, and delete systems from the database"},
    {MenuName::kDatabaseOpsMenu, 12, 'I', " ~I~mport results  ",
     "Import one or more database files (usually OUTPUT.INI from the benchmark stub)"},
    {MenuName::kDatabaseOpsMenu, 13, 'S', " ~S~ave database   ", "Saves the database"},
    {MenuName::kDatabaseOpsMenu, 14, 'E', " ~E~xport to .CSV  ",
     "Creates comma-separated file suitable for use with spreadsheets"},
}};

// The three menus. The submenus are attached to items 2 and 3 of the main menu by reference,
// so the object stays where it was made.
class MainMenus {
 public:
  MainMenus();
  MainMenus(const MainMenus&) = delete;
  MainMenus& operator=(const MainMenus&) = delete;

  // Lets the user choose: the id of the chosen item (7-14 come from the submenus), or 0
  // when the user leaves the main menu.
  std::uint8_t Choose(toolkit::Toolkit& toolkit) { return main_->Run(toolkit); }

  toolkit::Menu& main_menu() { return *main_; }
  toolkit::Menu& benchmarking_menu() { return benchmarking_; }
  toolkit::Menu& database_ops_menu() { return database_ops_; }

 private:
  toolkit::Menu benchmarking_{kBenchmarkingMenuTitle};
  toolkit::Menu database_ops_{kDatabaseOpsMenuTitle};
  std::unique_ptr<toolkit::Menu> main_;
};

}  // namespace vx::shell
