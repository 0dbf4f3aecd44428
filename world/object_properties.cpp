/*
 * Looks up a level object's converted properties by key and passes the value through the engine's
 * conversions. The typed accessors share find(), whose null result becomes an empty optional.
 */
#include "world/object_properties.h"

#include "core/conversions.h"

namespace vh2::properties {

std::string text_of(const nlohmann::ordered_json& value) {
  return value.is_string() ? value.get<std::string>() : value_text(value);
}

// The pointer leads into the LevelObject the Reader refers to, so that object must outlive the
// Reader. Properties that are not a JSON object count as having no keys.
const nlohmann::ordered_json* Reader::find(std::string_view key) const {
  if (!object_.applied.is_object()) return nullptr;
  const auto it = object_.applied.find(key);
  return it == object_.applied.end() ? nullptr : &*it;
}

std::optional<double> Reader::real(std::string_view key) const {
  const auto* v = find(key);
  if (!v) return std::nullopt;
  return ns_float(*v);
}

std::optional<std::int64_t> Reader::integer(std::string_view key) const {
  const auto* v = find(key);
  if (!v) return std::nullopt;
  return ns_int(*v);
}

std::optional<bool> Reader::boolean(std::string_view key) const {
  const auto* v = find(key);
  if (!v) return std::nullopt;
  return ns_bool(*v);
}

std::optional<std::string> Reader::text(std::string_view key) const {
  const auto* v = find(key);
  // A null names nothing: no sound, no prefix, no cause.
  if (!v || v->is_null()) return std::nullopt;
  return text_of(*v);
}

}  // namespace vh2::properties
