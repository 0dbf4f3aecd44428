#pragma once
// A spoken list and its rows. Nothing is drawn: a menu is its title, an optional
// text, and rows that are spoken one at a time as the player moves through them.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vh2 {

// The interface sound a row plays when chosen: AUTO picks by the row's action.
inline const std::string AUTO = "auto";
inline const std::string CLICK = "click_button";
inline const std::string BACK_SOUND = "back_button";

struct MenuItem {
  MenuItem() = default;
  MenuItem(std::string label_, std::string action_, std::optional<std::string> value_ = std::nullopt)
      : label(std::move(label_)), action(std::move(action_)), value(std::move(value_)) {}

  std::string label;
  std::string action;
  std::optional<std::string> value;
  bool enabled = true;
  // Makes the row a setting row: given -1 or +1, changes the setting and
  // returns the row's new label.
  std::function<std::string(double)> adjust;
  // AUTO, a sound name, or none.
  std::optional<std::string> sound = AUTO;

  // The sound to play when chosen, or none.
  std::optional<std::string> ui_sound() const;
};

// The actions that leave a menu backwards; AUTO gives them the back sound.
bool is_back_action(const std::string& action);

// What a menu, or the runner, answers: an action and its value.
struct MenuResult {
  std::string action;
  std::optional<std::string> value;
  bool operator==(const MenuResult&) const = default;
};

// What choosing a row gives: "blocked" and "toggled" carry the row.
struct Choice {
  std::string action;
  std::optional<std::string> value;
  MenuItem* row = nullptr;
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
  std::string intro;
  int index = 0;
  bool cancellable = true;
  MenuItem cancel{"Back", "back"};
  // Said when cancel is pressed in a menu that cannot be left that way, so
  // that the key is never met with silence.
  std::string cancel_note;

  MenuItem* current();
  // Moves the cursor, wrapping at both ends; the new row's label ("" for no rows).
  std::string move(int delta);
  // The current row's label; "{title}. Empty." without rows.
  std::string speak_current() const;
  // Title, intro and current row, each without trailing full stops, joined by ". " and ended with ".".
  std::string announce() const;
  // Moves to the next row after the cursor whose label starts with the letter
  // (any case), wrapping; the cursor stays when no row does. True when it moved
  // or stayed on the only such row.
  bool jump_to(char letter);
  std::optional<Choice> choose();
  // A setting row's new label; none for any other row.
  std::optional<std::string> adjust_current(double delta);

 private:
  int wrapped() const;
};

}  // namespace vh2
