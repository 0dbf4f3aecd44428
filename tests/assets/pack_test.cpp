/*
 * Checks the encrypted pack format from both ends: packs are built in memory or from a folder,
 * then opened through Pack and compared with what went in. Well-formed packs mostly come from
 * bundle_files, while with_table assembles the bytes by hand to give tables the writer would not
 * produce. The layout is an 8-byte magic, a 4-byte little-endian table size, a 12-byte table
 * nonce, the encrypted JSON table and then the data area. Folder tests work in a TempDir and also
 * check that a refused packing leaves no output file.
 */
#include "assets/pack.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <nlohmann/json.hpp>

#include "assets/cipher.h"
#include "assets/data_pack.h"
#include "assets/pack_key.h"
#include "assets/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A small bundle in the layout of the game data.
std::vector<std::pair<std::string, Bytes>> bundle_files() {
  // The last entry passes its length, 12, because the text holds a zero byte: ten letters, the
  // zero and 0x01. Without the length the string would end after "NIBArchive". The entries are
  // deliberately not in path order, so a sorted result has to come from the writer.
  return {
      {"levels/vesperhollow2/vh2_1.json", bytes_of(R"({"layers":[]})")},
      {"levels/vesperhollow2_hubList.plist", bytes_of("<plist/>")},
      {"meta/AURPlayListModel/vh2_1.AURPlayListModel#0.sexp", bytes_of("(playlist (name \"one\"))")},
      {"meta/AURPlayListModel/Shared.AURPlayListModel#0.sexp", bytes_of("(playlist)")},
      {"meta/AURPlayListModel/deeper/vh2_9.AURPlayListModel#0.sexp", bytes_of("(playlist)")},
      {"meta/AURPlayListModel/notes.txt", bytes_of("not a playlist")},
      {"empty.bin", {}},
      {"CreditsViewController.nib", bytes_of(std::string("NIBArchive\0\x01", 12))},
  };
}

// Reads little-endian: bytes 01 02 00 00 give 513. The top byte is cast before its shift, since as
// a plain int a value of 128 or more would run into the sign bit. There is no bounds check, so at
// + 4 must not pass the end of b.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(Pack, RoundTripKeepsEveryFile) {
  auto files = bundle_files();
  Pack pack(build_pack(files));
  EXPECT_EQ(pack.size(), files.size());
  for (const auto& [name, data] : files) {
    ASSERT_TRUE(pack.has(name)) << name;
    EXPECT_EQ(pack.read(name), data) << name;
  }
  // Stored in the order of their paths.
  auto names = pack.names();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Paths sort by byte value, so the capital C comes before the lowercase names although this
  // entry is last in the input.
  EXPECT_EQ(names.front(), "CreditsViewController.nib");
  EXPECT_TRUE(pack.read("empty.bin").empty());
}

TEST(Pack, LayoutOnDisk) {
  // Given with b before a, so the order checked below cannot simply be the input order.
  auto bytes = build_pack({{"b.txt", bytes_of("bee")}, {"a.txt", bytes_of("ay")}});
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "VH2PACK1");
  const std::uint32_t t = u32_at(bytes, 8);
  const Bytes table_nonce(bytes.begin() + 12, bytes.begin() + 24);
  EXPECT_EQ(table_nonce, pack_nonce("table"));
  // ChaCha20 XORs the data with a key stream, so the same call encrypts and decrypts. The size
  // field counts only the table, which starts right after the 24-byte header.
  auto table = chacha20_xor(pack_key(), table_nonce, ByteView(bytes).subspan(24, t));
  // Compact JSON, paths in order, offsets from the start of the data area.
  auto a_nonce = pack_nonce("a.txt"), b_nonce = pack_nonce("b.txt");
  // Writes the high half of each byte first, so 0xA5 becomes "a5" and a 12-byte nonce becomes 24
  // digits.
  auto hex = [](const Bytes& n) {
    std::string s;
    for (auto c : n) s += {"0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 15]};
    return s;
  };
  // Each entry is offset, size and nonce: "ay" takes bytes 0 and 1, so "bee" starts at 2 with size
  // 3. Comparing text rather than parsed JSON also pins the spacing and the key order.
  EXPECT_EQ(text_of(table), R"({"a.txt":[0,2,")" + hex(a_nonce) + R"("],"b.txt":[2,3,")" + hex(b_nonce) + R"("]})");
  // Header 24, table t, data 2 + 3: nothing is padded and nothing follows the data.
  ASSERT_EQ(bytes.size(), 24 + t + 5);
  // b.txt is decrypted alone, which works only because the key stream starts afresh for each file
  // instead of running on from a.txt.
  EXPECT_EQ(text_of(chacha20_xor(pack_key(), b_nonce, ByteView(bytes).subspan(24 + t + 2, 3))), "bee");
}

