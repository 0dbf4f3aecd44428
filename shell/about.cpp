/*
 * Builds the about screen as a menu and runs it. The credits texts are split into paragraphs, and
 * each paragraph with any text becomes one row, between the version row and the keyboard note.
 * Those rows carry the info action, which the menu runner answers by saying the label again, so
 * choosing one does not close the screen.
 */
#include "shell/about.h"

#include <exception>

#include "assets/nib_archive.h"
#include "hints/control_hints.h"
#include "input/input_source.h"
#include "shell/menu_runner.h"
#include "shell/menus.h"

namespace vh2 {

namespace {

std::string trim(const std::string& text) {
  const char* blanks = " \t\n\v\f\r";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

MenuItem info_row(std::string label, std::string action = "info") {
  MenuItem item;
  item.label = std::move(label);
  item.action = std::move(action);
  item.sound = std::nullopt;
  return item;
}

}  // namespace

std::vector<std::string> about_rows(const std::string& text) {
  std::string plain;
  // Carriage returns go first, so that a paragraph gap written as "\r\n\r\n" is found as "\n\n"
  // below.
  for (char c : text) {
    if (c != '\r') plain += c;
  }
  std::vector<std::string> rows;
  size_t at = 0;
  while (at <= plain.size()) {
    auto end = plain.find("\n\n", at);
    if (end == std::string::npos) end = plain.size();
    std::vector<std::string> lines;
    size_t line_at = at;
    while (line_at < end) {
      auto line_end = std::min(plain.find('\n', line_at), end);
      auto line = trim(plain.substr(line_at, line_end - line_at));
      if (!line.empty()) lines.push_back(line);
      line_at = line_end + 1;
    }
    if (lines.size() == 1) {
      rows.push_back(lines.front());
    } else if (lines.size() > 1) {
      // The lines "Voices:", "Ann" and "Bob" give "Voices: Ann, Bob". The role's own colons are
      // cut so that the one added here is not doubled.
      auto role = lines.front();
      while (!role.empty() && role.back() == ':') role.pop_back();
      std::string row = role + ": ";
      for (size_t i = 1; i < lines.size(); ++i) row += (i > 1 ? ", " : "") + lines[i];
      rows.push_back(row);
    }
    // Steps over both line breaks. After the last paragraph this lands past the end and stops the
    // loop; a third break in a row only leaves a blank line, which is dropped above.
    at = end + 2;
  }
  return rows;
}

std::vector<std::string> credit_texts(const std::filesystem::path& bundle) {
  try {
    auto texts = nib::text_views(bundle / CREDITS_ARCHIVE);
    return {texts.rbegin(), texts.rend()};
  } catch (const std::exception&) {
    // A missing or damaged archive gives an about screen without credits.
    return {};
  }
}

Menu about_menu(const std::vector<std::string>& texts, const std::optional<std::string>& note,
                const std::optional<std::string>& version) {
  Menu menu;
  menu.title = "About";
  if (version) menu.items.push_back(info_row("Version " + *version));
  for (const auto& text : texts) {
    for (auto& row : about_rows(text)) menu.items.push_back(info_row(std::move(row)));
  }
  if (note && !note->empty()) menu.items.push_back(info_row(collapse_spaces(*note)));
  // Unlike the info rows this one keeps the AUTO sound, so it plays the back sound.
  MenuItem back;
  back.label = "Main Menu";
  back.action = "back";
  menu.items.push_back(back);
  return menu;
}

void about(MenuHost& host, const std::filesystem::path& bundle, const std::string& version) {
  auto menu = about_menu(credit_texts(bundle), pc_about(host.input().keymap()), version);
  run_menu(host, menu);
}

}  // namespace vh2
