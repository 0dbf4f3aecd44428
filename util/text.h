#pragma once
#include <string>

namespace vh2 {

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string utf8_to_utf16(const std::string& text);

}  // namespace vh2
