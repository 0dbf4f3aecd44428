/*
 * Checks how a property list, XML or binary, becomes the sorted list of menu levels. Most inputs
 * are built in memory, as XML text, through libplist or byte by byte, and go straight to
 * parse_hub_list; the last test reads one through a mounted pack. Entries without a usable file
 * name are dropped, odd value types are converted, and a list that cannot be read or is nested too
 * deep gives an empty result instead of an error.
 */
#include "assets/level_list.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>

#include "assets/data_pack.h"
#include "assets/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// "cellar" comes before "intro" but has the later menu place, so the order of the result shows the
// sorting. The last three entries must be dropped: one is no dictionary, one has no fileName and
// one has only blanks there. The blanks and the line break around vh2_Cellar must be trimmed.
const char* XML_LIST = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>cellar</key>
  <dict>
    <key>fileName</key><string>  vh2_Cellar
</string>
    <key>positionInMenu</key><integer>4</integer>
    <key>altName</key><string>Cellar</string>
    <key>title</key><string>Down the steps</string>
    <key>unlocked</key><false/>
    <key>text1</key><string>Find the lamp.</string>
    <key>text2</key><integer>7</integer>
    <key>Text3</key><string>not an objective: the case differs</string>
    <key>successText</key><string>You found it.</string>
    <key>achievement</key>
    <dict><key>id</key><string>lamp</string><key>title</key><string>Lamp lighter</string></dict>
    <key>nextLevel</key><string>vh2_Attic</string>
    <key>cannotSkip</key><string>NO</string>
  </dict>
  <key>intro</key>
  <dict>
    <key>fileName</key><string>vh2_Intro</string>
    <key>positionInMenu</key><integer>1</integer>
    <key>unlocked</key><true/>
  </dict>
  <key>comment</key><string>not a level</string>
  <key>nameless</key>
  <dict><key>positionInMenu</key><integer>2</integer></dict>
  <key>blank</key>
  <dict><key>fileName</key><string>   </string></dict>
</dict>
</plist>
)";

