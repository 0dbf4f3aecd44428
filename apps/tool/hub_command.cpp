// vh2tool hub FILE: the level list's rows as the level menu speaks them.
#include <cstdio>

#include "apps/tool/tool_command.h"
#include "assets/data_pack.h"
#include "assets/level_list.h"

namespace vh2::tool {

namespace {

int run(const std::vector<std::string>& args) {
  expect_arg_count(args, 1, 1);
  // The game reads an unreadable list as an empty one; a level author wants to
  // know, so a file that gives no rows is an error here.
  auto list = parse_hub_list(datapack::read_bytes(args[0]));
  if (list.empty()) throw std::runtime_error("no levels in " + args[0] + " (not a property list of level dictionaries?)");
  for (const auto& e : list) {
    std::printf("%s\n", e.spoken().c_str());
    std::printf("    file %s", e.file_name.c_str());
    if (!e.title.empty()) std::printf(", title \"%s\"", e.title.c_str());
    if (auto id = e.achievement.find("id"); id != e.achievement.end()) std::printf(", achievement %s", id->second.c_str());
    std::printf("\n");
  }
  return 0;
}

}  // namespace

Command hub_command() {
  return {"hub", "show a level list's rows as the level menu speaks them",
          "usage: vh2tool hub FILE\n"
          "Reads the level list FILE (a property list, XML or binary, such as\n"
          "levels/vesperhollow2_hubList.plist) and prints its rows in menu order, as spoken\n"
          "before any progress (only the levels unlocked by default are playable), each\n"
          "with its file name, title and achievement.\n",
          run};
}

}  // namespace vh2::tool
