#pragma once
// The narration was recorded for a phone ("press the hands at the top of the
// screen"). After such a line has played to its end the screen reader says how
// to do the same here, naming the keys bound at that moment and, when a pad is
// connected at that moment, its buttons. The texts are built when spoken, so a
// rebinding or a pad plugged in later is always named as it is.
#include <functional>
#include <map>
#include <string>

#include "input/action.h"
#include "input/key_map.h"
#include "input/pad_map.h"

namespace vh2 {

// A narration sound's name to the builder of its hint's text.
using HintTable = std::map<std::string, std::function<std::string()>>;

// Asked each time a hint is spoken.
using PadConnected = std::function<bool()>;

// A key name as a player knows it (the one table of input/spoken_key_names.h):
// "return" as "Enter", "a" as "A key".
std::string key_name(const std::string& key);
// The action's keys, each spoken with key_name, joined by " or "; "an unbound key" when none.
std::string keys(const KeyMap& keymap, ActionRef action);
// The action's buttons by their spoken labels, joined by " or "; "an unbound button" when none.
std::string buttons(const PadMap& padmap, ActionRef action);

// The table from narration sound names (compared exactly) to hints. The binding
// tables are held by reference and must outlive it; without a pad map no hint
// has a controller part.
HintTable pc_lines(const KeyMap& keymap, const PadMap* padmap, PadConnected pad_connected);

// The about screen's note on the keyboard controls.
std::string pc_about(const KeyMap& keymap);

}  // namespace vh2
