#pragma once
// Shell-style wildcards: "*" any run (dots included), "?" one character, "[...]"
// one character of a set or range, "[!...]" one character not in it. A "[" with
// no closing "]" stands for itself. Letter case counts; fold both sides first to
// ignore it.
#include <string_view>

namespace vh2 {

bool wildcard_match(std::string_view pattern, std::string_view text);
bool has_wildcards(std::string_view text);

}  // namespace vh2
