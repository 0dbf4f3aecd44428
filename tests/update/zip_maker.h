#pragma once
// Builds zip archives byte by byte, so tests can make the broken and hostile
// ones a real server might send: wrong sizes and CRCs, bombs, extra end records,
// zip64 markers, local headers that disagree with the directory.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vh2::test {

struct ZipMember {
  std::string name;
  std::string data;
  bool deflate = true;
  std::optional<std::uint32_t> declared_size;  // what the headers claim, when not the truth
  std::optional<std::uint32_t> declared_crc;
  std::string local_extra;  // extra field of the local header only
  std::uint32_t unix_mode = 0;  // written as Unix external attributes when set
};

struct ZipOptions {
  std::string comment;
  bool zip64_locator = false;  // a zip64 archive: zip64 end record and locator
  std::optional<std::uint16_t> declared_entries;
};

std::string make_zip(const std::vector<ZipMember>& members, const ZipOptions& options = {});
std::string deflate_raw(const std::string& data);
std::uint32_t crc_of(const std::string& data);
// n bytes that do not compress, the same for the same seed.
std::string pseudo_random(std::size_t n, unsigned seed);

}  // namespace vh2::test
