/*
 * Builds the sentences that tell a player which keys and controller buttons stand for the gestures
 * a voice line asks for. A fixed table ties groups of sound names to sentence templates, and
 * expand() fills the templates' braces from the key and pad maps. pc_lines() hands out one text
 * builder per sound instead of finished text, so a sentence follows the bindings and the
 * controller's state at the moment it is asked for. pc_about() fills its one general text straight
 * away.
 */
#include "hints/control_hints.h"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "input/spoken_key_names.h"

namespace vh2 {

namespace {

// Speaks the names through the given function and links them with "or", so two bound keys read as
// "A or B". With nothing bound it gives the fallback phrase, so a sentence never has a gap.
std::string joined(const std::vector<std::string>& names, std::string (*speak)(const std::string&),
                   const std::string& none) {
  if (names.empty()) return none;
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += " or ";
    out += speak(names[i]);
  }
  return out;
}

// A plain function with the exact signature joined() takes as its pointer.
std::string label_of(const std::string& button) { return button_label(button); }

// Fills "{action keys}" and "{action buttons}" in a sentence from the bindings of now.
std::string expand(std::string_view sentence, const KeyMap* keymap, const PadMap* padmap) {
  std::string out;
  size_t at = 0;
  while (at < sentence.size()) {
    auto open = sentence.find('{', at);
    // No further placeholder: the rest of the sentence is added after the loop.
    if (open == std::string_view::npos) break;
    auto close = sentence.find('}', open);
    out.append(sentence.substr(at, open - at));
    auto token = sentence.substr(open + 1, close - open - 1);
    auto blank = token.find(' ');
    auto action = token.substr(0, blank);
    auto kind = token.substr(blank + 1);
    // Any kind other than "keys" is read as buttons, so a misspelt kind in a template speaks the
    // controller's binding.
    if (kind == "keys") {
      // A missing map reads the same as an action with nothing bound to it, so callers may pass
      // null for the side their template does not use.
      out += keymap ? keys(*keymap, action) : "an unbound key";
    } else {
      out += padmap ? buttons(*padmap, action) : "an unbound button";
    }
    at = close + 1;
  }
  out.append(sentence.substr(at));
  return out;
}

// One piece of advice and the voice lines it belongs to. The views point at string literals in the
// table, which last as long as the program; text built at run time must not be put here.
struct Hint {
  // Compared in code only for "turning", in controller_sentence(); renaming that entry would
  // switch its special rule off.
  std::string_view name;
  std::string_view keyboard;
  // Begins in lower case because it is spoken after "On the controller:".
  std::string_view controller;  // used as is unless the turning rule below applies
  // Names must match the bank's spelling exactly, since they become the keys of the table
  // pc_lines() returns.
  std::vector<std::string_view> sounds;
};

// Built on the first call and kept until the program ends. The builders made by pc_lines() hold
// references to its entries, so it must stay static and unchanged.
const std::vector<Hint>& hints() {
  static const std::vector<Hint> table = {
      {"skip_explanation",
       "On this computer: when you hear that sound, press {skip keys} to skip. {pause keys} pauses. Your feet are "
       "{foot_left keys} and {foot_right keys}, and your hands are {hand_left keys} and {hand_right keys}. If your "
       "feet or hands make no sound, they are switched off for now. Turn with {turn_left keys} and {turn_right keys}. "
       "{repeat_line keys} says the last line again, and {stop_speech keys} stops speech.",
       "skip is {skip buttons}, pause is {pause buttons}, your feet are {foot_left buttons} and {foot_right buttons}, "
       "your hands {hand_left buttons} and {hand_right buttons}, and the left stick turns.",
       {"blind_vh2_skip_tuto"}},
      {"turning",
       "On this computer, turn with {turn_left keys} and {turn_right keys}; hold one down to keep turning.",
       "push the left stick left or right, or hold {turn_left buttons} or {turn_right buttons}.",
       {"INTRO_SPEECH_training_0a_SPA_UOS", "INTRO_SPEECH_training_0a_prompt_SPA_UOS",
        "INTRO_SPEECH_training_1a_SPA_UOS", "INTRO_SPEECH_training_1a_prompt_SPA_UOS",
        "INTRO_SPEECH_training_turn_to_face_me_SPA_UOS"}},
      {"walking",
       "On this computer, your feet are {foot_left keys} and {foot_right keys}. Press them one after the other to "
       "walk forward.",
       "{foot_left buttons} and {foot_right buttons}, one after the other.",
       {"INTRO_SPEECH_prompt_no_walk_SPA_UOS"}},
      {"clapping",
       "On this computer, clap by pressing both hands, {hand_left keys} and {hand_right keys}, at the same time.",
       "{hand_left buttons} and {hand_right buttons} together.",
       {"INTRO_SPEECH_training_6_SPA_UOS", "INTRO_SPEECH_prompt_no_clap_SPA_UOS", "1_SPEECH_prompt_no_clap_UOS",
        "4_SPEECH_oncollect_4_UOS", "8_SPEECH_warning_penguin_appear_UOS", "8_SPEECH_prompt_penguin_close_UOS",
        "8_SPEECH_oncollect_1_UOS", "15_SPEECH_warning_penguin_appear_1_UOS"}},
      {"one_hand",
       "On this computer, your left hand is {hand_left keys} and your right hand is {hand_right keys}. Press either "
       "one.",
       "{hand_left buttons} or {hand_right buttons}.",
       {"INTRO_SPEECH_training_10a_UOS", "INTRO_SPEECH_training_prompt_open_door_UOS", "1_SPEECH_precollect_3_UOS",
        "1_SPEECH_open_case", "5a_SPEECH_prompt_drop_needle_UOS", "11_SPEECH_oncollect_turnOver_SPA_UOS",
        "13_submarine_SPEECH_intro_UOS", "13_submarine_SPEECH_precollect_long_UOS",
        "13_submarine_SPEECH_prompt_lift_needle_UOS", "16_SPEECH_prompt_lift_needle_UOS",
        "16_SPEECH_prompt_smash_record_UOS", "16_SPEECH_white_room_destroy_UOS"}},
      {"holding",
       "On this computer, {phone_upright keys} holds the phone upright and {phone_sideways keys} holds it on its "
       "side.",
       "{phone_upright buttons} upright, {phone_sideways buttons} on its side.",
       {"5a_SPEECH_intro1_SPA_UOS", "5a_SPEECH_prompt_hold_it_up_SPA_UOS", "5a_SPEECH_portrait_alert_SPA_UOS"}},
      {"shaking", "On this computer, shake it by pressing {shake keys} again and again.",
       "{shake buttons}, again and again.",
       {"5a_SPEECH_intro2_SPA_UOS", "12_SPEECH_prompt_smash_record_UOS", "12_SPEECH_white_room_destroy_UOS",
        "13_submarine_SPEECH_prompt_smash_record_UOS", "13_submarine_SPEECH_white_room_destroy_UOS",
        "14_SPEECH__shake_extinguisher_UOS", "14_SPEECH__shake_extinguisher_2_UOS",
        "14_SPEECH__prompt_smash_record_UOS", "14_SPEECH__white_room_destroy_UOS", "15_SPEECH_prompt_smash_record_UOS",
        "15_SPEECH_white_room_destroy_UOS", "18b_SPEECH_instruction_shake", "18b_SPEECH_prompt_shake"}},
      {"rifle", "On this computer, your left hand is {hand_left keys}: it fires the rifle.", "{hand_left buttons}.",
       {"6_SPEECH_instructions_shoot_ducks_UOS", "12_SPEECH_duck_warning_1_UOS", "6_SPEECH_hint"}},
      {"hands", "On this computer, your hands are {hand_left keys} and {hand_right keys}.",
       "{hand_left buttons} and {hand_right buttons}.",
       {"7_SPEECH_warning_floor_fall_UOS", "7_SPEECH_warning_floor_fall_short_UOS",
        "7_SPEECH_prompt_pull_yourself_out", "7_SPEECH_hint"}},
      {"left_hand", "On this computer, your left hand is {hand_left keys}.", "{hand_left buttons}.",
       {"9_submarine_SPEECH_instruction_trapped_man_UOS"}},
      {"throwing", "On this computer, your right hand is {hand_right keys}: it throws the glass.",
       "{hand_right buttons}.", {"10_SPEECH_intro_UOS", "10_SPEECH_hint"}},
      {"pistol", "On this computer, your left hand is {hand_left keys}: it fires the water pistol.",
       "{hand_left buttons}.", {"11b_SPEECH_intro_UOS_PRE", "11b_SPEECH_hint_shooting", "18_SPEECH_intro_announcer_UOS"}},
      {"extinguisher_and_sand",
       "On this computer, your left hand is {hand_left keys}: the extinguisher. Your right hand is {hand_right keys}: "
       "it throws the sand.",
       "{hand_left buttons} and {hand_right buttons}.", {"14_SPEECH_intro_UOS"}},
      {"extinguisher", "On this computer, your left hand is {hand_left keys}: it holds the extinguisher.",
       "{hand_left buttons}.",
       {"14_SPEECH__extinguisher_1_UOS", "14_SPEECH__extinguisher_2_UOS", "14_SPEECH__smash_memory_1_UOS",
        "14_SPEECH_banging_instructions_UOS"}},
      {"knife", "On this computer, your right hand is {hand_right keys}: it holds the knife.", "{hand_right buttons}.",
       {"15_SPEECH_intro_once_moving_UOS", "15_SPEECH_hint"}},
      {"jumping",
       "On this computer, jump by pressing both feet, {foot_left keys} and {foot_right keys}, at the same time.",
       "{foot_left buttons} and {foot_right buttons} together.",
       {"15_SPEECH_prompt_under_ice_UOS", "15_SPEECH_prompt_jump_UOS"}},
      {"camera", "On this computer, your right hand is {hand_right keys}: it takes the picture.",
       "{hand_right buttons}.", {"18_SPEECH_prompt_camera_UOS", "18_SPEECH_announcer_pistol_correction_UOS"}},
      {"unplugging",
       "On this computer, press {unplug_headphones keys} to unplug the headphones; keep them on to hear the rest. "
       "There is no silent switch to push.",
       "{unplug_headphones buttons}.", {"18b_SPEECH_intro_UOS", "18b_SPEECH_prompt_unplug"}},
  };
  return table;
}

// Turning works with the stick even when no button is bound to it. If either side lacks a button,
// the sentence names the stick alone, instead of offering "an unbound button" to hold.
std::string controller_sentence(const Hint& hint, const PadMap& padmap) {
  if (hint.name == "turning" &&
      (padmap.buttons_for("turn_left").empty() || padmap.buttons_for("turn_right").empty())) {
    return "push the left stick left or right.";
  }
  // No key map is passed, so a controller template should hold only buttons placeholders; a keys
  // one would read "an unbound key".
  return expand(hint.controller, nullptr, &padmap);
}

}  // namespace

