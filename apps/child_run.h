#pragma once
// Runs this program again as a child process and waits for it: the headless
// start hands its work to a self-test in a process of its own, because OpenAL
// Soft reads its configuration once per process and the first process already
// tried the machine's own output.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vh2 {

// Changes to the child's environment: a value sets the variable, none removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Starts the program with the arguments (the child shares this process's
// console) and answers its exit code; a child that cannot be started, or that
// ends by a signal, answers 1 after a sentence on the error output.
int run_child(const std::filesystem::path& program, const std::vector<std::string>& args, const EnvChanges& env);

}  // namespace vh2
