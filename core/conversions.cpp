/*
 * Turns loosely typed values (text, JSON, Param variants) into doubles, 64-bit integers, booleans
 * and text without reporting an error: input that does not start with a usable number gives zero
 * or false. The ns_ overloads pick a route by stored type. Native numbers and booleans convert
 * directly, strings go through one of three prefix parsers (leading_real, leading_integer,
 * letter_rule), and what remains is first written as text and then parsed. That last route ties
 * the two halves together, so a change to the text form of a value can change how it reads as a
 * number or boolean.
 */
#include "core/conversions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace vh2 {

namespace {

constexpr std::int64_t INT_MAX64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t INT_MIN64 = std::numeric_limits<std::int64_t>::min();

// A fixed ASCII set, so the result does not depend on the locale and a negative char is a legal
// argument, which std::isspace does not promise.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_blanks(std::string_view s, std::size_t i) {
  while (i < s.size() && is_blank(s[i])) ++i;
  return i;
}

std::size_t skip_digits(std::string_view s, std::size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  return i;
}

// The leading number of a text whose magnitude is beyond a double: infinite when
// its first significant digit stands at or above 10^309's place, else zero.
double out_of_range_value(std::string_view mantissa, std::int64_t exponent) {
  // Examples: "250" has its first digit at place 2, "0.004" at place -3. Leading zeros count for
  // neither.
  std::int64_t place = 0;  // decimal exponent of the first significant digit
  bool found = false;
  std::int64_t int_digits = 0;
  bool after_point = false;
  std::int64_t frac_zeros = 0;
  for (char c : mantissa) {
    if (c == '.') {
      after_point = true;
      continue;
    }
    if (!after_point) {
      if (found || c != '0') {
        found = true;
        ++int_digits;
      }
    } else if (!found) {
      if (c == '0') {
        ++frac_zeros;
      } else {
        found = true;
        place = -frac_zeros - 1;
        break;
      }
    }
  }
  if (!found) return 0.0;
  if (int_digits > 0) place = int_digits - 1;
  // The caller has already learned that the value does not fit a double, so the sign of the
  // decimal place is enough to tell overflow from underflow. "1e400" gives 0 + 400 and becomes
  // infinity; "0.001e-400" gives -3 - 400 and becomes zero.
  return place + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// Finds the extent of the number by hand and passes just that slice to from_chars, which by itself
// accepts neither leading blanks nor a plus sign and would also take words such as "inf". Text
// after the number is ignored: " +2.5kg" gives 2.5. Both "5." and ".5" are accepted.
double leading_real(std::string_view s) {
  std::size_t i = skip_blanks(s, 0);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  const std::size_t int_end = skip_digits(s, i);
  std::size_t end = int_end;
  if (end < s.size() && s[end] == '.') {
    const std::size_t frac_end = skip_digits(s, end + 1);
    if (int_end == start && frac_end == end + 1) return 0.0;  // a lone point
    end = frac_end;
  } else if (int_end == start) {
    return 0.0;
  }
  const std::size_t mantissa_end = end;
  std::int64_t exponent = 0;
  if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
    std::size_t k = end + 1;
    bool exp_negative = false;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) {
      exp_negative = s[k] == '-';
      ++k;
    }
    const std::size_t exp_end = skip_digits(s, k);
    // An exponent marker counts only with digits behind it. For "2e" or "2e+" the end stays after
    // the mantissa and the result is 2.
    if (exp_end > k) {
      for (std::size_t j = k; j < exp_end; ++j) {
        // Stops accumulating once the exponent reaches 100000, so a long run of digits cannot
        // overflow it. Such an exponent is used just for its sign and rough size in
        // out_of_range_value.
        exponent = exponent < 100000 ? exponent * 10 + (s[j] - '0') : exponent;
      }
      if (exp_negative) exponent = -exponent;
      end = exp_end;
    }
  }
  double value = 0.0;
  const auto result = std::from_chars(s.data() + start, s.data() + end, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    value = out_of_range_value(s.substr(start, mantissa_end - start), exponent);
  } else if (result.ec != std::errc{}) {
    value = 0.0;
  }
  // The sign is applied last, so it also reaches infinities and zeros: "-1e400" gives negative
  // infinity and "-0" gives negative zero.
  return negative ? -value : value;
}

