/*
 * Decodes an archive's bytes into tables linked by index, then follows those links to collect
 * label texts. One cursor moves through the bytes, and running past the end throws NibError.
 * decode takes keys and classes before values and objects, because a value's key index and an
 * object's class index are checked against tables already filled. References between objects are
 * left unchecked there; text_views checks the ones it follows.
 */
#include "assets/nib_archive.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "assets/data_pack.h"
#include "assets/utf8.h"

namespace vh2::nib {

namespace {

// A cursor whose position never passes the end of the bytes; the subtraction in take relies on
// that.
class Reader {
 public:
  explicit Reader(ByteView bytes) : bytes_(bytes) {}

  void seek(std::uint64_t at) {
    if (at > bytes_.size()) cut_short(at);
    at_ = static_cast<std::size_t>(at);
  }
  std::size_t at() const { return at_; }

  ByteView take(std::uint64_t n) {
    // Compared with what remains, since adding a huge n to the position could wrap round and pass.
    if (n > bytes_.size() - at_) cut_short(at_);
    auto out = bytes_.subspan(at_, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
    return out;
  }
  std::uint64_t uint_le(std::size_t n) {
    auto b = take(n);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    return v;
  }
  std::uint64_t varint() { return read_varint(bytes_, at_); }
  std::string text(std::uint64_t n) {
    auto b = take(n);
    return utf8_replace_invalid({reinterpret_cast<const char*>(b.data()), b.size()});
  }

  [[noreturn]] static void cut_short(std::uint64_t at) {
    throw NibError("NIB archive cut short: read past the end at offset " + std::to_string(at));
  }

 private:
  ByteView bytes_;
  std::size_t at_ = 0;
};

struct Table {
  std::uint64_t count = 0, offset = 0;
};

// Types 1 and 2 go through a signed type of their own width, so bytes FF FF give -1, while type 0
// stays unsigned and FF gives 255.
Value read_value(Reader& r) {
  const auto type = r.take(1)[0];
  switch (type) {
    case 0: return static_cast<std::int64_t>(r.uint_le(1));
    case 1: return static_cast<std::int64_t>(static_cast<std::int16_t>(r.uint_le(2)));
    case 2: return static_cast<std::int64_t>(static_cast<std::int32_t>(r.uint_le(4)));
    case 3: return static_cast<std::int64_t>(r.uint_le(8));
    case 4: return true;
    case 5: return false;
    case 6: {
      auto bits = static_cast<std::uint32_t>(r.uint_le(4));
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    }
    case 7: {
      auto bits = r.uint_le(8);
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case 8: {
      // The bytes are kept as stored; text_views repairs invalid UTF-8 when it takes them as text.
      auto b = r.take(r.varint());
      return std::string(reinterpret_cast<const char*>(b.data()), b.size());
    }
    case 9: return Null{};
    case 10: return ObjectRef{static_cast<std::uint32_t>(r.uint_le(4))};
    default:
      throw NibError("value type " + std::to_string(type) + " at " + std::to_string(r.at()));
  }
}

}  // namespace

// Bytes 2C 81 give 0x2C + (1 << 7) = 172, the second byte ending the number.
std::uint64_t read_varint(ByteView bytes, std::size_t& at) {
  std::uint64_t v = 0;
  for (unsigned shift = 0;; shift += 7) {
    if (at >= bytes.size()) Reader::cut_short(at);
    // Ten bytes bring the shift to 63; an eleventh would shift by 70, which is undefined for a
    // 64-bit value.
    if (shift >= 64) throw NibError("NIB archive has a variable-length integer too long at offset " + std::to_string(at));
    const std::uint8_t b = bytes[at++];
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (b & 0x80) return v;
  }
}

Archive decode(ByteView bytes) {
  if (bytes.size() < MAGIC.size() || std::memcmp(bytes.data(), MAGIC.data(), MAGIC.size()) != 0)
    throw NibError("not a NIB archive");
  Reader r(bytes);
  r.seek(MAGIC.size() + 8);  // two format numbers that nothing reads
  Table objects, keys, values, classes;
  // The header lists the tables in this order, which differs from the order they are read in
  // below.
  for (Table* t : {&objects, &keys, &values, &classes}) {
    t->count = r.uint_le(4);
    t->offset = r.uint_le(4);
  }

  Archive out;
  r.seek(keys.offset);
  // Nothing is reserved from the count, so an inflated one ends in a throw when the bytes run out,
  // not in a huge allocation.
  for (std::uint64_t i = 0; i < keys.count; ++i) out.keys.push_back(r.text(r.varint()));

  r.seek(classes.offset);
  for (std::uint64_t i = 0; i < classes.count; ++i) {
    auto length = r.varint();
    auto extras = r.varint();
    // Bounded before multiplying: 2^62 extras times 4 would wrap to 0 and skip nothing.
    if (extras > bytes.size() / 4) Reader::cut_short(r.at());
    r.take(extras * 4);
    // Closing zero bytes count towards the length and are stripped, so that names compare equal to
    // plain literals.
    auto name = r.text(length);
    while (!name.empty() && name.back() == '\0') name.pop_back();
    out.classes.push_back(std::move(name));
  }

  r.seek(values.offset);
  for (std::uint64_t i = 0; i < values.count; ++i) {
    auto key = r.varint();
    if (key >= out.keys.size())
      throw NibError("key index " + std::to_string(key) + " out of range at " + std::to_string(r.at()));
    out.values.push_back({static_cast<std::size_t>(key), read_value(r)});
  }

  r.seek(objects.offset);
  for (std::uint64_t i = 0; i < objects.count; ++i) {
    auto cls = r.varint();
    auto first = r.varint();
    auto count = r.varint();
    if (cls >= out.classes.size())
      throw NibError("class index " + std::to_string(cls) + " out of range at " + std::to_string(r.at()));
    // A run that reaches past the value table keeps the values that exist.
    const auto begin = std::min<std::uint64_t>(first, out.values.size());
    // With 10 values, first 8 and count 5 keep 2, and first 12 becomes an empty run at 10.
    // values_of therefore stays in range.
    const auto n = std::min<std::uint64_t>(count, out.values.size() - begin);
    out.objects.push_back({static_cast<std::size_t>(cls), static_cast<std::size_t>(begin), static_cast<std::size_t>(n)});
  }
  return out;
}

Archive decode(const std::filesystem::path& path) { return decode(datapack::read_bytes(path)); }

std::vector<std::string> text_views(const Archive& archive) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  // Many labels can share one string object: each is read once.
  std::unordered_set<std::size_t> read;
  for (const auto& o : archive.objects) {
    const auto& cls = archive.class_name(o);
    if (cls != "UILabel" && cls != "UITextView" && cls != "UIClassSwapper") continue;
    for (const auto& e : archive.values_of(o)) {
      const auto* ref = std::get_if<ObjectRef>(&e.value);
      if (!ref || archive.key_name(e) != "UIText") continue;
      // decode reads values before it knows how many objects there are, so the reference is tested
      // here, before it is used as an index.
      if (ref->index >= archive.objects.size())
        throw NibError("object reference " + std::to_string(ref->index) + " out of range");
      if (!read.insert(ref->index).second) continue;
      for (const auto& t : archive.values_of(archive.objects[ref->index])) {
        const auto* bytes = std::get_if<std::string>(&t.value);
        if (!bytes || archive.key_name(t) != "NS.bytes") continue;
        auto text = utf8_replace_invalid(*bytes);
        // Separate string objects can hold equal text, so repeats are also dropped by content,
        // after the repair; the first one fixes the order.
        if (seen.insert(text).second) out.push_back(std::move(text));
      }
    }
  }
  return out;
}

std::vector<std::string> text_views(const std::filesystem::path& path) { return text_views(decode(path)); }

}  // namespace vh2::nib
