/*
 * Checks the parameter map that messages carry: which kind each literal is stored as, how repeated
 * keys and erasure behave, when a text lookup answers, and what makes two maps equal.
 */
#include "core/params.h"

#include <string>

#include <gtest/gtest.h>

namespace vh2 {
namespace {

TEST(Params, LiteralsTakeTheKindTheyWrite) {
  // An int literal is widened to 64 bits, and nullptr becomes a null TriggerHost reference, which
  // differs from the monostate returned for a missing key.
  const Params p{{"text", "door"}, {"int", 3}, {"real", 0.5}, {"flag", true}, {"point", Point{1, 2}}, {"ref", nullptr}};
  EXPECT_TRUE(std::holds_alternative<std::string>(p.get("text")));
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(p.get("int")));
  EXPECT_TRUE(std::holds_alternative<double>(p.get("real")));
  EXPECT_TRUE(std::holds_alternative<bool>(p.get("flag")));
  EXPECT_TRUE(std::holds_alternative<Point>(p.get("point")));
  EXPECT_TRUE(std::holds_alternative<TriggerHost*>(p.get("ref")));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(p.get("missing")));
}

TEST(Params, KeysAreUniqueAndKeepTheirFirstPlace) {
  // The second "a" replaces the value but keeps the first position, so the map holds two entries
  // and iteration still starts with "a".
  Params p{{"a", 1}, {"b", 2}, {"a", 3}};
  EXPECT_EQ(p.size(), 2u);
  p.set("b", "two");
  p.set("c", 4.0);
  std::string order;
  for (const auto& [key, value] : p) order += key;
  EXPECT_EQ(order, "abc");
  EXPECT_EQ(p.get("a"), Param(std::int64_t{3}));
  EXPECT_EQ(*p.find_text("b"), "two");
  EXPECT_TRUE(p.erase("a"));
  EXPECT_FALSE(p.erase("a"));
  EXPECT_FALSE(p.contains("a"));
  EXPECT_EQ(p.size(), 2u);
}

TEST(Params, FindTextOnlyAnswersStrings) {
  const Params p{{"name", ""}, {"id", 0}};
  ASSERT_NE(p.find_text("name"), nullptr);
  EXPECT_EQ(*p.find_text("name"), "");  // an empty name is a name
  EXPECT_EQ(p.find_text("id"), nullptr);
  EXPECT_EQ(p.find_text("missing"), nullptr);
  EXPECT_EQ(p.find("missing"), nullptr);
}

TEST(Params, EqualityIgnoresOrderButNotKinds) {
  EXPECT_EQ((Params{{"a", 1}, {"b", "x"}}), (Params{{"b", "x"}, {"a", 1}}));
  // The kind counts as well as the number, so integer 1 and real 1.0 differ.
  EXPECT_NE((Params{{"a", 1}}), (Params{{"a", 1.0}}));
  EXPECT_NE((Params{{"a", 1}}), (Params{{"a", 1}, {"b", 1}}));
  EXPECT_NE((Params{{"a", "1"}}), (Params{{"b", "1"}}));
}

}  // namespace
}  // namespace vh2
