/*
 * Looks commands up by exact name, checks argument counts by throwing, and writes raw bytes to the
 * standard output.
 */
#include <cstdio>

#include "apps/tool/tool_command.h"

namespace vh2::tool {

const Command* find_command(const std::string& name) {
  for (const auto& c : commands()) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

void expect_arg_count(const std::vector<std::string>& args, std::size_t min, std::size_t max) {
  if (args.size() < min) throw UsageError("missing argument");
  if (args.size() > max) throw UsageError("too many arguments");
}

bool write_stdout(const void* data, std::size_t size) {
  if (size != 0 && std::fwrite(data, 1, size, stdout) != size) return false;
  // Buffered bytes may fail only when flushed, so the flush's result counts too.
  return std::fflush(stdout) == 0;
}

}  // namespace vh2::tool
