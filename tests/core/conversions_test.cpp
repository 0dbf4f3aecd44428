/*
 * Pins down how loosely typed values (plain text, JSON and Param) become doubles, 64-bit integers,
 * booleans and display text. Most tests walk a table of inputs and expected results, and the text
 * tables send each entry through several overloads, so those overloads must agree. The
 * number-to-text tests also support the boolean ones, because a number's truth follows from its
 * shortest decimal text. The tests share only constants and can run in any order.
 */
#include "core/conversions.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace vh2 {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr double INF = std::numeric_limits<double>::infinity();
// Integer conversion saturates at these two limits instead of wrapping.
constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t I64_MIN = std::numeric_limits<std::int64_t>::min();

struct FloatText {
  const char* text;
  double expected;
};

TEST(NsFloat, ReadsTheLeadingNumberOfText) {
  // Leading whitespace is skipped, then the longest decimal prefix counts, and no prefix gives 0.
  // An exponent without digits is dropped, so "1e+" reads as 1. "inf", "nan" and "0x10" give 0,
  // which rules out a bare strtod, since it accepts all three. Overflow gives a signed infinity
  // and underflow gives 0.
  const FloatText cases[] = {
      {"12.5px", 12.5},  {" -.5", -0.5},   {"1e3", 1000.0},    {"abc", 0.0},      {"", 0.0},
      {"5.", 5.0},       {".", 0.0},       {".e5", 0.0},       {"-", 0.0},        {"+3", 3.0},
      {"\t\n 2", 2.0},   {"1.5e-2x", 0.015}, {"1e", 1.0},      {"1e+", 1.0},      {"2E2", 200.0},
      {"inf", 0.0},      {"nan", 0.0},     {"0x10", 0.0},      {"- 5", 0.0},      {"--5", 0.0},
      {"007", 7.0},      {"1,5", 1.0},     {"1e400", INF},     {"-1e400", -INF},  {"1e-400", 0.0},
      {"0.000001e300", 1e294}, {"YES", 0.0},
  };
  for (const auto& c : cases) {
    // The comparison is exact, with no tolerance, so "0.000001e300" must round to the same double
    // as the literal 1e294.
    EXPECT_EQ(ns_float(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(ns_float(std::string(c.text)), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(ns_float(json(c.text)), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(ns_float(Param(std::string(c.text))), c.expected) << '"' << c.text << '"';
  }
}

TEST(NsFloat, TakesNumbersAndBooleansDirectly) {
  EXPECT_EQ(ns_float(json(3)), 3.0);
  EXPECT_EQ(ns_float(json(-2.25)), -2.25);
  // The largest unsigned value must stay positive; going through a signed 64-bit integer would
  // turn it into -1.
  EXPECT_EQ(ns_float(json(18446744073709551615ull)), 18446744073709551615.0);
  EXPECT_EQ(ns_float(json(true)), 1.0);
  EXPECT_EQ(ns_float(json(false)), 0.0);
  EXPECT_EQ(ns_float(json(nullptr)), 0.0);
  // A one-element array is not unwrapped to its element.
  EXPECT_EQ(ns_float(json::array({4})), 0.0);
  EXPECT_EQ(ns_float(ordered_json(7.5)), 7.5);
  EXPECT_EQ(ns_float(Param(std::int64_t{4})), 4.0);
  EXPECT_EQ(ns_float(Param(0.125)), 0.125);
  EXPECT_EQ(ns_float(Param(true)), 1.0);
  EXPECT_EQ(ns_float(Param()), 0.0);
  EXPECT_EQ(ns_float(Param(Point{3, 4})), 0.0);
  // A missing parameter reads as 0.
  EXPECT_EQ(ns_float(Params{}.get("value")), 0.0);
}

struct IntText {
  const char* text;
  std::int64_t expected;
};

TEST(NsInt, ReadsTheLeadingIntegerOfText) {
  // Reading stops at the first non-digit, so "1e3" is 1 here although ns_float makes it 1000.
  // Twenty nines exceed the range and clamp to the limit matching their sign.
  const IntText cases[] = {
      {"2.9", 2},   {"-7x", -7},   {"1e3", 1},     {"YES", 0},  {"  +12", 12}, {"", 0},  {"-", 0},
      {".5", 0},    {"0042", 42},  {"- 3", 0},
      {"99999999999999999999", I64_MAX}, {"-99999999999999999999", I64_MIN},
      {"9223372036854775807", I64_MAX},  {"-9223372036854775808", I64_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ns_int(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(ns_int(json(c.text)), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(ns_int(Param(std::string(c.text))), c.expected) << '"' << c.text << '"';
  }
}

TEST(NsInt, TruncatesNumbersTowardZero) {
  // Casting an out-of-range double or NaN to an integer is undefined in C++, so these rows demand
  // defined results: 1e30 clamps to the maximum and NaN becomes 0.
  const struct {
    json value;
    std::int64_t expected;
  } cases[] = {
      {json(2.7), 2},   {json(-2.7), -2},  {json(5), 5},        {json(true), 1},  {json(false), 0},
      {json(nullptr), 0}, {json(1e30), I64_MAX}, {json(-1e30), I64_MIN}, {json(NAN), 0},
      {json(18446744073709551615ull), I64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(ns_int(c.value), c.expected) << c.value.dump();
  EXPECT_EQ(ns_int(ordered_json(-3.9)), -3);
  EXPECT_EQ(ns_int(Param(-3.9)), -3);
  EXPECT_EQ(ns_int(Param(std::int64_t{-8})), -8);
  EXPECT_EQ(ns_int(Param(true)), 1);
  EXPECT_EQ(ns_int(Param()), 0);
}

struct BoolText {
  const char* text;
  bool expected;
};

TEST(NsBool, FollowsTheLetterRuleOnText) {
  // After whitespace, one optional sign and any zeros, the next character decides: Y or T in
  // either case, or a digit 1 to 9, means true. "000T" is therefore true, while "0.5" stops at the
  // point and "+-1" at the second sign, both false.
  const BoolText cases[] = {
      {"YES", true},  {"yes", true},   {"True", true}, {"t", true},   {"1", true},   {"+3", true},
      {"-1", true},   {"007", true},   {"  y", true},  {"000T", true}, {"9", true},
      {"NO", false},  {"false", false}, {"0", false},  {"00", false}, {"", false},   {"0.5", false},
      {"-0", false},  {"null", false}, {"+-1", false}, {"x1", false}, {" ", false},  {"-", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ns_bool(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(ns_bool(json(c.text)), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(ns_bool(Param(std::string(c.text))), c.expected) << '"' << c.text << '"';
  }
}

TEST(NsBool, ReadsNumbersThroughTheirShortestText) {
  // Being nonzero is not enough. 0.0001 prints as "0.0001" and stops at the point, giving false,
  // but the smaller 1e-5 prints as "1e-05" and starts with 1, giving true.
  const struct {
    json value;
    bool expected;
  } cases[] = {
      {json(true), true},   {json(false), false}, {json(1), true},    {json(1.0), true},
      {json(0.5), false},   {json(0), false},     {json(-3), true},   {json(2.5), true},
      {json(nullptr), false}, {json(0.0001), false}, {json(1e-5), true}, {json::object(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ns_bool(c.value), c.expected) << c.value.dump();
  EXPECT_TRUE(ns_bool(ordered_json(1.0)));
  EXPECT_TRUE(ns_bool(Param(true)));
  EXPECT_FALSE(ns_bool(Param(false)));
  EXPECT_TRUE(ns_bool(Param(std::int64_t{1})));
  EXPECT_FALSE(ns_bool(Param(std::int64_t{0})));
  EXPECT_TRUE(ns_bool(Param(1.0)));
  EXPECT_FALSE(ns_bool(Param(0.5)));
  EXPECT_FALSE(ns_bool(Param()));
  EXPECT_FALSE(ns_bool(Params{}.get("value")));
}

TEST(NumberText, ShortestDecimalKeepsAFractionOrAnExponent) {
  // Fixed notation holds from 0.0001 up to just below 1e16; outside that range an exponent of at
  // least two digits appears. Whole numbers in fixed form keep ".0", and negative zero keeps its
  // sign.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},       {0.5, "0.5"},         {100.0, "100.0"},   {0.1, "0.1"},
      {-2.25, "-2.25"},   {0.0, "0.0"},         {-0.0, "-0.0"},     {0.0001, "0.0001"},
      {1e-5, "1e-05"},    {1.5e-7, "1.5e-07"},  {1e16, "1e+16"},    {1.5e300, "1.5e+300"},
      {123456789012345.0, "123456789012345.0"}, {9999999999999998.0, "9999999999999998.0"},
      {INF, "inf"},       {-INF, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_decimal(c.value), c.text) << c.value;
  EXPECT_EQ(shortest_decimal(NAN), "nan");
}

TEST(NumberText, Decimal17DropsTrailingZeros) {
  // Seventeen significant digits expose the stored value of 0.1, and whole numbers carry no ".0",
  // unlike in shortest_decimal.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {12.0, "12"}, {12.5, "12.5"}, {0.1, "0.10000000000000001"}, {1e20, "1e+20"}, {-3.0, "-3"}, {0.0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(decimal17(c.value), c.text) << c.value;
}

TEST(NumberText, ValueTextOfEachKind) {
  EXPECT_EQ(value_text(Param(std::string("a b"))), "a b");
  EXPECT_EQ(value_text(Param(std::int64_t{-12})), "-12");
  EXPECT_EQ(value_text(Param(2.0)), "2.0");
  EXPECT_EQ(value_text(Param(true)), "true");
  EXPECT_EQ(value_text(Param()), "null");
  // Point coordinates use the 17-digit form, so 12.0 shows as "12", whereas a bare double such as
  // 2.0 shows as "2.0".
  EXPECT_EQ(value_text(Param(Point{12.0, 0.1})), "{12, 0.10000000000000001}");
  EXPECT_EQ(value_text(json(7)), "7");
  EXPECT_EQ(value_text(json(7.0)), "7.0");
  // JSON strings come out without the quotes that dump() would add.
  EXPECT_EQ(value_text(json("x")), "x");
  EXPECT_EQ(value_text(ordered_json(false)), "false");
}

}  // namespace
}  // namespace vh2
