// vh2tool cat PAK PATH: one file of a data pack, decrypted, to the standard output.
#include "apps/tool/tool_command.h"
#include "assets/data_pack.h"
#include "assets/pack.h"

namespace vh2::tool {

namespace {

int run(const std::vector<std::string>& args) {
  expect_arg_count(args, 2, 2);
  Pack pack(datapack::read_bytes(args[0]));
  const Pack::Entry* e = pack.find(args[1]);
  if (!e) throw std::runtime_error("no file '" + args[1] + "' in " + args[0]);
  // The game reads what there is of a file cut short; the tool says so instead.
  if (!pack.whole(*e)) throw std::runtime_error("'" + e->name + "' is cut short in " + args[0]);
  auto bytes = pack.read(*e);
  if (!write_stdout(bytes.data(), bytes.size())) throw std::runtime_error("cannot write to the standard output");
  return 0;
}

}  // namespace

Command cat_command() {
  return {"cat", "write one file of a data pack to the standard output",
          "usage: vh2tool cat PAK PATH\n"
          "Writes the decrypted bytes of PATH (letter case ignored) from the data pack PAK.\n"
          "A file that the pack holds only part of (a pack cut short) fails with exit code 1.\n",
          run};
}

}  // namespace vh2::tool
