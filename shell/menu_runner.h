#pragma once
// Speaks a menu and walks the player through it, one frame of the program at a time.
#include <functional>
#include <optional>

#include "shell/menu.h"
#include "shell/menu_host.h"

namespace vh2 {

// Asked once a frame before the input; an answer ends the menu with it (how the
// main menu hears that an update was found).
using MenuPoll = std::function<std::optional<MenuResult>()>;

// Runs the menu until a row is chosen, it is cancelled, the poll answers, or the
// program is asked to quit (then ("quit", none)).
MenuResult run_menu(MenuHost& host, Menu& menu, const MenuPoll& poll = {});

}  // namespace vh2
