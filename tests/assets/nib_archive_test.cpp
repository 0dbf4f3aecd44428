#include "assets/nib_archive.h"

#include <gtest/gtest.h>

#include <chrono>

#include "assets/data_pack.h"
#include "assets/nib_writer.h"
#include "assets/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace vh2::nib {
namespace {

using Pairs = std::vector<std::pair<std::string, Value>>;

TEST(Nib, VariableLengthIntegers) {
  struct Case {
    Bytes bytes;
    std::uint64_t value;
  } cases[] = {
      {{0x85}, 5},
      {{0x05, 0x81}, 133},
      {{0x80}, 0},
      {{0xFF}, 127},
      {{0x00, 0x80}, 0},
      {{0x7F, 0x7F, 0x81}, (1u << 14) | (0x7Fu << 7) | 0x7F},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}, 1ull << 63},
  };
  for (const auto& c : cases) {
    std::size_t at = 0;
    EXPECT_EQ(read_varint(c.bytes, at), c.value);
    EXPECT_EQ(at, c.bytes.size());
    Bytes again;
    write_varint(again, c.value);
    std::size_t at2 = 0;
    EXPECT_EQ(read_varint(again, at2), c.value);
  }
  Bytes unfinished{0x05, 0x05};
  std::size_t at = 0;
  EXPECT_THROW(read_varint(unfinished, at), NibError);
  Bytes too_long(11, 0x00);
  too_long.push_back(0x81);
  at = 0;
  EXPECT_THROW(read_varint(too_long, at), NibError);
}

// An archive written out byte by byte, its tables in an unusual order (classes,
// values, keys, objects), so only the header's offsets can find them.
Bytes hand_made() {
  Bytes b{'N', 'I', 'B', 'A', 'r', 'c', 'h', 'i', 'v', 'e', 1, 0, 0, 0, 9, 0, 0, 0};
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // classes at 50: "UILabel" with one extra integer; "NSString" with a zero byte.
  Bytes classes{0x87, 0x81, 1, 2, 3, 4, 'U', 'I', 'L', 'a', 'b', 'e', 'l',
                0x89, 0x80, 'N', 'S', 'S', 't', 'r', 'i', 'n', 'g', 0};
  // values: UIText -> object 1; NS.bytes "Hi"; number -300 (int16); 2.5 as double.
  Bytes values{0x80, 10, 1, 0, 0, 0,  // key 0, ref 1
               0x81, 8, 0x82, 'H', 'i',  // key 1, bytes "Hi"
               0x82, 1, 0xD4, 0xFE,     // key 2, int16 -300
               0x82, 7, 0, 0, 0, 0, 0, 0, 4, 0x40};  // key 2, double 2.5
  Bytes keys{0x86, 'U', 'I', 'T', 'e', 'x', 't', 0x88, 'N', 'S', '.', 'b', 'y', 't', 'e', 's',
             0x81, 'n'};
  Bytes objects{0x80, 0x80, 0x81,   // UILabel, values 0..0
                0x81, 0x81, 0x83};  // NSString, values 1..3
  const std::uint32_t at_classes = 50, at_values = at_classes + static_cast<std::uint32_t>(classes.size()),
                      at_keys = at_values + static_cast<std::uint32_t>(values.size()),
                      at_objects = at_keys + static_cast<std::uint32_t>(keys.size());
  u32(2), u32(at_objects), u32(3), u32(at_keys), u32(4), u32(at_values), u32(2), u32(at_classes);
  for (const Bytes* t : {&classes, &values, &keys, &objects}) b.insert(b.end(), t->begin(), t->end());
  return b;
}

TEST(Nib, DecodesAHandMadeArchive) {
  auto a = decode(hand_made());
  ASSERT_EQ(a.objects.size(), 2u);
  EXPECT_EQ(a.class_name(a.objects[0]), "UILabel");
  EXPECT_EQ(a.class_name(a.objects[1]), "NSString");
  auto label = a.values_of(a.objects[0]);
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(a.key_name(label[0]), "UIText");
  EXPECT_EQ(label[0].value, Value(ObjectRef{1}));
  auto str = a.values_of(a.objects[1]);
  ASSERT_EQ(str.size(), 3u);
  EXPECT_EQ(str[0].value, Value(std::string("Hi")));
  EXPECT_EQ(str[1].value, Value(std::int64_t{-300}));
  EXPECT_EQ(str[2].value, Value(2.5));
  EXPECT_EQ(text_views(a), (std::vector<std::string>{"Hi"}));
}

TEST(Nib, EveryValueTypeSurvivesAWriteAndARead) {
  ArchiveBuilder b;
  Pairs values{{"u8", std::int64_t{200}},       {"i16", std::int64_t{-2}},   {"i32", std::int64_t{70000}},
               {"i64", std::int64_t{-1} << 40}, {"yes", true},               {"no", false},
               {"f", 0.25f},                     {"d", -1e300},               {"b", std::string("\0\xFF", 2)},
               {"null", Null{}},                 {"ref", ObjectRef{0}}};
  b.add("Everything", values);
  auto a = decode(encode(b.archive()));
  ASSERT_EQ(a.objects.size(), 1u);
  auto got = a.values_of(a.objects[0]);
  ASSERT_EQ(got.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(a.key_name(got[i]), values[i].first);
    EXPECT_EQ(got[i].value, values[i].second) << values[i].first;
  }
}

