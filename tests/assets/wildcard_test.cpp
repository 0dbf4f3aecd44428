/*
 * Runs tables of cases through the shell-style wildcard matcher and the UTF-8 check and repair.
 * The two tests share nothing, and each row stands alone with its input and expected result.
 */
#include "assets/wildcard.h"

#include <gtest/gtest.h>

#include "assets/utf8.h"

namespace vh2 {
namespace {

TEST(Wildcard, ShellRules) {
  // The pattern must cover the whole text. A ] placed first in a set, even after !, is a member,
  // and a [ that is never closed is an ordinary character. The last row has no b to find, so a
  // matcher that retried every star would take exponential time.
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"*.sexp", "a.AURPlayListModel#0.sexp", true},
      {"*.sexp", ".sexp", true},
      {"*.sexp", "a.sexp.bak", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"?", "", false},
      {"??", "ab", true},
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[!abc]x", "dx", true},
      {"[!abc]x", "ax", false},
      {"[a-c]", "b", true},
      {"[a-c]", "d", false},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"[a", "[a", true},
      {"[a", "a", false},
      {"a[-]b", "a-b", true},
      {"x#0", "x#0", true},
      {"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (auto c : cases) EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  EXPECT_TRUE(has_wildcards("a*"));
  EXPECT_TRUE(has_wildcards("[x]"));
  EXPECT_FALSE(has_wildcards("plain.sexp"));
}

TEST(Utf8, ReplacesEachIllFormedPartOnce) {
  // Literals are split after "\xFF" because a following b would be read as another hex digit.
  struct Case {
    std::string in, out;
    bool valid;
  } cases[] = {
      {"plain", "plain", true},
      {"caf\xC3\xA9", "caf\xC3\xA9", true},
      {"\xF0\x9F\x8E\xA7", "\xF0\x9F\x8E\xA7", true},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b", false},
      {"\xC3", "\xEF\xBF\xBD", false},
      {"\xE2\x82" "x", "\xEF\xBF\xBD" "x", false},          // a cut sequence is one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},  // surrogates are not UTF-8
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", false},      // overlong
      {"\xF4\x90\x80\x80", std::string(12, ' '), false},
  };
  // Replaces the placeholder of the last row, so the index must follow if rows are added above it.
  // Each of the four bytes is ill-formed by itself and becomes one three-byte U+FFFD, 12 bytes in
  // all.
  cases[8].out = "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";  // past U+10FFFF
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(utf8_replace_invalid(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace vh2