// Reads digits only and stops at a point or exponent, so "3.9" gives 3 and "1e3" gives 1, where
// leading_real gives 1000. No digits gives 0.
std::int64_t leading_integer(std::string_view s) {
  std::size_t i = skip_blanks(s, 0);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  // Accumulate toward the sign so that the most negative value still fits;
  // beyond the range the value stays at its bound.
  std::int64_t value = 0;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    const int digit = s[i] - '0';
    if (negative) {
      // The bound is tested before multiplying, because signed overflow is undefined. With value
      // -922337203685477580, a digit 8 lands exactly on the minimum, while a 9 makes the limit
      // -922337203685477579 and saturates. Once at the bound, further digits leave it there.
      value = value < (INT_MIN64 + digit) / 10 ? INT_MIN64 : value * 10 - digit;
    } else {
      value = value > (INT_MAX64 - digit) / 10 ? INT_MAX64 : value * 10 + digit;
    }
  }
  return value;
}

// Decides on one character: the first after blanks, one optional sign and any zeros. "yes", "-1"
// and "007" are true; "no", "0", "" and "0.5" are false, the last because the point stops the
// scan.
bool letter_rule(std::string_view s) {
  std::size_t i = skip_blanks(s, 0);
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i >= s.size()) return false;
  const char c = s[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Drops the fraction toward zero, so -2.7 gives -2. The range tests must come before the cast,
// since casting NaN or an out-of-range double to an integer is undefined.
std::int64_t truncate(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; everything at or above it saturates.
  if (value >= 9223372036854775808.0) return INT_MAX64;
  if (value < -9223372036854775808.0) return INT_MIN64;
  return static_cast<std::int64_t>(value);
}

// A template because json and ordered_json are distinct types that share the same value_t
// enumeration. A string is returned without the quotes that dump() would add; arrays and objects
// come out as JSON text.
template <class Json>
std::string json_text(const Json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string: return value.template get_ref<const std::string&>();
    case nlohmann::json::value_t::boolean: return value.template get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer: return std::to_string(value.template get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return std::to_string(value.template get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return shortest_decimal(value.template get<double>());
    case nlohmann::json::value_t::null: return "null";
    default: return value.dump();
  }
}

template <class Json>
double json_float(const Json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean: return value.template get<bool>() ? 1.0 : 0.0;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return value.template get<double>();
    case nlohmann::json::value_t::string: return leading_real(value.template get_ref<const std::string&>());
    // Null, arrays and objects end here. Their text starts with a letter, bracket or brace, so the
    // result is 0.
    default: return leading_real(json_text(value));
  }
}

template <class Json>
std::int64_t json_int(const Json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean: return value.template get<bool>() ? 1 : 0;
    case nlohmann::json::value_t::number_integer: return value.template get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
      const auto u = value.template get<std::uint64_t>();
      // Clamps before the cast: an unsigned value of 2^63 or more would otherwise not fit the
      // signed result.
      return u > static_cast<std::uint64_t>(INT_MAX64) ? INT_MAX64 : static_cast<std::int64_t>(u);
    }
    case nlohmann::json::value_t::number_float: return truncate(value.template get<double>());
    case nlohmann::json::value_t::string: return leading_integer(value.template get_ref<const std::string&>());
    default: return leading_integer(json_text(value));
  }
}

template <class Json>
bool json_bool(const Json& value) {
  if (value.is_boolean()) return value.template get<bool>();
  if (value.is_string()) return letter_rule(value.template get_ref<const std::string&>());
  return letter_rule(json_text(value));
}

}  // namespace

