/*
 * Builds a pack either in memory or as a file on disk. Both routes first list each file's name and
 * size, then let one shared helper sort the list, assign nonces and offsets and produce the header
 * with the encrypted table. Only then are the contents encrypted and appended, in the sorted
 * order. The offsets hold only if the contents follow in exactly that order and with exactly the
 * listed sizes.
 */
#include "assets/pack_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "assets/ascii.h"
#include "assets/cipher.h"
#include "assets/pack.h"
#include "assets/pack_key.h"

namespace vh2 {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CHUNK = 1 << 20;  // a multiple of the 64-byte ChaCha20 block
// Each chunk must start on a cipher block boundary, since the block counter is worked out by
// dividing the position by 64.
static_assert(CHUNK % 64 == 0);

std::string hex(ByteView bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

struct Item {
  std::string name;
  std::uint64_t size = 0;
  Bytes nonce;
};

// Sorts by stored path, refuses names the reader could not tell apart, and gives
// each file its nonce and place.
std::string make_table(std::vector<Item>& items, Bytes& table_nonce) {
  // Sorts the caller's list in place: the callers rely on the new order when they append the
  // contents.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
  std::map<std::string, std::string> seen;
  nlohmann::ordered_json table = nlohmann::ordered_json::object();
  std::uint64_t offset = 0;
  for (auto& item : items) {
    // Keyed by the lower-case path, with the original spelling kept for the message. An identical
    // name given twice is refused here too.
    auto [it, fresh] = seen.emplace(ascii_lower(item.name), item.name);
    if (!fresh) throw std::runtime_error("two files differ only in letter case: " + it->second + " and " + item.name);
    item.nonce = pack_nonce(item.name);
    table[item.name] = nlohmann::ordered_json::array({offset, item.size, hex(item.nonce)});
    // Offsets count from the start of the data area, not of the pack: sizes 10, 5 and 7 get
    // offsets 0, 10 and 15.
    offset += item.size;
  }
  table_nonce = pack_nonce("table");
  return table.dump();
}

void put_u32le(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string header_and_table(std::vector<Item>& items) {
  Bytes table_nonce;
  std::string table = make_table(items, table_nonce);
  // The header has four bytes for the table's size, so a larger one would be cut by the cast.
  if (table.size() > 0xFFFFFFFFull) throw std::runtime_error("the pack's table is too large");
  std::string out(PACK_MAGIC);
  put_u32le(out, static_cast<std::uint32_t>(table.size()));
  out.append(reinterpret_cast<const char*>(table_nonce.data()), table_nonce.size());
  auto* p = reinterpret_cast<std::uint8_t*>(table.data());
  // Input and output are the same memory, so the table is encrypted in place.
  chacha20_xor(pack_key(), table_nonce, {p, table.size()}, {p, table.size()});
  out += table;
  return out;
}

}  // namespace

Bytes build_pack(std::vector<std::pair<std::string, Bytes>> files) {
  std::vector<Item> items;
  for (const auto& [name, data] : files) items.push_back({name, data.size(), {}});
  std::string head = header_and_table(items);
  // Duplicate names have been refused by now, so this sort gives the same order as the items and
  // index i means the same file in both lists.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Bytes out(head.begin(), head.end());
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto enc = chacha20_xor(pack_key(), items[i].nonce, files[i].second);
    out.insert(out.end(), enc.begin(), enc.end());
  }
  return out;
}

std::size_t write_pack(const fs::path& bundle_dir, const fs::path& out) {
  if (!fs::is_directory(bundle_dir)) throw std::runtime_error("not a folder: " + bundle_dir.string());
  std::error_code ec;
  // The output need not exist yet, which a plain canonical path would demand.
  const auto out_abs = fs::weakly_canonical(out, ec);
  const auto root = fs::canonical(bundle_dir);
  std::vector<Item> items;
  std::map<std::string, fs::path> sources;
  for (auto it = fs::recursive_directory_iterator(bundle_dir); it != fs::recursive_directory_iterator(); ++it) {
    // Each file is named by where it lies in the bundle, never by where a link
    // leads; a link is packed as the file it leads to when that file is part of
    // the bundle too, and refused otherwise.
    auto name = it->path().lexically_relative(bundle_dir).generic_string();
    if (it->is_symlink()) {
      const auto target = fs::canonical(it->path(), ec);
      if (ec) throw std::runtime_error("a link that leads nowhere: " + it->path().string());
      const auto inside = target.lexically_relative(root);
      // An inside path of "." means the link leads to the bundle folder itself.
      if (inside.empty() || *inside.begin() == ".." || inside == ".")
        throw std::runtime_error("a link to something outside the bundle: " + it->path().string() + " leads to " +
                                 target.string());
      if (!fs::is_regular_file(target))
        throw std::runtime_error("a link to a folder is not packed: " + it->path().string());
    } else if (!it->is_regular_file()) {
      // Folders get no entry of their own; the iterator still goes down into them.
      continue;
    }
    if (!out_abs.empty() && fs::weakly_canonical(it->path(), ec) == out_abs) continue;
    // For a link this is the size of the file it leads to, which is also what gets read later.
    items.push_back({name, static_cast<std::uint64_t>(fs::file_size(it->path())), {}});
    sources[name] = it->path();
  }
  std::string head = header_and_table(items);

  auto tmp = out;
  tmp += ".part";
  try {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + tmp.string());
    f.write(head.data(), static_cast<std::streamsize>(head.size()));
    Bytes buf(CHUNK);
    for (const auto& item : items) {
      std::ifstream in(sources[item.name], std::ios::binary);
      if (!in) throw std::runtime_error("cannot read " + sources[item.name].string());
      std::uint64_t done = 0;
      while (done < item.size) {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, item.size - done));
        in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(want));
        // The table already promises this size, so a file that has shrunk must stop the write, or
        // every later offset would be wrong.
        if (static_cast<std::size_t>(in.gcount()) != want)
          throw std::runtime_error("file changed while packing: " + sources[item.name].string());
        ByteView chunk(buf.data(), want);
        // The counter carries on across chunks, so no part of the keystream repeats within a file.
        // The first chunk starts at 1, the second, at byte 1048576, at 1 + 16384 = 16385.
        chacha20_xor(pack_key(), item.nonce, chunk, buf, static_cast<std::uint32_t>(1 + done / 64));
        f.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(want));
        done += want;
      }
    }
    f.close();
    // Closing flushes what is still buffered, so a full disk may show only now; the test must come
    // before the rename.
    if (!f) throw std::runtime_error("cannot write " + tmp.string());
    fs::rename(tmp, out);
  } catch (...) {
    // This form of remove reports through ec instead of throwing, so the original error is the one
    // passed on.
    fs::remove(tmp, ec);
    throw;
  }
  return items.size();
}

}  // namespace vh2
