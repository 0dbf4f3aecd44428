/*
 * Supplies the controller's default bindings to the shared binding table and turns button names
 * into labels for descriptions. Bindings hold the names; labels are looked up only when an action
 * is described.
 */
#include "input/pad_map.h"

namespace vh2 {

// Only the argument is lowered, so an entry in BUTTONS must be lower case to match. A name without
// an entry comes back as given, with its case kept.
std::string button_label(std::string_view name) {
  auto lowered = lower_ascii(name);
  for (const auto& [button, label] : BUTTONS) {
    if (button == lowered) return std::string(label);
  }
  return std::string(name);
}

// An action with an empty list still has its row in the table, just with no button. Turning also
// has the stick, read through turn_rate().
const BindingTable::Bindings& PadMap::default_bindings() {
  static const Bindings table = {
      {"foot_left", {"lefttrigger"}},
      {"foot_right", {"righttrigger"}},
      {"hand_left", {"leftshoulder"}},
      {"hand_right", {"rightshoulder"}},
      {"shake", {"y"}},
      {"unplug_headphones", {"x"}},
      {"phone_upright", {"dpup"}},
      {"phone_sideways", {"dpdown"}},
      {"volume_down", {"dpleft"}},
      {"volume_up", {"dpright"}},
      {"confirm", {"a"}},
      {"skip", {"a"}},
      {"cancel", {"b", "back"}},
      {"pause", {"start"}},
      {"menu_up", {"dpup"}},
      {"menu_down", {"dpdown"}},
      {"menu_left", {"dpleft"}},
      {"menu_right", {"dpright"}},
      {"turn_left", {}},
      {"turn_right", {}},
      // The stick clicks are the only buttons left free.
      {"stop_speech", {"rightstick"}},
      {"repeat_line", {"leftstick"}},
      {"replay_narration", {}},
      {"review_back", {}},
      {"review_forward", {}},
  };
  return table;
}

PadMap::PadMap() : BindingTable(default_bindings(), FILE_NAME, "controller bindings", PAD_BINDINGS_VERSION) {}

std::string PadMap::describe(ActionRef action) const {
  return describe_with(action, [](const std::string& button) { return button_label(button); });
}

PadMap& PadMap::load(const std::optional<std::filesystem::path>& path, bool write_default) {
  load_file(path, write_default);
  return *this;
}

}  // namespace vh2
