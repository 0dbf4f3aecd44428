/*
 * Cuts one statement into a Trigger by splitting it at ":", then ";", then "=". The pieces are
 * views into the caller's text and become strings only when they are stored in the Trigger.
 */
#include "core/trigger.h"

#include <vector>

namespace vh2 {

namespace {

// Keeps empty pieces, so the result has at least one element even for empty text, and front() in
// the parser is valid.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// The option field a key fills, or nullptr for a message parameter.
std::optional<std::string>* option_field(Trigger& trigger, std::string_view key) {
  if (key == "count") return &trigger.count;
  if (key == "afterCount") return &trigger.after_count;
  if (key == "afterDelay") return &trigger.after_delay;
  if (key == "minDelay") return &trigger.min_delay;
  if (key == "maxDelay") return &trigger.max_delay;
  return nullptr;
}

}  // namespace

std::optional<Trigger> parse_trigger_statement(std::string_view trigger_type, std::string_view statement) {
  Trigger trigger;
  trigger.trigger_type = trigger_type;
  trigger.key = trigger_type;
  trigger.raw = statement;
  const auto pieces = split(statement, ':');
  trigger.notification_name = pieces.front();
  if (pieces.size() != 2) return trigger;
  for (std::string_view pair : split(pieces[1], ';')) {
    const auto parts = split(pair, '=');
    // "a=b=c" gives three pieces and refuses the whole statement, while "a=" gives two and is
    // accepted with an empty value.
    if (parts.size() != 2) return std::nullopt;
    if (auto* field = option_field(trigger, parts[0])) {
      *field = std::string(parts[1]);
    } else {
      trigger.parameters[std::string(parts[0])] = std::string(parts[1]);
    }
  }
  return trigger;
}

}  // namespace vh2
