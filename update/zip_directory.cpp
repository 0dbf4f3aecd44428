/*
 * Reads a zip archive's index in two steps. find_end_record picks the one usable end record out of
 * the archive's last bytes; parse_directory then walks the central directory that this record
 * locates, taking the record's entry count. The caller supplies the directory's bytes in between,
 * using directory_offset and directory_size. A layout that fails a check ends in RemoteZipError or
 * its subclass AmbiguousArchive, and nothing is remembered between calls.
 */
#include "update/zip_directory.h"

namespace vh2::update {

namespace {

const std::string_view END_OF_CENTRAL_DIRECTORY("PK\x05\x06", 4);
const std::string_view CENTRAL_FILE_HEADER("PK\x01\x02", 4);
const std::string_view ZIP64_END_LOCATOR("PK\x06\x07", 4);

// Strict: overlong forms, surrogates and values above U+10FFFF fail too, so fewer code page 437
// names pass as UTF-8 by chance. An empty string passes.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte
    // in lead position, such as 0x82, matches no pattern and gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII.
    if (len == 2 && c < 0xC2) return false;
    for (int k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    if (len == 3) {
      auto c1 = static_cast<unsigned char>(s[i + 1]);
      if (c == 0xE0 && c1 < 0xA0) return false;
      if (c == 0xED && c1 >= 0xA0) return false;  // surrogates
    }
    if (len == 4) {
      auto c1 = static_cast<unsigned char>(s[i + 1]);
      // Below F0 90 the value would fit in three bytes; from F4 90 on it would pass U+10FFFF.
      if (c > 0xF4 || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) return false;
    }
    i += len;
  }
  return true;
}

// Code page 437's upper half as Unicode code points.
const char16_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Three bytes are enough because the values come from a char16_t table. 0x00E9 gives 0xC3 (0xC0 |
// 3) and 0xA9 (0x80 | 0x29).
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// unsigned char keeps bytes from 0x80 up from being sign-extended. There is no bounds check: the
// caller makes sure that at + 1 lies inside b.
std::uint16_t le16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(le16(b, at)) | (static_cast<std::uint32_t>(le16(b, at + 2)) << 16);
}

std::string decode_name(std::string_view raw) {
  std::string out;
  if (valid_utf8(raw)) {
    out.assign(raw);
  } else {
    for (char ch : raw) {
      auto c = static_cast<unsigned char>(ch);
      if (c < 0x80) {
        out += ch;
      } else {
        append_utf8(out, CP437_HIGH[c - 0x80]);
      }
    }
  }
  // Going byte by byte cannot damage a character: in UTF-8, 0x5C never occurs inside a multi-byte
  // sequence.
  for (auto& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

EndRecord find_end_record(std::string_view tail, std::uint64_t tail_start) {
  // Every candidate whose record and comment end exactly at the end of the file.
  std::vector<std::size_t> reaching;
  bool any = false;
  // Runs from size - 22, the last place a record fits, down to 0. With 22 bytes, at starts as 1
  // and the body sees 0; a shorter tail skips the loop and leaves any false.
  for (std::size_t at = tail.size() >= 22 ? tail.size() - 22 + 1 : 0; at-- > 0;) {
    if (tail.substr(at, 4) != END_OF_CENTRAL_DIRECTORY) continue;
    any = true;
    if (at + 22 + le16(tail, at + 20) == tail.size()) reaching.push_back(at);
  }
  if (!any) throw RemoteZipError("no end-of-central-directory record: not a zip, or a zip64 one");
  if (reaching.empty()) throw RemoteZipError("the end-of-central-directory record does not reach the end of the file");
  if (reaching.size() > 1) throw AmbiguousArchive("the archive has more than one end-of-central-directory record");
  auto at = reaching.front();
  EndRecord r;
  r.position = tail_start + at;
  r.entries = le16(tail, at + 10);
  r.directory_size = le32(tail, at + 12);
  r.directory_offset = le32(tail, at + 16);
  // A field at its largest value is the zip64 sign that the real number is stored elsewhere, so
  // exactly 65535 entries are refused as well.
  if (r.directory_size == 0xFFFFFFFFu || r.directory_offset == 0xFFFFFFFFu || r.entries == 0xFFFF ||
      tail.find(ZIP64_END_LOCATOR) != std::string_view::npos) {
    throw RemoteZipError("zip64 archives are not read a piece at a time");
  }
  // The directory lies before the record that describes it.
  if (static_cast<std::uint64_t>(r.directory_offset) + r.directory_size > r.position) {
    throw RemoteZipError("the central directory is not laid out as expected");
  }
  return r;
}

Directory parse_directory(std::string_view b, std::uint16_t count) {
  Directory d;
  std::size_t at = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    // Comes before the le16 and le32 calls, which rely on the 46 fixed bytes being there.
    if (at + 46 > b.size() || b.substr(at, 4) != CENTRAL_FILE_HEADER) {
      throw RemoteZipError("the central directory is not laid out as expected");
    }
    Entry e;
    std::uint16_t made_by = le16(b, at + 4);
    e.method = le16(b, at + 10);
    e.crc = le32(b, at + 16);
    e.compressed_size = le32(b, at + 20);
    e.size = le32(b, at + 24);
    std::size_t name_len = le16(b, at + 28);
    std::size_t extra_len = le16(b, at + 30);
    std::size_t comment_len = le16(b, at + 32);
    std::uint32_t external = le32(b, at + 38);
    e.header_offset = le32(b, at + 42);
    if (at + 46 + name_len + extra_len + comment_len > b.size()) {
      throw RemoteZipError("the central directory is not laid out as expected");
    }
    // Host number 3 is Unix, whose mode sits in the upper half of the external attributes. The
    // mask drops the file type: 0x81ED0000 gives 0100755, then 0755.
    if ((made_by >> 8) == 3) e.unix_mode = (external >> 16) & 07777;
    e.name = decode_name(b.substr(at + 46, name_len));
    // Keyed by the decoded name, so "a\b" and "a/b" are the same entry.
    auto [it, fresh] = d.entries.insert_or_assign(e.name, e);
    (void)it;
    if (fresh) d.order.push_back(e.name);
    at += 46 + name_len + extra_len + comment_len;
  }
  return d;
}

}  // namespace vh2::update