// Keeps a ".0" on whole numbers so that the text still reads as a real, and switches to exponent
// form below 1e-4 and from 1e16 up. Zero, NaN and infinities are answered first because the digit
// handling below expects a finite, nonzero value.
std::string shortest_decimal(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";
  // The shortest round-trip digits, from the scientific form "d.ddde±xx".
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
  const std::size_t e = sci.find('e');
  std::string digits;
  bool negative = false;
  for (char c : sci.substr(0, e)) {
    if (c == '-') negative = true;
    else if (is_digit(c)) digits.push_back(c);
  }
  int exponent = 0;
  // from_chars rejects a plus sign but accepts a minus, so the start skips the 'e' and, if
  // present, the '+'.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

  std::string out = negative ? "-" : "";
  if (exponent >= -4 && exponent < 16) {
    if (exponent >= 0) {
      // For 1234.5 the digits are "12345" and the exponent 3, so four digits go before the point.
      // For 100 the digits are just "1", padded with two zeros to "100.0".
      const auto int_len = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out += digits + std::string(int_len - digits.size(), '0') + ".0";
      } else {
        out += digits.substr(0, int_len) + "." + digits.substr(int_len);
      }
    } else {
      // For 0.00025 the exponent is -4, which puts three zeros between the point and "25".
      out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  const int magnitude = exponent < 0 ? -exponent : exponent;
  out += exponent < 0 ? "e-" : "e+";
  // Pads the exponent to at least two digits, as in "1e-05".
  if (magnitude < 10) out += "0";
  out += std::to_string(magnitude);
  return out;
}

std::string decimal17(double value) {
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
  return std::string(buf, result.ptr);
}

std::string point_text(Point point) { return "{" + decimal17(point.x) + ", " + decimal17(point.y) + "}"; }

std::string value_text(const Param& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return shortest_decimal(d); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(Point p) const { return point_text(p); }
    // A host pointer has no text form; the empty string then reads as 0 or false in the
    // conversions below.
    std::string operator()(TriggerHost*) const { return {}; }
  };
  return std::visit(Visitor{}, value);
}

std::string value_text(const nlohmann::json& value) { return json_text(value); }
std::string value_text(const nlohmann::ordered_json& value) { return json_text(value); }

double ns_float(std::string_view text) { return leading_real(text); }
// The null test must come first, because building a string_view from a null pointer is undefined.
double ns_float(const char* text) { return text ? leading_real(text) : 0.0; }
double ns_float(const std::string& text) { return leading_real(text); }
double ns_float(const nlohmann::json& value) { return json_float(value); }
double ns_float(const nlohmann::ordered_json& value) { return json_float(value); }
double ns_float(const Param& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return leading_real(*s);
  if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1.0 : 0.0;
  return leading_real(value_text(value));
}

std::int64_t ns_int(std::string_view text) { return leading_integer(text); }
std::int64_t ns_int(const char* text) { return text ? leading_integer(text) : 0; }
std::int64_t ns_int(const std::string& text) { return leading_integer(text); }
std::int64_t ns_int(const nlohmann::json& value) { return json_int(value); }
std::int64_t ns_int(const nlohmann::ordered_json& value) { return json_int(value); }
std::int64_t ns_int(const Param& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return leading_integer(*s);
  if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) return truncate(*d);
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  // Reached by the empty state, points and host pointers, whose texts "null", "{..." and "" hold
  // no leading digits, so the result is 0.
  return leading_integer(value_text(value));
}

bool ns_bool(std::string_view text) { return letter_rule(text); }
bool ns_bool(const char* text) { return text && letter_rule(text); }
bool ns_bool(const std::string& text) { return letter_rule(text); }
bool ns_bool(const nlohmann::json& value) { return json_bool(value); }
bool ns_bool(const nlohmann::ordered_json& value) { return json_bool(value); }
bool ns_bool(const Param& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  if (const auto* s = std::get_if<std::string>(&value)) return letter_rule(*s);
  // Integers and doubles are judged by their text: -3 is true through its '3', 0 is false, and 0.5
  // is false.
  return letter_rule(value_text(value));
}

}  // namespace vh2
