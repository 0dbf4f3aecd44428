// vh2tool: the data tool for level authors and the build (packing, checking).
#include <cstdio>
#include <string>

namespace {

int usage(FILE* out) {
  std::fputs(
      "usage: vh2tool COMMAND [ARGS]\n"
      "commands:\n"
      "  help      this text\n",
      out);
  return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(stderr);
  std::string command = argv[1];
  if (command == "help" || command == "--help" || command == "-h") return usage(stdout);
  std::fprintf(stderr, "vh2tool: unknown command '%s'\n", command.c_str());
  return usage(stderr);
}
