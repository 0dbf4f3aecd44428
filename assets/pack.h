#pragma once
// A mounted game data pack: the magic "VH2PACK1", the size of the table, the
// table's nonce, the encrypted JSON table, then every file encrypted one after
// another (the data area). The data area is a view of the pack's bytes: opening a
// pack decrypts only the table, and reading a file decrypts only its range.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "assets/bytes.h"

namespace vh2 {

// A pack that cannot be opened: wrong magic, a table cut short, a table that does
// not decrypt to JSON (a pack made with another key), a malformed entry.
class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view PACK_MAGIC = "VH2PACK1";
inline constexpr std::size_t PACK_HEADER_SIZE = 24;  // magic, table size, table nonce

class Pack {
 public:
  struct Entry {
    std::string name;  // the path as stored, with "/" between parts
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::array<std::uint8_t, 12> nonce{};
  };

  // A pack over bytes that stay where they are (the embedded pack, mapped with
  // the executable); the caller keeps them alive as long as the pack.
  static Pack over(ByteView bytes);
  // A pack that keeps the bytes it is given (a file read into memory).
  explicit Pack(Bytes bytes);

  Pack(Pack&&) = default;
  Pack& operator=(Pack&&) = default;
  Pack(const Pack&) = delete;
  Pack& operator=(const Pack&) = delete;

  // The number of files.
  std::size_t size() const { return entries_.size(); }
  // The stored paths, in table order.
  std::vector<std::string> names() const;
  const std::vector<Entry>& entries() const { return entries_; }

  // Lookups ignore letter case. is_dir ignores a trailing "/"; the empty path is
  // the pack's root.
  bool has(std::string_view rel) const { return find(rel) != nullptr; }
  bool is_dir(std::string_view rel) const;
  const Entry* find(std::string_view rel) const;

  // The decrypted bytes of a file; a file not in the pack fails with
  // std::out_of_range. A range that runs past the data area gives only the bytes
  // that exist.
  Bytes read(std::string_view rel) const;
  Bytes read(const Entry& entry) const;
  // Whether the entry's whole range lies in the data area (false for a pack cut short).
  bool whole(const Entry& entry) const;

 private:
  Pack() = default;
  void open(ByteView bytes);

  Bytes owned_;
  ByteView data_;  // the data area
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;  // lower-case path -> entry
  std::unordered_set<std::string> dirs_;                // "", and every folder, lower case
};

}  // namespace vh2
