/*
 * Turns progress, level entries, achievement records, a death cause or an update message into Menu
 * values ready to be spoken. Nothing is kept between calls: a menu is filled from the arguments
 * and returned by value, so later progress shows only in a menu built afterwards. A row pairs its
 * spoken label with an action word and, where a level is meant, that level's name as the value.
 * The action words are what the rest of the program can tell rows by, so labels may be reworded
 * more freely than actions. Achievement texts pass through collapse_spaces, which keeps line
 * breaks in level data out of the speech.
 */
#include "shell/menus.h"

#include <cctype>

#include "util/host.h"

namespace vh2 {

namespace {

MenuItem row(std::string label, std::string action, std::optional<std::string> value = std::nullopt) {
  MenuItem item;
  item.label = std::move(label);
  item.action = std::move(action);
  item.value = std::move(value);
  return item;
}

MenuItem silent_row(std::string label, std::string action) {
  auto item = row(std::move(label), std::move(action));
  item.sound = std::nullopt;
  return item;
}

// A missing key reads as an empty string, so the callers test for empty alone and treat an absent
// field and a blank one alike.
std::string field(const std::map<std::string, std::string>& record, const std::string& key) {
  auto it = record.find(key);
  return it == record.end() ? std::string() : it->second;
}

}  // namespace

// A blank is only remembered when white space is met and written when the next visible character
// arrives. Leading space is dropped because out is still empty, trailing space because nothing
// follows it: " a \n b " gives "a b".
std::string collapse_spaces(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    // The cast matters for bytes above 127: a negative char passed to isspace is undefined
    // behaviour.
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

Menu main_menu(const std::optional<std::string>& last_unlocked, const std::map<std::string, std::string>& titles,
               const std::string& first_level) {
  Menu menu;
  menu.title = "Vesper Hollow II";
  menu.cancellable = false;
  menu.cancel_note = "This is the main menu. To leave the game, choose Quit.";
  // An empty record counts as no record, so the first row then starts first_level. Both forms of
  // the row share the action "continue" and differ in label and value.
  if (last_unlocked && !last_unlocked->empty()) {
    auto it = titles.find(*last_unlocked);
    // A level without a known title is announced by its file name rather than left out.
    const std::string& title = it == titles.end() ? *last_unlocked : it->second;
    menu.items.push_back(row("Continue, " + title, "continue", *last_unlocked));
  } else {
    menu.items.push_back(row("Start the game", "continue", first_level));
  }
  menu.items.push_back(row("Select Level", "levels"));
  menu.items.push_back(row("Settings", "settings"));
  menu.items.push_back(row("Achievements", "achievements"));
  menu.items.push_back(row("About", "about"));
  menu.items.push_back(row("Check for updates", "updates"));
  menu.items.push_back(row("Quit", "quit"));
  return menu;
}

std::string level_row_label(const LevelEntry& entry, size_t number, const UnlockedQuery& unlocked) {
  const auto n = std::to_string(number);
  if (entry.is_unlocked(unlocked)) return "Play Level " + n + ": " + entry.alt_name;
  return "Level " + n + ": " + entry.alt_name + "; locked";
}

Menu level_menu(const std::vector<LevelEntry>& entries, const UnlockedQuery& unlocked) {
  Menu menu;
  menu.title = "Select Level";
  // Locked levels keep their rows, so a level's spoken number is its place in the list whatever is
  // unlocked. An empty list leaves just the "Main menu" row.
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    auto item = row(level_row_label(entry, i + 1, unlocked), "play", entry.file_name);
    // Asks the same question as the label does, so a row that says "locked" is also the one that
    // is disabled.
    item.enabled = entry.is_unlocked(unlocked);
    item.sound = CLICK;
    menu.items.push_back(std::move(item));
  }
  menu.items.push_back(row("Main menu", "back"));
  return menu;
}

std::string quit_to_system_label() {
  switch (host::platform()) {
    case host::Platform::Windows: return "Quit to Windows";
    case host::Platform::MacOS: return "Quit to macOS";
    default: return "Quit to desktop";
  }
}

Menu pause_menu(const std::string& objective) {
  Menu menu;
  menu.title = "Pause";
  menu.intro = objective;
  // The cancel row is held apart from the items and carries the same action as the first of them,
  // "resume".
  menu.cancel = row("Continue game", "resume");
  menu.cancel.sound = CLICK;
  // The two quitting rows differ by action: "Quit game" gives "main", while the row naming the
  // platform gives "quit".
  menu.items = {row("Continue game", "resume"), row("Restart Level", "restart"), row("Settings", "settings"),
                row("Quit game", "main"), row(quit_to_system_label(), "quit")};
  return menu;
}

std::string achievement_line(const std::map<std::string, std::string>& achievement, const AchievedQuery& achieved) {
  const auto id = field(achievement, "id");
  auto title = field(achievement, "title");
  if (title.empty()) title = id;
  // An empty query counts every achievement as not achieved; calling an empty std::function would
  // throw.
  const bool done = achieved && achieved(id);
  const auto description = field(achievement, done ? "achievedDescription" : "unachievedDescription");
  // With no description the text ends in ". ", and collapse_spaces trims that last blank: "Title,
  // achieved.".
  return collapse_spaces(title + ", " + (done ? "achieved" : "not achieved") + ". " + description);
}

std::string achievement_text(const LevelEntry& entry, const AchievedQuery& achieved) {
  // The identifier decides whether there is an achievement at all. The empty result makes
  // level_complete_menu leave out both the sentence in its intro and the row.
  if (field(entry.achievement, "id").empty()) return "";
  return collapse_spaces("Achievement: " + achievement_line(entry.achievement, achieved));
}

Menu level_complete_menu(const std::optional<std::string>& next_level, const std::string& success_text,
                         const std::string& achievement) {
  Menu menu;
  menu.title = "Level complete";
  // Empty parts are skipped and the blank goes in only before a second part, so the intro has no
  // stray space when one of the two is missing.
  for (const auto* part : {&success_text, &achievement}) {
    if (part->empty()) continue;
    if (!menu.intro.empty()) menu.intro += ' ';
    menu.intro += *part;
  }
  // Without a next level there is no "Continue" row, and the list starts with the achievement or
  // with "Play this again".
  if (next_level) menu.items.push_back(row("Continue", "next", *next_level));
  if (!achievement.empty()) menu.items.push_back(silent_row(achievement, "info"));
  menu.items.push_back(silent_row("Play this again", "replay"));
  menu.items.push_back(row("Select Level", "levels"));
  menu.items.push_back(row("Main Menu", "main"));
  menu.items.push_back(row("Quit", "quit"));
  return menu;
}

std::string death_cause_text(const std::optional<std::string>& cause) {
  // Said after the title so that a player who did not hear what happened (or
  // has heard all of Odile's lines about it) still learns why.
  static const std::map<std::string, std::string, std::less<>> texts = {
      {"well", "You fell into the old well."},
      {"hush", "The Hush settled on you."},
      {"drown", "You stayed under the water too long."},
      {"wheel", "The mill wheel's paddles swept you away."},
      {"boards", "The rotten boards gave way under you."},
      {"listener", "The Listener caught you."},
      {"fall", "You fell through the missing step."},
  };
  // No cause and an unknown cause both give an empty text, which leaves the failed menu's intro
  // empty.
  if (!cause) return "";
  const auto it = texts.find(*cause);
  return it == texts.end() ? "" : it->second;
}

Menu level_failed_menu(const std::optional<std::string>& cause) {
  Menu menu;
  menu.title = "You are still dead";
  menu.intro = death_cause_text(cause);
  menu.items = {row("Play this again", "replay"), row("Select Level", "levels"), row("Main Menu", "main"),
                row("Quit", "quit")};
  return menu;
}

Menu adios_menu() {
  Menu menu;
  menu.title = "The end";
  menu.items = {row("Main Menu", "main"), row("Quit", "quit")};
  return menu;
}

Menu update_offer_menu(const std::string& message) {
  Menu menu;
  menu.title = "Update available";
  menu.intro = message;
  auto not_now = row("Not now", "no");
  not_now.sound = BACK_SOUND;
  menu.items = {row("Update now", "yes"), not_now};
  // Carries the same "no" as the visible row, so declining has one action word.
  menu.cancel = row("Not now", "no");
  return menu;
}

Menu update_ready_menu(const std::string& message) {
  Menu menu;
  menu.title = "Update ready";
  menu.intro = message;
  // Here declining is "later" and accepting is "restart", unlike the "no" and "yes" of the offer,
  // though the labels are the same.
  auto not_now = row("Not now", "later");
  not_now.sound = BACK_SOUND;
  menu.items = {row("Update now", "restart"), not_now};
  menu.cancel = row("Not now", "later");
  return menu;
}

}  // namespace vh2
