#pragma once
// The index at the end of a zip archive: the end-of-central-directory record and
// the central directory it points to. Shared by the reader over byte ranges and
// the check of a whole downloaded archive.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vh2::update {

// This archive cannot be read a piece at a time (or at all); the text says why.
class RemoteZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An archive that two readers could read differently (a second end record): no
// download of it, in pieces or whole, can be trusted.
class AmbiguousArchive : public RemoteZipError {
 public:
  using RemoteZipError::RemoteZipError;
};

inline constexpr std::uint16_t STORED = 0;
inline constexpr std::uint16_t DEFLATED = 8;
// Length of the archive's end fetched to find the end record: its 22 bytes, the
// longest comment and one more.
inline constexpr std::uint64_t TAIL = 65558;

struct Entry {
  std::string name;  // "/" separators
  std::uint32_t crc = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t size = 0;
  std::uint16_t method = 0;
  std::uint32_t header_offset = 0;
  // Unix permission bits when the archive was made on a Unix system, else 0.
  std::uint32_t unix_mode = 0;

  bool is_directory() const { return !name.empty() && name.back() == '/'; }
};

struct EndRecord {
  std::uint64_t position = 0;  // of the record, from the archive's start
  std::uint16_t entries = 0;
  std::uint32_t directory_size = 0;
  std::uint32_t directory_offset = 0;
};

// Finds the end record in the archive's last bytes (tail_start is where they
// begin in the archive). The record with its comment must reach the end of the
// file exactly, and only one candidate may do so: a second record hidden in a
// comment could otherwise stand for a directory of the attacker's choosing.
// Zip64 archives are refused.
EndRecord find_end_record(std::string_view tail, std::uint64_t tail_start);

// Parses the central directory's bytes into entries, in directory order (a later
// entry of the same name replaces the earlier one, keeping its first place).
struct Directory {
  std::vector<std::string> order;
  std::map<std::string, Entry> entries;
};
Directory parse_directory(std::string_view bytes, std::uint16_t count);

// A name's bytes as UTF-8 text: kept when they are valid UTF-8, else read as
// code page 437. Backslashes become "/".
std::string decode_name(std::string_view raw);

std::uint16_t le16(std::string_view b, std::size_t at);
std::uint32_t le32(std::string_view b, std::size_t at);

}  // namespace vh2::update
