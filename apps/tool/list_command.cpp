// vh2tool list PAK: the files of a data pack.
#include <cstdio>

#include "apps/tool/tool_command.h"
#include "assets/data_pack.h"
#include "assets/pack.h"

namespace vh2::tool {

namespace {

int run(const std::vector<std::string>& args) {
  expect_arg_count(args, 1, 1);
  Pack pack(datapack::read_bytes(args[0]));
  // Only the entries' names and sizes are used; no file's contents are read out of the pack. Sizes
  // are right-aligned in 12 columns, so 1234 follows eight spaces and the names line up.
  for (const auto& e : pack.entries()) std::printf("%12llu  %s\n", static_cast<unsigned long long>(e.size), e.name.c_str());
  return 0;
}

}  // namespace

Command list_command() {
  return {"list", "list the files of a data pack",
          "usage: vh2tool list PAK\n"
          "Prints each file of the data pack PAK with its size in bytes, in table order.\n",
          run};
}

}  // namespace vh2::tool
