/*
 * Picks out the properties of a level object that hold trigger statements and parses them. The
 * name list of the object type decides both which keys count and how the result is ordered. JSON
 * input is first flattened to text pairs, so both forms of parse_triggers share one loop, and a
 * type with no list yields nothing.
 */
#include "core/trigger_keys.h"

#include "core/conversions.h"

namespace vh2 {

namespace {

// The "_" test keeps apart names that begin alike: OnShoot_2 matches OnShoot, but OnShootMissed
// does not, because "M" follows the prefix.
bool key_matches(std::string_view key, std::string_view name) {
  return key.starts_with(name) && (key.size() == name.size() || key[name.size()] == '_');
}

PropertyTexts property_texts(const nlohmann::ordered_json& properties) {
  PropertyTexts texts;
  if (!properties.is_object()) return texts;
  for (auto it = properties.begin(); it != properties.end(); ++it) texts.emplace_back(it.key(), value_text(it.value()));
  return texts;
}

std::set<std::string> keys_of(std::string_view object_type, const nlohmann::ordered_json& properties) {
  std::set<std::string> keys;
  if (!properties.is_object()) return keys;
  for (auto it = properties.begin(); it != properties.end(); ++it) {
    if (!trigger_name_of_key(object_type, it.key()).empty()) keys.insert(it.key());
  }
  return keys;
}

}  // namespace

std::span<const std::string_view> trigger_names(std::string_view object_type) {
  for (const auto& entry : TRIGGER_NAMES) {
    if (entry.object_type == object_type) return entry.names;
  }
  return {};
}

std::string_view trigger_name_of_key(std::string_view object_type, std::string_view key) {
  for (std::string_view name : trigger_names(object_type)) {
    if (key_matches(key, name)) return name;
  }
  return {};
}

ParsedTriggers parse_triggers(std::string_view object_type, const PropertyTexts& properties) {
  ParsedTriggers out;
  // Names form the outer loop, so OnDeactivate triggers come before OnActivate ones for an agent
  // even when the file lists OnActivate first.
  for (std::string_view name : trigger_names(object_type)) {
    for (const auto& [key, value] : properties) {
      if (!key_matches(key, name)) continue;
      std::string_view rest = value;
      for (;;) {
        const std::size_t bar = rest.find('|');
        // Without a bar the length is npos, which takes all that is left. An empty value or a
        // trailing "|" still gives one empty statement, parsed as a trigger with an empty message
        // name.
        const std::string_view statement = rest.substr(0, bar);
        if (auto trigger = parse_trigger_statement(name, statement)) {
          // The parser knows only the type and stores that as the key, so the real property name
          // is put in here.
          trigger->key = key;
          out.triggers.push_back(std::move(*trigger));
        } else {
          out.dropped.push_back(key + ": " + std::string(statement));
        }
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
      }
    }
  }
  return out;
}

ParsedTriggers parse_triggers(std::string_view object_type, const nlohmann::ordered_json& properties) {
  return parse_triggers(object_type, property_texts(properties));
}

std::set<std::string> trigger_keys(std::string_view object_type, const PropertyTexts& properties) {
  std::set<std::string> keys;
  for (const auto& entry : properties) {
    if (!trigger_name_of_key(object_type, entry.first).empty()) keys.insert(entry.first);
  }
  return keys;
}

std::set<std::string> trigger_keys(std::string_view object_type, const nlohmann::ordered_json& properties) {
  return keys_of(object_type, properties);
}

}  // namespace vh2