TEST(Nib, TextViewsOfLabelsAndTextViewsOnly) {
  ArchiveBuilder b;
  auto text = [&](const std::string& s) { return b.add("NSString", {{"NS.bytes", s}}); };
  auto notice = text("Please wear headphones.");
  auto credits = text("Sound by the team.");
  auto button_text = text("Tap me");
  auto empty = b.add("NSString", {{"NS.length", std::int64_t{0}}});
  auto bad_utf8 = text("caf\xE9");
  b.add("UIView", {{"UIText", ObjectRef{button_text}}});
  b.add("UILabel", {{"UIText", ObjectRef{notice}}});
  b.add("UIButton", {{"UIText", ObjectRef{button_text}}});
  b.add("UITextView", {{"UIText", ObjectRef{credits}}, {"UIOther", ObjectRef{button_text}}});
  b.add("UILabel", {{"UIText", ObjectRef{notice}}});      // the same text again adds nothing
  b.add("UITextView", {{"UIText", ObjectRef{empty}}});    // no NS.bytes: nothing
  b.add("UILabel", {{"UIText", std::string("not a reference")}});
  b.add("UIClassSwapper", {{"UIText", ObjectRef{bad_utf8}}});
  auto texts = text_views(decode(encode(b.archive())));
  EXPECT_EQ(texts, (std::vector<std::string>{"Please wear headphones.", "Sound by the team.", "caf\xEF\xBF\xBD"}));
}

// Labels sharing one string object: the string is read once, not once per
// label (10,000 labels over a 100 KB string once took seconds).
TEST(Nib, ASharedStringIsReadOnce) {
  ArchiveBuilder b;
  std::string big(100 * 1024, 'a');
  auto shared = b.add("NSString", {{"NS.bytes", big}});
  auto other = b.add("NSString", {{"NS.bytes", std::string("Other")}});
  for (int i = 0; i < 10000; ++i) b.add("UILabel", {{"UIText", ObjectRef{shared}}});
  b.add("UILabel", {{"UIText", ObjectRef{other}}});
  const auto archive = decode(encode(b.archive()));
  const auto start = std::chrono::steady_clock::now();
  auto texts = text_views(archive);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], big);
  EXPECT_EQ(texts[1], "Other");
  // Once per label is a gigabyte of text to check and hash: seconds even on a
  // fast machine, where once takes a millisecond.
  EXPECT_LT(took, std::chrono::seconds(2));
}

Bytes small_archive() {
  ArchiveBuilder b;
  auto s = b.add("NSString", {{"NS.bytes", std::string("Hello")}});
  b.add("UILabel", {{"UIText", ObjectRef{s}}, {"n", 1.5}});
  return encode(b.archive());
}

TEST(Nib, BadArchivesFail) {
  auto good = small_archive();
  ASSERT_EQ(text_views(decode(good)), (std::vector<std::string>{"Hello"}));

  // Every cut of the file fails cleanly (the tables end at the very last byte).
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_THROW(decode(ByteView(good).first(n)), NibError) << n;
  }

  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::string message;
  } cases[] = {
      {"magic", [](Bytes& b) { b[0] = 'M'; }, "not a NIB archive"},
      {"value type",
       [](Bytes& b) {
         // The first value's type byte sits right after its one-byte key index.
         std::uint32_t at = b[38] | b[39] << 8;
         b[at + 1] = 11;
       },
       ""},
      {"key index", [](Bytes& b) { b[b[38] | b[39] << 8] = 0x8F; }, "key index 15 out of range"},
      {"class index", [](Bytes& b) { b[b[22] | b[23] << 8] = 0x85; }, "class index 5 out of range"},
      {"offset past the end", [](Bytes& b) { b[31] = 0x7F; }, "NIB archive cut short"},
  };
  for (const auto& c : cases) {
    auto bytes = good;
    c.damage(bytes);
    try {
      decode(bytes);
      ADD_FAILURE() << c.what << " decoded";
    } catch (const NibError& e) {
      std::string want = c.message;
      if (want.empty()) {
        std::uint32_t at = bytes[38] | bytes[39] << 8;
        want = "value type 11 at " + std::to_string(at + 2);
      }
      EXPECT_EQ(std::string(e.what()).rfind(want, 0), 0u) << c.what << ": " << e.what();
    }
  }
}

TEST(Nib, LenientCases) {
  // A reference past the object table fails text_views, which the About screen catches.
  ArchiveBuilder b;
  b.add("UILabel", {{"UIText", ObjectRef{9}}});
  EXPECT_THROW(text_views(decode(encode(b.archive()))), NibError);

  // A run of values that reaches past the value table keeps what exists.
  ArchiveBuilder c;
  c.add("NSString", {{"NS.bytes", std::string("kept")}});
  auto archive = c.archive();
  archive.objects[0].count = 1000;
  auto a = decode(encode(archive));
  ASSERT_EQ(a.values_of(a.objects[0]).size(), 1u);
  archive.objects[0].first = 50;
  a = decode(encode(archive));
  EXPECT_TRUE(a.values_of(a.objects[0]).empty());
}

TEST(Nib, ReadsThroughTheDataPack) {
  test::TempDir dir;
  datapack::mount(std::make_shared<const Pack>(build_pack({{"CreditsViewController.nib", small_archive()}})), dir / "b");
  EXPECT_EQ(text_views(dir / "b" / "CreditsViewController.nib"), (std::vector<std::string>{"Hello"}));
  EXPECT_THROW(text_views(dir / "b" / "Missing.nib"), FileNotFoundError);
  datapack::unmount();
}

}  // namespace
}  // namespace vh2::nib