TEST(Pack, LookupsIgnoreLetterCase) {
  Pack pack(build_pack(bundle_files()));
  EXPECT_TRUE(pack.has("Levels/VESPERHOLLOW2/vh2_1.json"));
  EXPECT_EQ(text_of(pack.read("Levels/VESPERHOLLOW2/vh2_1.json")), R"({"layers":[]})");
  // A folder exists only as part of file paths, so has() denies it while is_dir() below accepts
  // it.
  EXPECT_FALSE(pack.has("levels/vesperhollow2"));
  EXPECT_THROW(pack.read("levels/nothing.json"), std::out_of_range);

  // The empty path is the root and a trailing slash is allowed. A folder must match whole path
  // parts: "lev" is a prefix of "levels" but no folder.
  struct Case {
    const char* path;
    bool dir;
  } cases[] = {{"", true},          {"levels", true},    {"LEVELS/", true},  {"levels/vesperhollow2", true},
               {"meta/aurplaylistmodel/Deeper", true}, {"lev", false},     {"empty.bin", false},
               {"levels/vesperhollow2/vh2_1.json", false}, {"nothing", false}};
  for (auto c : cases) EXPECT_EQ(pack.is_dir(c.path), c.dir) << c.path;
}

// Builds a pack around any table text. A claimed_size of 0 means the true length; another value
// changes only the size field, as with 1000 for the two bytes of "{}". The data is appended as it
// stands, so the caller must encrypt it first.
Bytes with_table(const std::string& table_json, const Bytes& key, std::uint32_t claimed_size = 0, std::string data = "") {
  Bytes out = bytes_of("VH2PACK1");
  std::uint32_t t = claimed_size ? claimed_size : static_cast<std::uint32_t>(table_json.size());
  // Low byte first, the order u32_at reads.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t >> (8 * i)));
  auto nonce = pack_nonce("table");
  out.insert(out.end(), nonce.begin(), nonce.end());
  auto enc = chacha20_xor(key, nonce, as_bytes(table_json));
  out.insert(out.end(), enc.begin(), enc.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST(Pack, BadPacksFailWithAClearError) {
  const std::string nonce_hex(24, '0');
  const Bytes other_key(32, 7);
  // The cases run from the outside in: magic, then enough bytes for header and table, then
  // decoding, then the JSON type, then the shape of each entry. Each pack passes the checks before
  // the one it is meant to fail.
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;  // the start of the error
  } cases[] = {
      {"empty", {}, "not a game data pack"},
      {"wrong magic", bytes_of("VH2PACK2" + std::string(40, '\0')), "not a game data pack"},
      {"a zip", bytes_of("PK\x03\x04 not a pack at all"), "not a game data pack"},
      {"magic only", bytes_of("VH2PACK1"), "game data pack is cut short"},
      {"truncated table", with_table("{}", pack_key(), 1000), "game data pack is cut short"},
      {"another key", with_table(R"({"a":[0,1,")" + nonce_hex + R"("]})", other_key), "game data pack table does not decode"},
      {"not an object", with_table("[1,2]", pack_key()), "game data pack table is not a JSON object"},
      {"short entry", with_table(R"({"a":[0,1]})", pack_key()), "game data pack table has a malformed entry for 'a'"},
      {"negative offset", with_table(R"({"a":[-1,1,")" + nonce_hex + R"("]})", pack_key()), "game data pack table has a malformed entry"},
      {"bad nonce", with_table(R"({"a":[0,1,"xyz"]})", pack_key()), "game data pack table has a malformed entry"},
  };
  for (const auto& c : cases) {
    try {
      Pack p(c.bytes);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const PackError& e) {
      const std::string m = e.what();
      // rfind with position 0 can match only at the start, so this is a prefix test and the
      // message may go on after it.
      EXPECT_EQ(m.rfind(c.message, 0), 0u) << c.what << ": " << m;
      // Never the bytes a wrong key decrypted to: plain printable text only.
      EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](char ch) { return ch >= ' ' && ch <= '~'; })) << c.what << ": " << m;
      // The JSON library's parse errors quote their input after the words "last read", so finding
      // them would mean its text had been passed on.
      EXPECT_EQ(m.find("last read"), std::string::npos) << c.what << ": " << m;
    }
  }
}

