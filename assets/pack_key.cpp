/*
 * Derives the pack key from the build's phrase and personalisation, and path nonces from that key.
 */
#include "assets/pack_key.h"

#include "assets/cipher.h"

#ifndef VH2_PACK_PHRASE
#error "VH2_PACK_PHRASE must be defined by the build"
#endif
#ifndef VH2_PACK_PERSONAL
#error "VH2_PACK_PERSONAL must be defined by the build"
#endif

namespace vh2 {

// A string literal's sizeof counts its closing NUL, hence the minus one.
static_assert(sizeof(VH2_PACK_PHRASE) - 1 == PACK_PHRASE_SIZE, "the pack phrase must be 49 bytes");
static_assert(sizeof(VH2_PACK_PERSONAL) - 1 == PACK_PERSONAL_SIZE, "the pack personalisation must be 8 bytes");

const Bytes& pack_key() {
  // Initialised once, even when several threads ask first.
  static const Bytes key =
      blake2b(as_bytes(VH2_PACK_PHRASE), PACK_KEY_SIZE, {}, as_bytes(VH2_PACK_PERSONAL));
  return key;
}

Bytes pack_nonce(std::string_view text) { return blake2b(as_bytes(text), PACK_NONCE_SIZE, pack_key()); }

}  // namespace vh2
