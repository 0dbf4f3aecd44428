/*
 * Opens an encrypted game data pack and hands out its files one at a time. Both ways of making a
 * pack run the same opening step, which checks the header, decrypts the table with the pack key
 * and turns it into entries, a lower-case path index and a set of folders. Lookups go through that
 * index, and a read decrypts just the entry's range with the entry's own nonce. Nothing after
 * opening changes these tables.
 */
#include "assets/pack.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "assets/ascii.h"
#include "assets/cipher.h"
#include "assets/pack_key.h"

namespace vh2 {

namespace {

std::uint32_t read_u32le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool parse_nonce(const std::string& hex, std::array<std::uint8_t, 12>& out) {
  if (hex.size() != 24) return false;
  for (std::size_t i = 0; i < 12; ++i) {
    int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

}  // namespace

// The pack's own buffer stays empty here, so the data area is a view straight into the caller's
// bytes.
Pack Pack::over(ByteView bytes) {
  Pack p;
  p.open(bytes);
  return p;
}

// The view must be taken from the member, not the parameter, whose contents have been moved away
// and which is gone after construction.
Pack::Pack(Bytes bytes) : owned_(std::move(bytes)) { open(owned_); }

void Pack::open(ByteView bytes) {
  if (bytes.size() < PACK_MAGIC.size() || std::memcmp(bytes.data(), PACK_MAGIC.data(), PACK_MAGIC.size()) != 0)
    throw PackError("not a game data pack");
  if (bytes.size() < PACK_HEADER_SIZE) throw PackError("game data pack is cut short: no table header");
  const std::uint64_t table_size = read_u32le(bytes.data() + 8);
  // The header check above must come first: it keeps this subtraction from wrapping around to a
  // huge number.
  if (table_size > bytes.size() - PACK_HEADER_SIZE) throw PackError("game data pack is cut short: the table runs past the end");
  auto nonce = bytes.subspan(12, PACK_NONCE_SIZE);
  auto table_bytes = chacha20_xor(pack_key(), nonce, bytes.subspan(PACK_HEADER_SIZE, table_size));
  data_ = bytes.subspan(PACK_HEADER_SIZE + table_size);

  nlohmann::ordered_json table;
  try {
    table = nlohmann::ordered_json::parse(table_bytes.begin(), table_bytes.end());
  } catch (const nlohmann::json::parse_error& e) {
    // The library's message quotes the text it read, which here is whatever the
    // wrong key decrypted to: only the place is told.
    throw PackError("game data pack table does not decode (made with another key?): not JSON at byte " +
                    std::to_string(e.byte));
  } catch (const nlohmann::json::exception&) {
    throw PackError("game data pack table does not decode (made with another key?): not JSON");
  }
  if (!table.is_object()) throw PackError("game data pack table is not a JSON object");

  entries_.reserve(table.size());
  dirs_.insert("");
  for (auto& [name, value] : table.items()) {
    Entry e;
    e.name = name;
    // The size test comes before the elements are touched. Requiring unsigned numbers keeps
    // negative and fractional offsets and sizes away from the conversions below.
    if (!value.is_array() || value.size() != 3 || !value[0].is_number_unsigned() || !value[1].is_number_unsigned() ||
        !value[2].is_string() || !parse_nonce(value[2].get_ref<const std::string&>(), e.nonce))
      throw PackError("game data pack table has a malformed entry for '" + name + "'");
    e.offset = value[0].get<std::uint64_t>();
    e.size = value[1].get<std::uint64_t>();
    auto lower = ascii_lower(name);
    // For "a/b/c.txt" this adds "a" and "a/b" but not the file's own path.
    for (auto slash = lower.find('/'); slash != std::string::npos; slash = lower.find('/', slash + 1))
      dirs_.insert(lower.substr(0, slash));
    index_[lower] = entries_.size();
    entries_.push_back(std::move(e));
  }
}

std::vector<std::string> Pack::names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.name);
  return out;
}

bool Pack::is_dir(std::string_view rel) const {
  while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
  return dirs_.count(ascii_lower(rel)) != 0;
}

const Pack::Entry* Pack::find(std::string_view rel) const {
  auto it = index_.find(ascii_lower(rel));
  return it == index_.end() ? nullptr : &entries_[it->second];
}

Bytes Pack::read(std::string_view rel) const {
  const Entry* e = find(rel);
  if (!e) throw std::out_of_range("not in the game data pack: " + std::string(rel));
  return read(*e);
}

bool Pack::whole(const Entry& e) const {
  // Written as a subtraction because offset + size could overflow 64 bits; the first test keeps
  // the subtraction from wrapping.
  return e.offset <= data_.size() && e.size <= data_.size() - e.offset;
}

Bytes Pack::read(const Entry& e) const {
  // Both ends are clamped. With 100 bytes of data, offset 90 and size 20 give the range 90 to 100,
  // and offset 150 gives an empty one.
  const std::uint64_t start = std::min<std::uint64_t>(e.offset, data_.size());
  const std::uint64_t end = start + std::min<std::uint64_t>(e.size, data_.size() - start);
  auto range = data_.subspan(start, end - start);
  return chacha20_xor(pack_key(), e.nonce, range);
}

}  // namespace vh2
