/*
 * Puts length checks in front of libsodium's ChaCha20 and BLAKE2b, throwing std::invalid_argument
 * before the library sees a wrong size. Both paths start the library through ensure_sodium when
 * there is work to do. The ChaCha20 overload that returns Bytes only allocates the output and
 * passes on to the one that fills a span.
 */
#include "assets/cipher.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vh2 {

namespace {

void ensure_sodium() {
  // sodium_init gives 1 when the library is already running, so only a negative result is a
  // failure. The static keeps that first result for every later call.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not start");
}

}  // namespace

void chacha20_xor(ByteView key, ByteView nonce, ByteView in, std::span<std::uint8_t> out, std::uint32_t counter) {
  if (key.size() != crypto_stream_chacha20_ietf_KEYBYTES || nonce.size() != crypto_stream_chacha20_ietf_NONCEBYTES)
    throw std::invalid_argument("ChaCha20 wants a 32-byte key and a 12-byte nonce");
  if (out.size() < in.size()) throw std::invalid_argument("ChaCha20 output buffer is too small");
  if (in.empty()) return;
  ensure_sodium();
  crypto_stream_chacha20_ietf_xor_ic(out.data(), in.data(), in.size(), nonce.data(), counter, key.data());
}

Bytes chacha20_xor(ByteView key, ByteView nonce, ByteView in, std::uint32_t counter) {
  Bytes out(in.size());
  chacha20_xor(key, nonce, in, out, counter);
  return out;
}

Bytes blake2b(ByteView data, std::size_t digest_size, ByteView key, ByteView personal) {
  if (digest_size < 1 || digest_size > crypto_generichash_blake2b_BYTES_MAX)
    throw std::invalid_argument("BLAKE2b digest size must be 1 to 64 bytes");
  if (key.size() > crypto_generichash_blake2b_KEYBYTES_MAX)
    throw std::invalid_argument("BLAKE2b key must be at most 64 bytes");
  if (personal.size() > crypto_generichash_blake2b_PERSONALBYTES)
    throw std::invalid_argument("BLAKE2b personalisation must be at most 16 bytes");
  ensure_sodium();
  std::array<std::uint8_t, crypto_generichash_blake2b_SALTBYTES> salt{};
  // The library reads a full 16 bytes here, so a 5-byte personalisation is followed by 11 zeros.
  std::array<std::uint8_t, crypto_generichash_blake2b_PERSONALBYTES> person{};
  std::copy(personal.begin(), personal.end(), person.begin());
  Bytes out(digest_size);
  // A null key of length 0 selects unkeyed hashing.
  if (crypto_generichash_blake2b_salt_personal(out.data(), out.size(), data.data(), data.size(),
                                               key.empty() ? nullptr : key.data(), key.size(), salt.data(),
                                               person.data()) != 0)
    throw std::runtime_error("BLAKE2b failed");
  return out;
}

}  // namespace vh2
