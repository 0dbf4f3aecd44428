#pragma once
// The byte buffers that game data travels in.
#include <cstdint>
#include <span>
#include <vector>

namespace vh2 {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

}  // namespace vh2
