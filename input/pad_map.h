#pragma once
// The game controller's bindings, kept in config/controller.json. Button names
// are the standard controller layout's positions ("a" is the bottom face button
// on every pad), plus the two triggers, which the controller reader turns into presses.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/binding_table.h"

namespace vh2 {

// The bindable button names with their spoken labels, in menu order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 17> BUTTONS = {{
    {"a", "A, or cross"},
    {"b", "B, or circle"},
    {"x", "X, or square"},
    {"y", "Y, or triangle"},
    {"back", "Back, or share"},
    {"start", "Start, or options"},
    {"guide", "Guide"},
    {"leftshoulder", "Left shoulder, L1"},
    {"rightshoulder", "Right shoulder, R1"},
    {"lefttrigger", "Left trigger, L2"},
    {"righttrigger", "Right trigger, R2"},
    {"leftstick", "Left stick click, L3"},
    {"rightstick", "Right stick click, R3"},
    {"dpup", "D-pad up"},
    {"dpdown", "D-pad down"},
    {"dpleft", "D-pad left"},
    {"dpright", "D-pad right"},
}};

// The spoken label of a button name (any case), or the name unchanged when it has none.
std::string button_label(std::string_view name);

class PadMap : public BindingTable {
 public:
  static constexpr int PAD_BINDINGS_VERSION = 1;
  static constexpr const char* FILE_NAME = "controller.json";

  static const Bindings& default_bindings();

  PadMap();

  std::vector<std::string> buttons_for(ActionRef action) const { return names_for(action); }
  // The buttons' labels joined by " or ", or "unbound".
  std::string describe(ActionRef action) const;

  PadMap& load(const std::optional<std::filesystem::path>& path = std::nullopt, bool write_default = true);
};

}  // namespace vh2
