#pragma once
// UTF-8 checks for texts read from game data.
#include <string>
#include <string_view>

namespace vh2 {

// True when the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);
// The text with every ill-formed sequence replaced by U+FFFD, one replacement per
// maximal ill-formed part (the usual practice of UTF-8 decoders).
std::string utf8_replace_invalid(std::string_view bytes);

}  // namespace vh2