// Passes the length along with the pointer, so zero bytes inside the text reach the parser instead
// of ending it.
std::vector<LevelEntry> from_text(const std::string& s) {
  return parse_hub_list({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

TEST(LevelList, ReadsAnXmlList) {
  auto list = from_text(XML_LIST);
  // Two of the five entries are left. It is asserted because the lines below index into the list.
  ASSERT_EQ(list.size(), 2u);
  const auto& intro = list[0];
  EXPECT_EQ(intro.file_name, "vh2_Intro");
  // Without an altName the file name stands in for it.
  EXPECT_EQ(intro.alt_name, "vh2_Intro");
  EXPECT_TRUE(intro.unlocked_by_default);
  EXPECT_TRUE(intro.texts.empty());
  EXPECT_TRUE(intro.achievement.empty());
  EXPECT_FALSE(intro.cannot_skip);

  const auto& cellar = list[1];
  EXPECT_EQ(cellar.file_name, "vh2_Cellar");
  EXPECT_EQ(cellar.position, 4);
  EXPECT_EQ(cellar.alt_name, "Cellar");
  EXPECT_EQ(cellar.title, "Down the steps");
  EXPECT_FALSE(cellar.unlocked_by_default);
  // The integer 7 is turned into text. Text3 is absent because keys are matched with their letter
  // case.
  EXPECT_EQ(cellar.texts, (std::map<std::string, std::string>{{"text1", "Find the lamp."}, {"text2", "7"}}));
  EXPECT_EQ(cellar.success_text, "You found it.");
  EXPECT_EQ(cellar.achievement, (std::map<std::string, std::string>{{"id", "lamp"}, {"title", "Lamp lighter"}}));
  EXPECT_EQ(cellar.next_level, "vh2_Attic");
  EXPECT_TRUE(cellar.cannot_skip);  // the text NO is non-empty text
}

TEST(LevelList, SpokenRows) {
  auto list = from_text(XML_LIST);
  const auto& cellar = list[1];
  // Without a progress query the list's own `unlocked` value decides, which is false here.
  EXPECT_EQ(cellar.spoken(), "Level 4: Cellar; locked");
  // The query is asked with the level's file name, not with its key "cellar" or its altName.
  UnlockedQuery progress = [](const std::string& level) { return level == "vh2_Cellar"; };
  EXPECT_TRUE(cellar.is_unlocked(progress));
  EXPECT_EQ(cellar.spoken(progress), "Play Level 4: Cellar");
  UnlockedQuery nothing = [](const std::string&) { return false; };
  EXPECT_EQ(cellar.spoken(nothing), "Level 4: Cellar; locked");
  // Unlocked by default whatever the store says; spoken with its file name.
  EXPECT_EQ(list[0].spoken(nothing), "Play Level 1: vh2_Intro");
}

// Builds a list with libplist and writes it in the binary format.
class BinaryList {
 public:
  // The root owns the whole tree: plist_dict_set_item hands each node to its dictionary, so
  // freeing the root frees them all.
  BinaryList() : root_(plist_new_dict()) {}
  ~BinaryList() { plist_free(root_); }
  // The dictionary returned still belongs to the root. Callers add keys to it but must not free
  // it, nor use it after the BinaryList is gone.
  plist_t level(const std::string& key, const std::string& file) {
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "fileName", plist_new_string(file.c_str()));
    plist_dict_set_item(root_, key.c_str(), d);
    return d;
  }
  Bytes binary() const {
    char* out = nullptr;
    uint32_t len = 0;
    plist_to_bin(root_, &out, &len);
    Bytes b(out, out + len);
    // libplist allocated this buffer for the caller; the bytes were copied out on the line before.
    std::free(out);
    return b;
  }

 private:
  plist_t root_;
};

TEST(LevelList, ReadsABinaryListInMenuOrder) {
  BinaryList b;
  plist_dict_set_item(b.level("a", "vh2_B"), "positionInMenu", plist_new_uint(2));
  plist_dict_set_item(b.level("b", "vh2_A"), "positionInMenu", plist_new_uint(2));      // same place: by name
  // Blanks around the number are ignored, so this is place 3.
  plist_dict_set_item(b.level("c", "vh2_Text3"), "positionInMenu", plist_new_string(" 3 "));
  plist_dict_set_item(b.level("d", "vh2_Text30"), "positionInMenu", plist_new_string("3.0"));  // text 3.0 is 0
  // Reals are cut towards zero: 5.9 gives 5, and -1.5 below gives -1, not -2.
  plist_dict_set_item(b.level("e", "vh2_Real"), "positionInMenu", plist_new_real(5.9));
  plist_dict_set_item(b.level("f", "vh2_Neg"), "positionInMenu", plist_new_real(-1.5));
  // A boolean is not taken as a number: true gives place 0, the same as no place at all.
  plist_dict_set_item(b.level("g", "vh2_Bool"), "positionInMenu", plist_new_bool(1));
  b.level("h", "vh2_None");
  plist_t flags = b.level("i", "vh2_Flags");
  plist_dict_set_item(flags, "positionInMenu", plist_new_uint(9));
  // As a flag, any integer but 0 should count as true; 2 shows that the test is not for 1. The
  // empty text below counts as false, unlike the text NO in the XML list.
  plist_dict_set_item(flags, "unlocked", plist_new_uint(2));
  plist_dict_set_item(flags, "cannotSkip", plist_new_string(""));
  plist_dict_set_item(flags, "title", plist_new_real(2.5));
  plist_dict_set_item(flags, "altName", plist_new_bool(1));
  plist_dict_set_item(flags, "achievement", plist_new_string("not a dictionary"));

  auto bytes = b.binary();
  // Makes sure the binary reader is the one being tested, and not the XML one.
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "bplist");
  auto list = parse_hub_list(bytes);
  std::vector<std::pair<std::string, std::int64_t>> order;
  for (const auto& e : list) order.emplace_back(e.file_name, e.position);
  // Equal places are ordered by file name: the three at 0 were added as Text30, Bool, None and
  // come out as Bool, None, Text30.
  EXPECT_EQ(order, (std::vector<std::pair<std::string, std::int64_t>>{{"vh2_Neg", -1},
                                                                      {"vh2_Bool", 0},
                                                                      {"vh2_None", 0},
                                                                      {"vh2_Text30", 0},
                                                                      {"vh2_A", 2},
                                                                      {"vh2_B", 2},
                                                                      {"vh2_Text3", 3},
                                                                      {"vh2_Real", 5},
                                                                      {"vh2_Flags", 9}}));
  // Place 9 is the highest, so the last entry is vh2_Flags.
  const auto& f = list.back();
  EXPECT_TRUE(f.unlocked_by_default);
  EXPECT_FALSE(f.cannot_skip);
  EXPECT_EQ(f.title, "2.5");
  // A boolean used as text becomes "True", and the real above becomes "2.5".
  EXPECT_EQ(f.alt_name, "True");
  // An achievement that is no dictionary is ignored, and the level itself is kept.
  EXPECT_TRUE(f.achievement.empty());
}

// A place past the 64-bit range is held at its end and sorts last; it neither
// wraps round to the front nor counts as 0.
TEST(LevelList, OutOfRangePlacesAreHeldAtTheEnds) {
  struct Case {
    const char* file;
    const char* value;  // the XML element
    std::int64_t position;
  };
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  // 18446744073709551615 is 2^64 - 1, whose bits read as a signed number are -1. The entry with a
  // real -1 shows that the two are told apart. 9223372036854775808 is 2^63, one more than the
  // largest signed value.
  const Case cases[] = {
      {"vh2_A", "<integer>1</integer>", 1},
      {"vh2_Huge", "<integer>18446744073709551615</integer>", max},
      {"vh2_Past", "<integer>9223372036854775808</integer>", max},
      {"vh2_MinusOne", "<integer>-1</integer>", -1},
      {"vh2_Far", "<real>1e300</real>", max},
      {"vh2_FarBack", "<real>-1e300</real>", min},
      {"vh2_Text", "<string>99999999999999999999</string>", max},
      {"vh2_TextBack", "<string>-99999999999999999999</string>", min},
  };
  std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
  for (const auto& c : cases) {
    // The file name is used as the key too, so each entry is distinct.
    xml += std::string("<key>") + c.file + "</key><dict><key>fileName</key><string>" + c.file +
           "</string><key>positionInMenu</key>" + c.value + "</dict>";
  }
  xml += "</dict></plist>";
  auto list = from_text(xml);
  ASSERT_EQ(list.size(), std::size(cases));
  std::map<std::string, std::int64_t> got;
  for (const auto& e : list) got[e.file_name] = e.position;
  // `got[]` gives 0 for a name that is missing. No case expects 0, so a lost entry shows up as a
  // failure.
  for (const auto& c : cases) EXPECT_EQ(got[c.file], c.position) << c.file << " " << c.value;
  std::vector<std::string> order;
  for (const auto& e : list) order.push_back(e.file_name);
  // Two entries share the lowest place and four the highest; within each group the file name
  // decides.
  EXPECT_EQ(order, (std::vector<std::string>{"vh2_FarBack", "vh2_TextBack", "vh2_MinusOne", "vh2_A", "vh2_Far",
                                             "vh2_Huge", "vh2_Past", "vh2_Text"}));
}

// Values nested thousands deep (a title of arrays in arrays) would take the
// reader's text conversion past the end of its stack: such a list is empty.
TEST(LevelList, ANestingDeeperThanAnyListIsAnEmptyList) {
  // Puts `depth` arrays around one text inside the title. The XML is well formed at any depth, so
  // a refusal is due to the nesting alone.
  auto list_with_title = [](int depth) {
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><dict>"
                      "<key>fileName</key><string>vh2_A</string><key>title</key>";
    for (int i = 0; i < depth; ++i) xml += "<array>";
    xml += "<string>deep</string>";
    for (int i = 0; i < depth; ++i) xml += "</array>";
    return xml + "</dict></dict></plist>";
  };
  // Shallow nesting is still read, with one pair of brackets per array.
  EXPECT_EQ(from_text(list_with_title(3)).at(0).title, "[[[deep]]]");
  EXPECT_TRUE(from_text(list_with_title(40000)).empty());
  // The binary form, converted to XML on the way, too.
  plist_t deep = nullptr;
  // 1000 levels are few enough for libplist to build and free here, where it is called directly,
  // yet more than parse_hub_list accepts.
  auto xml = list_with_title(1000);
  plist_from_memory(xml.data(), static_cast<std::uint32_t>(xml.size()), &deep);
  ASSERT_NE(deep, nullptr);
  char* bin = nullptr;
  std::uint32_t len = 0;
  plist_to_bin(deep, &bin, &len);
  // The binary buffer is separate from the tree, so the tree can go first.
  plist_free(deep);
  ASSERT_NE(bin, nullptr);
  Bytes bytes(bin, bin + len);
  std::free(bin);
  EXPECT_TRUE(parse_hub_list(bytes).empty());
}

// A hand-made binary list: `depth` arrays, each holding the next, the last empty;
// with `cycle` the first holds itself instead.
Bytes binary_chain(std::uint32_t depth, bool cycle = false) {
  // The parts follow the binary format's order: header, objects, a table of their offsets, and a
  // 32-byte trailer that a reader starts from.
  Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  // Writes the low `n` bytes of `v`, highest first, as the format wants: put(1, 4) gives 00 00 00
  // 01.
  auto put = [&](std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  std::vector<std::uint32_t> offsets;
  for (std::uint32_t i = 0; i < depth; ++i) {
    // The offset is taken before the object is written. An object is 5 bytes long, so number 2
    // begins at 8 + 2 * 5 = 18.
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    // The marker's high half means array and its low half is the count, so one 4-byte reference
    // follows. In a cycle it is the object's own number.
    out.push_back(0xA1);
    put(cycle ? i : i + 1, 4);
  }
  // The closing empty array gets number `depth`, the one the last link refers to, so the chain has
  // depth + 1 objects.
  offsets.push_back(static_cast<std::uint32_t>(out.size()));
  out.push_back(0xA0);
  // Must be read before the table is appended, as the trailer has to give its start.
  const std::uint64_t table = out.size();
  for (auto o : offsets) put(o, 4);
  // With the two size bytes and three 8-byte numbers, these six zeros make up the 32 bytes of the
  // trailer.
  put(0, 6);
  out.push_back(4);  // offset size
  out.push_back(4);  // reference size
  put(offsets.size(), 8);
  put(0, 8);  // the top object
  put(table, 8);
  return out;
}

// libplist builds and frees its tree recursively: a list nested a few hundred
// thousand deep must be refused before it builds one, or the program runs off
// the end of its stack. An empty list, like any other unreadable one.
TEST(LevelList, AListTooDeepForTheReaderIsRefusedBeforeItIsBuilt) {
  constexpr int DEPTH = 200000;
  std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><dict>"
                    "<key>fileName</key><string>vh2_A</string><key>title</key>";
  for (int i = 0; i < DEPTH; ++i) xml += "<array>";
  for (int i = 0; i < DEPTH; ++i) xml += "</array>";
  xml += "</dict></dict></plist>";
  const Bytes xml_bytes(xml.begin(), xml.end());
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The cycle is a file of a few dozen bytes that nests without end when followed, so the depth
  // cannot be judged from the file's size.
  const Case cases[] = {
      {"XML", xml_bytes},
      {"binary", binary_chain(DEPTH)},
      {"binary with a cycle", binary_chain(3, true)},
  };
  for (const auto& c : cases) EXPECT_TRUE(parse_hub_list(c.bytes).empty()) << c.name;
  // Comments and empty containers do not count; a shallow list still reads
  // (binary ones: BinaryTextsWithZeroBytesAreRead).
  const std::string commented = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><!-- <array><array> -->"
                                "<key>a</key><dict><key>fileName</key><string>vh2_A</string><key>title</key>"
                                "<array/></dict></dict></plist>";
  EXPECT_EQ(from_text(commented).at(0).file_name, "vh2_A");
}

TEST(LevelList, AnythingUnreadableIsAnEmptyList) {
  // In turn: nothing, plain text, a binary header with no valid body, an array at the top, a list
  // cut short, and a text at the top.
  const char* cases[] = {"", "not a plist", "bplist00garbage", "<plist><array><string>x</string></array></plist>",
                         "<plist><dict><key>a</key>", "<?xml version=\"1.0\"?><plist><string>x</string></plist>"};
  for (auto c : cases) EXPECT_TRUE(from_text(c).empty()) << c;
}

TEST(LevelList, BinaryTextsWithZeroBytesAreRead) {
  // Found by fuzzing: a UTF-16 string holding U+0000 once made libplist's copying
  // getter abort the program.
  auto bytes = test::read_file(fs::path(ASSETS_TEST_DATA) / "nul_in_string.bplist");
  auto list = from_text(bytes);
  ASSERT_EQ(list.size(), 2u);
  // The zero byte stays part of the name instead of cutting it off there.
  EXPECT_NE(list[0].file_name.find('\0'), std::string::npos);
  EXPECT_EQ(list[0].position, 1);
  EXPECT_EQ(list[1].file_name, "vh2_A");

  // A key with a zero byte (which libplist's key getter asserts on) is read too.
  auto keyed = from_text(test::read_file(fs::path(ASSETS_TEST_DATA) / "nul_in_key.bplist"));
  EXPECT_EQ(keyed.size(), 2u);
}

TEST(LevelList, LoadsThroughTheDataPack) {
  TempDir dir;
  // Nothing is mounted yet, so this looks on the disk, in an empty folder.
  EXPECT_TRUE(load_hub_list(dir.path()).empty());  // missing file
  // The folder "bundle" is never created on the disk, so the list can come from the pack alone.
  datapack::mount(std::make_shared<const Pack>(build_pack(
                      {{"levels/vesperhollow2_hubList.plist", Bytes(XML_LIST, XML_LIST + std::strlen(XML_LIST))}})),
                  dir / "bundle");
  auto list = load_hub_list(dir / "bundle");
  // Unmounts before the checks: a failing ASSERT_EQ leaves the test at once and would keep the
  // pack mounted for the tests after it.
  datapack::unmount();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(hub_list_path(dir / "bundle"), dir / "bundle" / "levels" / "vesperhollow2_hubList.plist");
  EXPECT_EQ(list[1].alt_name, "Cellar");
}

}  // namespace
}  // namespace vh2
