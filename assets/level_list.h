#pragma once
// The level list (the hub list): a property list (XML or binary) naming every
// level the player can choose, with its place in the menu, spoken name, title,
// objective texts, success text and achievement.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "assets/bytes.h"

namespace vh2 {

// The progress store's answer to "is this level unlocked?"; empty without a store.
using UnlockedQuery = std::function<bool(const std::string& file_name)>;

struct LevelEntry {
  std::string file_name;
  std::string alt_name;
  std::string title;
  std::int64_t position = 0;
  bool unlocked_by_default = false;
  std::map<std::string, std::string> texts;        // the keys beginning with "text"
  std::string success_text;
  std::map<std::string, std::string> achievement;  // each value as text
  std::string next_level;
  bool cannot_skip = false;

  bool is_unlocked(const UnlockedQuery& progress = {}) const;
  // The menu row: "Play Level 4: Cellar", or "Level 4: Cellar; locked".
  std::string spoken(const UnlockedQuery& progress = {}) const;
};

inline constexpr const char* HUB_LIST_NAME = "vesperhollow2";

// levels/<list_name>_hubList.plist under the bundle, read through the data pack.
std::filesystem::path hub_list_path(const std::filesystem::path& bundle_dir, const std::string& list_name = HUB_LIST_NAME);
// The entries in menu order; empty when the file is missing, unreadable, not a
// property list, or its top level is not a dictionary.
std::vector<LevelEntry> load_hub_list(const std::filesystem::path& bundle_dir, const std::string& list_name = HUB_LIST_NAME);
// The same, from the bytes of a property list.
std::vector<LevelEntry> parse_hub_list(ByteView bytes);

}  // namespace vh2
