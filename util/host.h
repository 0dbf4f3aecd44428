#pragma once
// Platform decisions, made once, so the rest of the program never asks which
// operating system it runs on.
#include <filesystem>
#include <string>
#include <vector>

namespace vh2::host {

enum class Platform { Windows, MacOS, Linux, Other };

Platform platform();
// The platform's display name ("Windows", "macOS", "Linux", or the kernel's name).
std::string platform_name();
// Windows and Linux are ported; anything else gets a warning on the error output at start.
bool is_ported();
// Writes the "has not been ported" warning when the platform is not ported.
void warn_if_unported();

// Speech outputs to try, best first.
std::vector<std::string> speech_backend_order();

// True where a console window opened for the program closes the moment it
// ends (Windows), so that a last message must be held until read; a terminal
// elsewhere stays open.
bool console_closes_at_exit();

// The running executable, links resolved; empty when it cannot be found out.
std::filesystem::path executable_path();

// True for a 64-bit process (picks the screen reader client's file name).
constexpr bool is_64bit() { return sizeof(void*) == 8; }

}  // namespace vh2::host
