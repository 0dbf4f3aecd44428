#pragma once
// The updater's main-thread half: whether this copy may update itself, and
// handing a staged update to the script that puts it in after the game exits.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "update/handoff_script.h"
#include "update/update_setup.h"

namespace vh2::update {

// (allowed, why); why is a sentence for the player.
std::pair<bool, std::string> can_update(const UpdateSetup& setup);

// Copies the installed files about to be replaced or removed into the backup.
fs::path back_up(const UpdateSetup& setup, const fs::path& staging, const std::vector<std::string>& removals);
// The values the hand-off script is filled with.
HandoffValues handoff_values(const UpdateSetup& setup, const fs::path& staging,
                             const std::vector<std::string>& removals);
// Writes the hand-off script into the staging folder and answers its path.
fs::path write_handoff(const UpdateSetup& setup, const fs::path& staging, const std::vector<std::string>& removals);
// Backs up, writes and starts the hand-off, then returns; the caller quits at once.
void apply(const UpdateSetup& setup, const fs::path& staging, const std::vector<std::string>& removals);
// install folder/game executable when it exists, else the running executable.
fs::path restart_target(const UpdateSetup& setup);

// Starts a program with no console and no inherited handles, detached from this
// process, in the given working folder. Throws std::system_error.
void start_detached(const std::vector<fs::path>& argv, const fs::path& working_dir);

}  // namespace vh2::update
