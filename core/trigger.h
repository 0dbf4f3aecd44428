#pragma once
// One trigger statement of a level object, and its grammar.
//
// A property such as `OnActivate` or `OnActivate_2` holds statements separated
// by "|". A statement is a message name, optionally followed by ":" and
// key=value pairs separated by ";":
//
//     ActivateAgentWithName:name=door;count=1;afterDelay=0.5
//
// Five keys are options of the statement itself (count, afterCount, afterDelay,
// minDelay, maxDelay); every other key is a parameter of the message. Nothing is
// trimmed and keys are case-sensitive: level data is taken exactly as written.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vh2 {

struct Trigger {
  std::string trigger_type;       // the event it answers, e.g. "OnActivate"
  std::string notification_name;  // the message as written, before message_name()
  std::map<std::string, std::string> parameters;
  std::optional<std::string> count;        // at most this many firings
  std::optional<std::string> after_count;  // held back for this many firings
  std::optional<std::string> after_delay;  // seconds of its owner's clock
  std::optional<std::string> min_delay;    // with max_delay: a random delay
  std::optional<std::string> max_delay;
  std::string raw;  // the statement as written
  std::string key;  // the property it came from, e.g. "OnActivate_2"

  // An independent copy (the parameters copied too).
  Trigger clone() const { return *this; }

  friend bool operator==(const Trigger&, const Trigger&) = default;
};

// The statement as a trigger of the given type, or nothing when a key=value pair
// does not split into exactly one key and one value (an empty pair too, so a
// trailing ";" or an empty parameter part after ":" refuses the statement).
// With no ":" the statement is a bare message; with more than one ":" only the
// name before the first counts. The trigger's key is its type.
std::optional<Trigger> parse_trigger_statement(std::string_view trigger_type, std::string_view statement);

}  // namespace vh2