TEST(Pack, RangePastTheDataAreaGivesOnlyTheBytesThatExist) {
  auto nonce = pack_nonce("x");
  std::string hex;
  for (auto c : nonce) hex += {"0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 15]};
  auto enc = chacha20_xor(pack_key(), nonce, as_bytes("hello"));
  std::string data(enc.begin(), enc.end());
  // The data area holds 5 bytes. x claims 100 from offset 0 and gets those 5; y starts at 50, past
  // the end, and gets none.
  Pack p(with_table(R"({"x":[0,100,")" + hex + R"("],"y":[50,10,")" + hex + R"("]})", pack_key(), 0, data));
  EXPECT_EQ(text_of(p.read("x")), "hello");
  EXPECT_TRUE(p.read("y").empty());
  // read() shortens without an error, so whole() is how a caller learns that an entry was cut.
  EXPECT_FALSE(p.whole(*p.find("x")));
  EXPECT_FALSE(p.whole(*p.find("y")));
  Pack intact(with_table(R"({"x":[0,5,")" + hex + R"("]})", pack_key(), 0, data));
  EXPECT_TRUE(intact.whole(*intact.find("x")));
}

TEST(Pack, OverUsesTheBytesWhereTheyLie) {
  // The pack only refers to this buffer, so the buffer must outlive it.
  auto bytes = build_pack(bundle_files());
  auto pack = Pack::over(bytes);
  EXPECT_EQ(text_of(pack.read("meta/AURPlayListModel/notes.txt")), "not a playlist");
  // A view, not a copy: changing the buffer changes what is read.
  bytes.back() ^= 0xFF;
  // This file sorts last, so the pack's final byte is its closing parenthesis in encrypted form.
  // Flipping those bits flips the same bits of the decrypted character: 0x29 becomes 0xD6.
  EXPECT_NE(text_of(pack.read("meta/AURPlayListModel/vh2_1.AURPlayListModel#0.sexp")).back(), ')');
}

TEST(PackWriter, PacksAFolderAndRefusesCaseTwins) {
  TempDir dir;
  for (const auto& [name, data] : bundle_files()) dir.write("bundle/" + name, text_of(data));
  // The shift binds before the bitwise or, giving 3145728 + 17 = 3145745 bytes.
  dir.write("bundle/sounds/big.bin", std::string(3 << 20 | 17, 'z'));  // several write chunks
  EXPECT_EQ(write_pack(dir / "bundle", dir / "out.pak"), bundle_files().size() + 1);
  EXPECT_FALSE(fs::exists(dir / "out.pak.part"));
  Pack pack(bytes_of(test::read_file(dir / "out.pak")));
  for (const auto& [name, data] : bundle_files()) EXPECT_EQ(pack.read(name), data) << name;
  EXPECT_EQ(text_of(pack.read("sounds/big.bin")), std::string(3 << 20 | 17, 'z'));
  // The same files packed in memory give the same bytes.
  auto files = bundle_files();
  files.emplace_back("sounds/big.bin", Bytes(3 << 20 | 17, 'z'));
  // Holds only if nonces and order depend on the files alone, not on the order in which the folder
  // is listed or on the writing in chunks.
  EXPECT_EQ(bytes_of(test::read_file(dir / "out.pak")), build_pack(files));

  // A pack written into the folder it packs leaves itself out.
  EXPECT_EQ(write_pack(dir / "bundle", dir / "bundle" / "self.pak"), bundle_files().size() + 1);

  // Lookups ignore case, so this file and sounds/big.bin would answer to the same name. The test
  // needs a file system that tells case apart; elsewhere this write replaces the first file and
  // there are no twins.
  dir.write("bundle/Sounds/BIG.bin", "twin");
  try {
    write_pack(dir / "bundle", dir / "twin.pak");
    ADD_FAILURE() << "case twins packed";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("differ only in letter case"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(dir / "twin.pak"));
  EXPECT_THROW(write_pack(dir / "missing", dir / "x.pak"), std::runtime_error);
}

// Files are named by their place in the bundle. A link to another file of the
// bundle is packed as that file under its own name; a link that leads out of the
// bundle (or to a folder, or nowhere) stops the packing, so nothing from outside
// ever lands in a pack.
TEST(PackWriter, LinksArePackedUnderTheirOwnNameOrRefused) {
  TempDir dir;
  dir.write("bundle/sounds/door.m4a", "door");
  dir.write("outside/secret.txt", "secret");
  fs::create_directories(dir / "bundle/levels");
  // A relative target is resolved from the folder that holds the link, here bundle/levels.
  fs::create_symlink("../sounds/door.m4a", dir / "bundle/levels/alias.m4a");
  EXPECT_EQ(write_pack(dir / "bundle", dir / "ok.pak"), 2u);
  Pack pack(bytes_of(test::read_file(dir / "ok.pak")));
  EXPECT_EQ(pack.names(), (std::vector<std::string>{"levels/alias.m4a", "sounds/door.m4a"}));
  EXPECT_EQ(text_of(pack.read("levels/alias.m4a")), "door");

  struct Case {
    const char* what;
    fs::path target;
    const char* message;
  };
  // From bundle/levels, "../../" climbs to the temporary folder itself, so the relative case
  // reaches the same secret.txt as the absolute one.
  for (const auto& c : {Case{"a file outside", dir / "outside/secret.txt", "outside the bundle"},
                        Case{"a relative way out", "../../outside/secret.txt", "outside the bundle"},
                        Case{"the folder outside", dir / "outside", "outside the bundle"},
                        Case{"a folder inside", dir / "bundle/sounds", "a link to a folder"},
                        Case{"nothing", dir / "bundle/gone", "leads nowhere"}}) {
    const auto link = dir / "bundle/levels/link";
    // Removes the previous case's link, not its target. On the first pass there is nothing to
    // remove, which is no error.
    fs::remove(link);
    // Wrapping one side in std::string compares the text; two char pointers would compare
    // addresses. Links to folders get their own call because some platforms distinguish them from
    // file links.
    if (c.what == std::string("a folder inside") || c.what == std::string("the folder outside"))
      fs::create_directory_symlink(c.target, link);
    else
      fs::create_symlink(c.target, link);
    try {
      write_pack(dir / "bundle", dir / "bad.pak");
      ADD_FAILURE() << c.what << ": packed";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
    EXPECT_FALSE(fs::exists(dir / "bad.pak")) << c.what;
  }
}

}  // namespace
}  // namespace vh2
