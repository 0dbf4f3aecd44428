/*
 * Turns a stored key name into the words spoken for it. The name is lower-cased, looked up in a
 * fixed table, then tested as a lone letter or digit, and otherwise capitalised word by word. The
 * first rule that fits decides, so a table row overrides the general rules.
 */
#include "input/spoken_key_names.h"

#include <array>
#include <cctype>
#include <utility>

#include "input/binding_table.h"

namespace vh2 {

namespace {

// The left side must be in lower case: the lookup compares it exactly with a lower-cased name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 42> SPOKEN = {{
    {"return", "Enter"},
    {"keypad enter", "Keypad Enter"},
    {"escape", "Escape"},
    {"backspace", "Backspace"},
    {"space", "Space"},
    {"tab", "Tab"},
    {"left", "Left arrow"},
    {"right", "Right arrow"},
    {"up", "Up arrow"},
    {"down", "Down arrow"},
    {"left ctrl", "Left Control"},
    {"right ctrl", "Right Control"},
    {"left shift", "Left Shift"},
    {"right shift", "Right Shift"},
    {"left alt", "Left Alt"},
    {"right alt", "Right Alt"},
    {"left gui", "Left Windows key"},
    {"right gui", "Right Windows key"},
    {"page up", "Page Up"},
    {"page down", "Page Down"},
    {"capslock", "Caps Lock"},
    {"numlock", "Num Lock"},
    {"scrolllock", "Scroll Lock"},
    {"printscreen", "Print Screen"},
    {"=", "Equals"},
    {"-", "Minus"},
    {"+", "Plus"},
    {",", "Comma"},
    {".", "Period"},
    {"/", "Slash"},
    {"\\", "Backslash"},
    {";", "Semicolon"},
    {"'", "Apostrophe"},
    {"`", "Grave accent"},
    {"[", "Left bracket"},
    {"]", "Right bracket"},
    {"#", "Hash"},
    {"*", "Asterisk"},
    {"keypad +", "Keypad Plus"},
    {"keypad -", "Keypad Minus"},
    {"keypad *", "Keypad Asterisk"},
    {"keypad /", "Keypad Slash"},
}};

// "page up" as "Page Up", "f5" as "F5", "keypad 4" as "Keypad 4".
std::string capitalised_words(const std::string& name) {
  std::string out = name;
  bool start = true;
  for (char& c : out) {
    // The cast to unsigned char matters for non-ASCII bytes, since toupper is undefined for other
    // negative values.
    if (start) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only a space begins a new word; a digit passes through toupper unchanged.
    start = c == ' ';
  }
  return out;
}

}  // namespace

std::string spoken_key_name(std::string_view key) {
  const auto lower = lower_ascii(key);
  for (const auto& [name, spoken] : SPOKEN) {
    if (lower == name) return std::string(spoken);
  }
  // A letter or a digit alone is named as a key, so that "a" is not read as a word.
  if (lower.size() == 1 && std::isalnum(static_cast<unsigned char>(lower[0]))) {
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(lower[0])))) + " key";
  }
  // Symbols without a row come back unchanged, and an empty name stays empty.
  return capitalised_words(lower);
}

}  // namespace vh2
