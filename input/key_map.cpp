/*
 * Supplies the keyboard's default bindings to the shared binding table and finds keys that several
 * actions share. The constructor starts from the defaults, load() reads a file over them, and the
 * conflict search looks at the bindings as they stand at the call. Sharing a key is not an error
 * in itself: the defaults put "return" on both confirm and skip.
 */
#include "input/key_map.h"

#include <algorithm>

namespace vh2 {

// Key names here must be spelled as key_name() returns them, because input events are looked up by
// that result.
const BindingTable::Bindings& KeyMap::default_bindings() {
  static const Bindings table = {
      {"foot_left", {"a"}},
      {"foot_right", {"d"}},
      {"hand_left", {"q"}},
      {"hand_right", {"e"}},
      {"turn_left", {"left"}},
      {"turn_right", {"right"}},
      {"phone_upright", {"up"}},
      {"phone_sideways", {"down"}},
      {"shake", {"left ctrl", "right ctrl"}},
      {"unplug_headphones", {"u"}},
      {"confirm", {"return", "keypad enter"}},
      {"skip", {"return", "keypad enter"}},
      {"pause", {"escape"}},
      {"cancel", {"escape", "backspace"}},
      {"menu_up", {"up"}},
      {"menu_down", {"down"}},
      {"menu_left", {"left"}},
      {"menu_right", {"right"}},
      {"volume_up", {"page up", "="}},
      {"volume_down", {"page down", "-"}},
      // Beside the feet and hands, on keys no other default uses: Shift stops
      // speech as screen readers' Control does (Control is the shake here).
      {"stop_speech", {"left shift", "right shift"}},
      {"repeat_line", {"r"}},
      {"replay_narration", {"f"}},
      {"review_back", {"z"}},
      {"review_forward", {"x"}},
  };
  return table;
}

KeyMap::KeyMap() : BindingTable(default_bindings(), FILE_NAME, "key bindings", BINDINGS_VERSION) {}

std::string KeyMap::describe(ActionRef action) const {
  return describe_with(action, [](const std::string& key) { return key; });
}

KeyMap& KeyMap::load(const std::optional<std::filesystem::path>& path, bool write_default) {
  load_file(path, write_default);
  return *this;
}

std::map<std::string, std::vector<std::string>> KeyMap::conflicts(const std::vector<std::string>& among) const {
  std::map<std::string, std::vector<std::string>> by_key;
  for (const auto& [action, keys] : bindings()) {
    if (std::find(among.begin(), among.end(), action) == among.end()) continue;
    for (const auto& key : keys) {
      // Keys are folded to lower case, so "A" and "a" count as one key. An action's keys are
      // handled in one run, so comparing with the last entry is enough to list an action once even
      // if it names the same key twice.
      auto& actions = by_key[lower_ascii(key)];
      if (actions.empty() || actions.back() != action) actions.push_back(action);
    }
  }
  std::map<std::string, std::vector<std::string>> out;
  for (auto& [key, actions] : by_key) {
    if (actions.size() >= 2) out.emplace(key, std::move(actions));
  }
  return out;
}

// A key shared with an action outside GAMEPLAY_ACTIONS is not reported here.
std::map<std::string, std::vector<std::string>> KeyMap::conflicts() const {
  return conflicts(std::vector<std::string>(GAMEPLAY_ACTIONS.begin(), GAMEPLAY_ACTIONS.end()));
}

}  // namespace vh2
