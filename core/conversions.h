#pragma once
// The engine's three value conversions, applied to every level property and
// every message parameter. Level scripts send numbers and switches as text
// ("0.5", "YES") while engine code sends real numbers and booleans; reading both
// through the same rule lets one receiver accept either.
//
//   ns_float: a number converts directly (true/false count as 1/0); text gives
//             its leading number (blanks, sign, digits, point, exponent), else 0.
//   ns_int:   a number truncates toward zero; text gives its leading integer
//             (blanks, sign, digits), else 0.
//   ns_bool:  a boolean is itself; anything else is read as text: after blanks,
//             one sign and any zeros, true when the next character is Y, y, T,
//             t or a digit 1 to 9.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/params.h"

namespace vh2 {

double ns_float(std::string_view text);
double ns_float(const char* text);
double ns_float(const std::string& text);
double ns_float(const Param& value);
double ns_float(const nlohmann::json& value);
double ns_float(const nlohmann::ordered_json& value);

std::int64_t ns_int(std::string_view text);
std::int64_t ns_int(const char* text);
std::int64_t ns_int(const std::string& text);
std::int64_t ns_int(const Param& value);
std::int64_t ns_int(const nlohmann::json& value);
std::int64_t ns_int(const nlohmann::ordered_json& value);

bool ns_bool(std::string_view text);
bool ns_bool(const char* text);
bool ns_bool(const std::string& text);
bool ns_bool(const Param& value);
bool ns_bool(const nlohmann::json& value);
bool ns_bool(const nlohmann::ordered_json& value);

// A real in its shortest decimal form that reads back to the same value:
// positional for decimal exponents from -4 to 15 (always with a fractional
// part: 1.0, 0.5, 0.0001), with an exponent otherwise (1e-05, 1e+16); "inf",
// "-inf" and "nan" for the values that are no numbers. ns_bool reads a real
// through this text.
std::string shortest_decimal(double value);

// A real with up to 17 significant digits, trailing zeros and a trailing point
// removed, an exponent where one is needed: 12, 12.5, 0.10000000000000001, 1e+20.
std::string decimal17(double value);

// A point as the text "{x, y}", each coordinate by decimal17.
std::string point_text(Point point);

// The text a value stands for when a property or parameter is read as text:
// strings as they are, integers in decimal, reals by shortest_decimal, booleans
// as "true"/"false", null as "null", points as "{x, y}" (decimal17).
std::string value_text(const Param& value);
std::string value_text(const nlohmann::json& value);
std::string value_text(const nlohmann::ordered_json& value);

}  // namespace vh2
