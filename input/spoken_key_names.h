#pragma once
// Key names as a player knows them. Bindings store SDL's lower-case names
// ("a", "return", "left ctrl", "="), which a screen reader reads badly: "a" is
// read as the article, "=" is skipped. Menus, the rebinding sentences and the
// spoken control hints all name keys through this one table.
#include <string>
#include <string_view>

namespace vh2 {

// "a" as "A key", "return" as "Enter", "left" as "Left arrow", "keypad enter"
// as "Keypad Enter", "=" as "Equals"; other names with each word capitalised.
std::string spoken_key_name(std::string_view key);

}  // namespace vh2
