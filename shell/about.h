#pragma once
// The about screen: the version, the credits from the game data's credits
// archive, and the note on the keyboard controls.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/menu.h"
#include "shell/menu_host.h"

namespace vh2 {

inline constexpr const char* CREDITS_ARCHIVE = "CreditsViewController.nib";

// One credits text as rows: a paragraph of one line is one row; a paragraph of
// several (a role, then its names) is "{role}: {name}, {name}".
std::vector<std::string> about_rows(const std::string& text);

// The credits texts in the order they are spoken (the archive's reversed);
// none when the archive is missing or cannot be read.
std::vector<std::string> credit_texts(const std::filesystem::path& bundle);

Menu about_menu(const std::vector<std::string>& texts, const std::optional<std::string>& note,
                const std::optional<std::string>& version);

// Runs the about screen once.
void about(MenuHost& host, const std::filesystem::path& bundle, const std::string& version);

}  // namespace vh2
