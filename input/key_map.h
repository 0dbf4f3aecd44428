#pragma once
// The keyboard's bindings, kept in config/keys.json. Key names are the input
// source's (always lower case: "a", "return", "left ctrl", "page up").
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "input/binding_table.h"

namespace vh2 {

class KeyMap : public BindingTable {
 public:
  static constexpr int BINDINGS_VERSION = 1;
  static constexpr const char* FILE_NAME = "keys.json";

  // The default table, in binding order.
  static const Bindings& default_bindings();

  // The defaults, with no file yet.
  KeyMap();

  std::vector<std::string> keys_for(ActionRef action) const { return names_for(action); }
  // The keys joined by " or ", or "unbound".
  std::string describe(ActionRef action) const;

  // Reads the file (the default path when none is given) over the defaults;
  // writes the defaults when the file is missing and write_default is set.
  KeyMap& load(const std::optional<std::filesystem::path>& path = std::nullopt, bool write_default = true);

  // The keys bound to two or more of the given actions, each with those actions
  // in binding order.
  std::map<std::string, std::vector<std::string>> conflicts(const std::vector<std::string>& among) const;
  std::map<std::string, std::vector<std::string>> conflicts() const;
};

}  // namespace vh2
