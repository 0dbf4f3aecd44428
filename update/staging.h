#pragma once
// Staged updates in the updates folder: the payload, the ready marker written by
// a finished download, the choice of the update waiting to be put in, and the
// clean-up of everything else.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "update/update_setup.h"

namespace vh2::update {

// Every regular file under the payload, relative, with "/", sorted.
std::vector<std::string> payload_files(const fs::path& payload);

// {"tag", "remove", "files"}, in that order; marks a finished download.
void write_ready_marker(const fs::path& staging, const std::string& release_tag,
                        const std::vector<std::string>& remove, const std::vector<std::string>& files);

struct PendingUpdate {
  std::optional<fs::path> folder;
  std::string tag;
  std::vector<std::string> remove;
};

// The staged update with the newest tag newer than this build whose payload is
// complete and whose removals all lie in the build's own folder; none otherwise.
PendingUpdate pending_update(const UpdateSetup& setup);

// Deletes every folder of the updates folder except the waiting update's.
void clean_up_staging(const UpdateSetup& setup);

}  // namespace vh2::update
