#pragma once
// Which property keys each engine class accepts from a level file, and the type
// each value is converted to. A class accepts what it declares and what its bases
// declare; a key it does not accept is recorded and otherwise ignored.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vh2 {

// The setter's argument: reals take ns_float, integers ns_int, booleans ns_bool;
// objects, points and rectangles keep the value exactly as read.
enum class ArgType { Float, Integer, Boolean, Object, Point, Rect };

// The classes and their bases, most derived first.
const std::map<std::string, std::vector<std::string>, std::less<>>& CLASS_CHAINS();
// For each engine class: setter name ("setCollideRadius:") to argument type,
// the class's own keys and its bases'.
const std::map<std::string, std::map<std::string, ArgType, std::less<>>, std::less<>>& SETTERS();

// "set", the key with its first letter in upper case, and ":".
std::string setter_for(std::string_view key);
// The setter's argument type when the class answers it.
std::optional<ArgType> setter_type(std::string_view cls, std::string_view key);
// A value converted for a setter whose argument has that type.
nlohmann::ordered_json kvc_value(ArgType type, const nlohmann::ordered_json& value);

}  // namespace vh2
