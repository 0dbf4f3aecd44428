#pragma once
// The program's main: reads the command line and environment, builds the
// application and runs the outer flow. Returns the exit code.
#include <string>
#include <vector>

#include "util/reporter.h"

namespace vh2 {

int game_main(Reporter& reporter, const std::vector<std::string>& args);

// The process entry of build/play: the crash guard around game_main.
int play_entry(int argc, char** argv);

}  // namespace vh2
