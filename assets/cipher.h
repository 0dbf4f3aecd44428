#pragma once
// The two primitives of the data pack: ChaCha20 (RFC 8439: 32-byte key, 12-byte
// nonce, 32-bit block counter) and keyed BLAKE2b. Both come from libsodium.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "assets/bytes.h"

namespace vh2 {

// XORs the ChaCha20 keystream into out, starting at block `counter`; in and out
// may be the same buffer. Encrypting and decrypting are this one operation.
// Fails with "ChaCha20 wants a 32-byte key and a 12-byte nonce" on other sizes.
void chacha20_xor(ByteView key, ByteView nonce, ByteView in, std::span<std::uint8_t> out, std::uint32_t counter = 1);
Bytes chacha20_xor(ByteView key, ByteView nonce, ByteView in, std::uint32_t counter = 1);

// BLAKE2b of `data` with the given digest length (1 to 64), optional key (up to
// 64 bytes) and personalisation (up to 16 bytes, zero-padded to 16).
Bytes blake2b(ByteView data, std::size_t digest_size, ByteView key = {}, ByteView personal = {});

inline ByteView as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace vh2
