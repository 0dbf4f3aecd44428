/*
 * Writes zip archives into a string field by field, with zlib supplying the compressed data and
 * the CRC. make_zip appends each member's local header and data to the output while it collects
 * the central directory beside it, then adds the directory, an optional zip64 record with its
 * locator, and the end record. Declared sizes, CRCs and entry counts replace the true values in
 * the headers and leave the data alone, so an archive can contradict itself.
 */
#include "tests/update/zip_maker.h"

#include <zlib.h>

namespace vh2::test {

namespace {

// Low byte first, as zip requires; bits above the sixteenth are dropped. Through put32, 0x04034b50
// becomes the bytes 50 4B 03 04.
void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

}  // namespace

std::string pseudo_random(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (auto& c : s) {
    // Unsigned arithmetic wraps by definition, so a seed gives the same bytes everywhere. The byte
    // is taken from bit 16 up because the low bits of such a generator repeat after a short
    // period.
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

std::uint32_t crc_of(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string deflate_raw(const std::string& data) {
  z_stream z{};
  // Negative window bits make zlib write a bare deflate stream without its own header and
  // checksum, which is what zip method 8 holds.
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets the single Z_FINISH call below complete; the string is then cut
  // to total_out.
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string make_zip(const std::vector<ZipMember>& members, const ZipOptions& options) {
  std::string out, directory;
  for (const auto& m : members) {
    std::string stored = m.deflate ? deflate_raw(m.data) : m.data;
    // Only the uncompressed size can be misstated. The compressed size always comes from the
    // stored bytes, so a reader can still find the next member.
    std::uint32_t size = m.declared_size.value_or(static_cast<std::uint32_t>(m.data.size()));
    std::uint32_t crc = m.declared_crc.value_or(crc_of(m.data));
    std::uint16_t method = m.deflate ? 8 : 0;
    // Taken before the header is written, because the directory entry must point at the header's
    // first byte.
    auto offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0x0800);  // names are UTF-8
    put16(out, method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(stored.size()));
    put32(out, size);
    put16(out, static_cast<std::uint32_t>(m.name.size()));
    put16(out, static_cast<std::uint32_t>(m.local_extra.size()));
    out += m.name;
    out += m.local_extra;
    out += stored;

    put32(directory, 0x02014b50);
    // A 3 in the high byte marks the entry as made on Unix, which tells readers to look for a file
    // mode in the external attributes.
    put16(directory, m.unix_mode ? (3u << 8) | 20 : 20);
    put16(directory, 20);
    put16(directory, 0x0800);
    put16(directory, method);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, static_cast<std::uint32_t>(stored.size()));
    put32(directory, size);
    put16(directory, static_cast<std::uint32_t>(m.name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    // The mode sits in the upper 16 bits with the regular file bit added: 0755 becomes 0100755,
    // stored as 0x81ED0000. A link's type, 0120000, already contains that bit and stays a link.
    put32(directory, m.unix_mode ? ((0100000u | m.unix_mode) << 16) : 0);
    put32(directory, offset);
    directory += m.name;
  }
  auto dir_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  auto count = options.declared_entries.value_or(static_cast<std::uint16_t>(members.size()));
  auto dir_size = static_cast<std::uint32_t>(directory.size());
  if (options.zip64_locator) {
    // A real zip64 end record and its locator; the classic record then says "see zip64".
    auto record_at = static_cast<std::uint32_t>(out.size());
    put32(out, 0x06064b50);
    // Counts the bytes of the record after this 8-byte size field: 56 in all, less the first 12.
    // The 64-bit fields are written as a low half and a zero high half.
    put32(out, 44);
    put32(out, 0);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(members.size()));
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(members.size()));
    put32(out, 0);
    put32(out, dir_size);
    put32(out, 0);
    put32(out, dir_offset);
    put32(out, 0);
    put32(out, 0x07064b50);
    put32(out, 0);
    put32(out, record_at);
    put32(out, 0);
    put32(out, 1);
    // These markers send a reader to the zip64 record and override declared_entries. They are set
    // only now because the record above needs the real directory size and offset.
    count = 0xFFFF;
    dir_size = 0xFFFFFFFF;
    dir_offset = 0xFFFFFFFF;
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, count);
  put16(out, count);
  put32(out, dir_size);
  put32(out, dir_offset);
  put16(out, static_cast<std::uint32_t>(options.comment.size()));
  out += options.comment;
  return out;
}

}  // namespace vh2::test
