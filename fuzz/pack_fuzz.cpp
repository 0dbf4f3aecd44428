// The data pack reader. Random bytes almost never decrypt to a table, so half the
// inputs are read as a table in plain text followed by a data area, and are
// encrypted into a pack first: that reaches the table's parsing and the reads.
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "assets/cipher.h"
#include "assets/pack.h"
#include "assets/pack_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vh2;
  if (size == 0) return 0;
  Bytes pack;
  ByteView rest(data + 1, size - 1);
  if (data[0] & 1) {
    pack.assign(rest.begin(), rest.end());
  } else {
    // Input: a 2-byte table length, the table's JSON, the data area.
    if (rest.size() < 2) return 0;
    std::size_t t = std::min<std::size_t>(rest[0] | rest[1] << 8, rest.size() - 2);
    auto nonce = pack_nonce("table");
    pack.assign(PACK_MAGIC.begin(), PACK_MAGIC.end());
    for (int i = 0; i < 4; ++i) pack.push_back(static_cast<std::uint8_t>(t >> (8 * i)));
    pack.insert(pack.end(), nonce.begin(), nonce.end());
    auto table = chacha20_xor(pack_key(), nonce, rest.subspan(2, t));
    pack.insert(pack.end(), table.begin(), table.end());
    pack.insert(pack.end(), rest.begin() + 2 + static_cast<std::ptrdiff_t>(t), rest.end());
  }
  try {
    Pack p(std::move(pack));
    for (const auto& e : p.entries()) {
      auto bytes = p.read(e);
      if (bytes.size() > e.size) __builtin_trap();
      p.is_dir(e.name);
    }
    p.has("levels/x.json");
  } catch (const PackError&) {
  } catch (const nlohmann::json::exception&) {
    // The reader turns these into PackError; caught here all the same.
  }
  return 0;
}
