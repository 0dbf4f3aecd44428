#pragma once
// What the keyboard's and the controller's binding tables share: an ordered map
// from action to names (keys or buttons), its player file under config/, and
// the lookups the input source and the menus make on every event.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/action.h"

namespace vh2 {

class BindingTable {
 public:
  using Bindings = std::vector<std::pair<std::string, std::vector<std::string>>>;

  static constexpr std::string_view VERSION_KEY = "_version";

  virtual ~BindingTable() = default;

  // Every action whose list holds the name (compared without regard to case),
  // in binding order. This order is the order in which one key's actions are reported.
  std::vector<std::string> actions_for(std::string_view name) const;
  // Replaces the action's whole list; the names are stored lower-cased. An action
  // the table does not hold yet is added at the end.
  void bind(ActionRef action, const std::vector<std::string>& names);
  // Back to the default table (the path stays).
  void reset();

  // The file under config/ in the writable root; creates the folder.
  std::filesystem::path default_path() const;
  // Writes the bindings and the version member to the given path, else the
  // table's own path, else the default path, and returns where it wrote.
  // Throws std::runtime_error when the file cannot be written.
  std::filesystem::path save(const std::optional<std::filesystem::path>& path = std::nullopt) const;

  const Bindings& bindings() const { return bindings_; }
  const std::optional<std::filesystem::path>& path() const { return path_; }
  int version() const { return version_; }

 protected:
  // `what` names the file to the player: "key bindings".
  BindingTable(Bindings defaults, std::string file_name, std::string what, int version);

  // A copy of the action's list; empty when unbound.
  std::vector<std::string> names_for(ActionRef action) const;
  // The names, each through the label function, joined by " or "; "unbound" when none.
  std::string describe_with(ActionRef action, const std::function<std::string(const std::string&)>& label) const;
  void load_file(const std::optional<std::filesystem::path>& path, bool write_default);

 private:
  Bindings defaults_;
  std::string file_name_;
  std::string what_;
  int version_;
  Bindings bindings_;
  std::optional<std::filesystem::path> path_;
};

// ASCII lower case; key and button names are compared and stored this way.
std::string lower_ascii(std::string_view text);

}  // namespace vh2