// Gives joined() a function of the right type for keys, as label_of() does for buttons.
std::string key_name(const std::string& key) { return spoken_key_name(key); }

// Lists all the keys bound to the action, in the order the map returns them.
std::string keys(const KeyMap& keymap, ActionRef action) {
  return joined(keymap.keys_for(action), &key_name, "an unbound key");
}

std::string buttons(const PadMap& padmap, ActionRef action) {
  return joined(padmap.buttons_for(action), &label_of, "an unbound button");
}

// Each entry holds a function and not a string. It keeps a reference to the key map and the pad
// map's pointer, so both must outlive the returned table, while pad_connected is copied into it. A
// change of binding is therefore heard the next time a hint is built, without making the table
// again.
HintTable pc_lines(const KeyMap& keymap, const PadMap* padmap, PadConnected pad_connected) {
  HintTable table;
  for (const auto& hint : hints()) {
    // The hint is captured by reference, which is sound only because it names an entry of the
    // static table and not a copy local to the loop.
    auto build = [&keymap, padmap, pad_connected, &hint]() {
      auto text = expand(hint.keyboard, &keymap, padmap);
      // Asked each time the text is built, so a controller plugged in later gets its sentence.
      // Without a pad map, or without a function to ask, the keyboard part stands alone.
      if (padmap && pad_connected && pad_connected()) {
        text += " On the controller: " + controller_sentence(hint, *padmap);
      }
      return text;
    };
    // All sounds of a hint share its wording, each with its own copy of the builder.
    for (auto sound : hint.sounds) table.emplace(std::string(sound), build);
  }
  return table;
}

// Returns finished text with the keys of this moment, so it must be called again after a binding
// changes. It passes no pad map, which fits as long as the sentence names keys only.
std::string pc_about(const KeyMap& keymap) {
  return expand(
      "On this computer: walk by pressing your feet, {foot_left keys} and {foot_right keys}, one after the other. Use "
      "your hands with {hand_left keys} and {hand_right keys}; both together clap, and both feet together jump. Turn "
      "with {turn_left keys} and {turn_right keys}. There are no Gyro, Swipe or Tilt modes: the keys do the turning. "
      "{repeat_line keys} says the last line again and {replay_narration keys} plays the last voice again; "
      "{review_back keys} and {review_forward keys} step back and forward through what was said, and "
      "{stop_speech keys} stops speech. In a menu, a letter moves to the next row that starts with it. Every key can "
      "be changed in Settings, where Captions shows the words of the voices on a braille display.",
      &keymap, nullptr);
}

}  // namespace vh2
