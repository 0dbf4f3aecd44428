#pragma once
// One command of vh2tool. Each command lives in a file of its own and is listed
// once in commands.cpp; the entry (vh2tool_main.cpp) handles help, argument
// errors and failures the same way for all of them.
#include <stdexcept>
#include <string>
#include <vector>

namespace vh2::tool {

struct Command {
  std::string name;
  std::string summary;  // one line for the tool's own help
  std::string usage;    // the command's --help text, starting with its usage line
  // Runs with the arguments after the command's name; returns the exit code.
  // Throw UsageError for wrong arguments, anything else for a failure.
  int (*run)(const std::vector<std::string>& args);
};

// Wrong arguments: the tool prints the message and the command's usage, exit 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const std::vector<Command>& commands();
const Command* find_command(const std::string& name);

// Fails with a UsageError unless there are between `min` and `max` arguments.
void expect_arg_count(const std::vector<std::string>& args, std::size_t min, std::size_t max);
// Writes raw bytes to the standard output; false when that fails (a closed pipe).
bool write_stdout(const void* data, std::size_t size);

}  // namespace vh2::tool
