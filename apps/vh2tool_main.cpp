// vh2tool: the data tool for level authors and the build (packing, checking).
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "apps/tool/tool_command.h"

namespace {

using vh2::tool::Command;

// Help that was asked for goes to stdout and exits 0; the same text on stderr stands for a wrong
// call and exits 2.
int usage(FILE* out) {
  std::string text =
      "usage: vh2tool COMMAND [ARGS]\n"
      "       vh2tool COMMAND --help\n"
      "commands:\n";
  for (const auto& c : vh2::tool::commands()) {
    std::string name = c.name;
    // At least two blanks follow a name: "preview" (7) is padded to 10, "tiled-project" (13) to
    // 15.
    name.resize(std::max<std::size_t>(name.size() + 2, 10), ' ');
    text += "  " + name + c.summary + "\n";
  }
  std::fputs(text.c_str(), out);
  return out == stdout ? 0 : 2;
}

bool wants_help(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

int run_command(const Command& command, const std::vector<std::string>& args) {
  // A help flag anywhere among the arguments wins before the command runs, so wrong arguments
  // beside it are not reported.
  if (wants_help(args)) {
    std::fputs(command.usage.c_str(), stdout);
    return 0;
  }
  // UsageError is itself a std::exception, so its handler has to come first, or wrong arguments
  // would exit 1 without the usage text.
  try {
    return command.run(args);
  } catch (const vh2::tool::UsageError& e) {
    std::fprintf(stderr, "vh2tool %s: %s\n", command.name.c_str(), e.what());
    std::fputs(command.usage.c_str(), stderr);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vh2tool %s: %s\n", command.name.c_str(), e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(stderr);
  std::string name = argv[1];
  if (name == "help" || name == "--help" || name == "-h") return usage(stdout);
  const Command* command = vh2::tool::find_command(name);
  if (!command) {
    std::fprintf(stderr, "vh2tool: unknown command '%s'\n", name.c_str());
    return usage(stderr);
  }
  return run_command(*command, std::vector<std::string>(argv + 2, argv + argc));
}
