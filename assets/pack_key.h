#pragma once
// The pack key, shared by the pack writer and the reader: the 32-byte BLAKE2b
// digest of a fixed phrase with a fixed personalisation string. Both are build
// settings (VH2_PACK_PHRASE, VH2_PACK_PERSONAL), so a build that must not read
// another build's packs can change them without touching code.
#include <string_view>

#include "assets/bytes.h"

namespace vh2 {

inline constexpr std::size_t PACK_KEY_SIZE = 32;
inline constexpr std::size_t PACK_NONCE_SIZE = 12;
inline constexpr std::size_t PACK_PHRASE_SIZE = 49;
inline constexpr std::size_t PACK_PERSONAL_SIZE = 8;

// Worked out on first use and kept.
const Bytes& pack_key();
// The 12-byte nonce that the writer gives to `text` (a stored path, or "table"):
// the BLAKE2b digest of its bytes keyed with the pack key.
Bytes pack_nonce(std::string_view text);

}  // namespace vh2
