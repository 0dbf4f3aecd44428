// vh2tool pack DIR OUT.pak: packs a data bundle folder into an encrypted data pack.
#include <cstdio>

#include "apps/tool/tool_command.h"
#include "assets/pack_writer.h"

namespace vh2::tool {

namespace {

int run(const std::vector<std::string>& args) {
  expect_arg_count(args, 2, 2);
  auto count = write_pack(args[0], args[1]);
  std::printf("packed %zu file%s into %s\n", count, count == 1 ? "" : "s", args[1].c_str());
  return 0;
}

}  // namespace

Command pack_command() {
  return {"pack", "pack a data bundle folder into an encrypted data pack",
          "usage: vh2tool pack DIR OUT.pak\n"
          "Packs every file under DIR (paths relative to DIR) into the data pack OUT.pak.\n"
          "The game mounts such a pack at its data root (gamedata beside the executable).\n",
          run};
}

}  // namespace vh2::tool
