/*
 * Pins ChaCha20, BLAKE2b and the pack's key and nonce functions to fixed results. Byte strings are
 * written and compared as hex, so a failed comparison prints readable digits, and counting bytes
 * serve as keys and input. The tests share no state.
 */
#include "assets/cipher.h"

#include <gtest/gtest.h>

#include <string>

#include "assets/pack_key.h"

namespace vh2 {
namespace {

// Takes two digits per step; a trailing odd digit is dropped. At a space, `--i` and the loop's `+=
// 2` add up to one step forward, and at index 0 the unsigned `i` wraps and comes back as 1.
Bytes from_hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (hex[i] == ' ') {
      --i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string to_hex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  // High half first: 0x4a gives "4a".
  for (auto c : b) s += {d[c >> 4], d[c & 15]};
  return s;
}

Bytes iota_bytes(std::size_t n) {
  Bytes b(n);
  // The cast wraps, so byte 256 is 0 again.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

TEST(ChaCha20, Rfc8439EncryptionVector) {
  // RFC 8439, section 2.4.2: key 00..1f, nonce 00 00 00 00 00 00 00 4a 00 00 00 00, counter 1.
  const Bytes key = iota_bytes(32);
  const Bytes nonce = from_hex("000000000000004a00000000");
  const std::string plain =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be "
      "it.";
  // These 114 bytes fill one 64-byte block and 50 bytes of the next, so the step from counter 1 to
  // 2 is covered too.
  const Bytes expected = from_hex(
      "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0b"
      "f91b65c5524733ab8f593dabcd62b3571639d624e65152ab8f530c359f0861d8"
      "07ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806818ce91ab7793736"
      "5af90bbf74a35be6b40b8eedf2785e42874d");
  auto cipher = chacha20_xor(key, nonce, as_bytes(plain));
  EXPECT_EQ(to_hex(cipher), to_hex(expected));
  // The same operation decrypts.
  auto back = chacha20_xor(key, nonce, cipher);
  EXPECT_EQ(std::string(back.begin(), back.end()), plain);
}

TEST(ChaCha20, CounterPicksTheKeystreamBlock) {
  // Encrypting a long text in 64-byte-aligned pieces, each from its own counter,
  // equals encrypting it in one go: the pack writer relies on this.
  const Bytes key = iota_bytes(32), nonce = iota_bytes(12), plain = iota_bytes(1000);
  auto whole = chacha20_xor(key, nonce, plain);
  Bytes pieces(plain.size());
  for (std::size_t at = 0; at < plain.size(); at += 128) {
    std::size_t n = std::min<std::size_t>(128, plain.size() - at);
    // Each 128-byte piece uses two blocks: the one at 256 starts at counter 5. The last, at 896,
    // is 104 bytes long and starts at 15.
    chacha20_xor(key, nonce, ByteView(plain).subspan(at, n), std::span(pieces).subspan(at, n),
                 static_cast<std::uint32_t>(1 + at / 64));
  }
  EXPECT_EQ(whole, pieces);
}

TEST(ChaCha20, RefusesOtherKeyAndNonceSizes) {
  struct Case {
    std::size_t key, nonce;
  } cases[] = {{31, 12}, {33, 12}, {32, 8}, {32, 24}, {0, 0}};
  for (auto c : cases) {
    try {
      chacha20_xor(Bytes(c.key), Bytes(c.nonce), as_bytes("x"));
      // Without this, a call that returns normally would let the case pass unnoticed.
      ADD_FAILURE() << c.key << "/" << c.nonce << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "ChaCha20 wants a 32-byte key and a 12-byte nonce");
    }
  }
}

TEST(Blake2b, DigestsMatchTheReferenceHash) {
  struct Case {
    std::string data;
    std::size_t size;
    Bytes key;
    std::string personal;
    std::string hex;
  } cases[] = {
      // RFC 7693, appendix A.
      {"abc", 64, {}, "",
       "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"},
      // Short keyed digests (the nonce size) and an 8-byte personalisation,
      // zero-padded to 16, as BLAKE2b's reference computes them.
      {"table", 12, Bytes{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "", "8c1d3c12c65a22325e8a03da"},
      {"levels/vh2_1.json", 12, iota_bytes(32), "", "85cd6c947715714b5d5dd834"},
      {"abc", 32, {}, "vh2-pak1", "2ede842a227df1da49c90b1c4461fde4f6b575fdfd4e2ce2c61ffc0200141ad1"},
  };
  for (const auto& c : cases) {
    // The size sets the digest length in bytes, so 12 gives 24 hex digits.
    EXPECT_EQ(to_hex(blake2b(as_bytes(c.data), c.size, c.key, as_bytes(c.personal))), c.hex) << c.data;
  }
}

TEST(PackKey, IsFixedAndGivesEveryPathItsOwnNonce) {
  EXPECT_EQ(pack_key().size(), 32u);
  // The same address twice: the key is one object handed out by reference, not a new copy per
  // call.
  EXPECT_EQ(&pack_key(), &pack_key());
  EXPECT_EQ(pack_nonce("table").size(), 12u);
  EXPECT_EQ(pack_nonce("a.json"), pack_nonce("a.json"));
  // Letter case changes the nonce, so a path must be spelled the same for encrypting and
  // decrypting.
  EXPECT_NE(pack_nonce("a.json"), pack_nonce("A.json"));
  EXPECT_NE(pack_nonce("table"), pack_nonce("tablE"));
}

}  // namespace
}  // namespace vh2
