#pragma once
// Reading a level object's converted properties with the engine's conversions.
// Each accessor answers nothing when the object lacks the key (and `text`
// also for a null), so a caller keeps its own default.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "assets/level_data.h"

namespace vh2::properties {

// A value as text: strings as they are, anything else in the engine's text form.
std::string text_of(const nlohmann::ordered_json& value);

class Reader {
 public:
  explicit Reader(const LevelObject& object) : object_(object) {}

  std::optional<double> real(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<std::string> text(std::string_view key) const;

 private:
  const nlohmann::ordered_json* find(std::string_view key) const;
  const LevelObject& object_;
};

}  // namespace vh2::properties
