/*
 * Builds archives object by object and writes them in the layout that decode reads. encode fills a
 * buffer per table before the header, because a table's offset depends on the sizes of those ahead
 * of it. ArchiveBuilder shares repeated names by index and appends an object's values as one
 * unbroken run, which first and count then describe.
 */
#include "assets/nib_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vh2::nib {

namespace {

void put_le(Bytes& out, std::uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_value(Bytes& out, const Value& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) {
    const auto v = *i;
    // The narrowest type that holds the number is chosen: 200 takes one byte as type 0, but -1
    // needs type 1, because type 0 is read back unsigned.
    if (v >= 0 && v <= 255) {
      out.push_back(0);
      put_le(out, static_cast<std::uint64_t>(v), 1);
    } else if (v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max()) {
      out.push_back(1);
      put_le(out, static_cast<std::uint64_t>(v), 2);
    } else if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
      out.push_back(2);
      put_le(out, static_cast<std::uint64_t>(v), 4);
    } else {
      out.push_back(3);
      put_le(out, static_cast<std::uint64_t>(v), 8);
    }
  } else if (const auto* b = std::get_if<bool>(&value)) {
    out.push_back(*b ? 4 : 5);
  } else if (const auto* f = std::get_if<float>(&value)) {
    std::uint32_t bits;
    std::memcpy(&bits, f, sizeof bits);
    out.push_back(6);
    put_le(out, bits, 4);
  } else if (const auto* d = std::get_if<double>(&value)) {
    std::uint64_t bits;
    std::memcpy(&bits, d, sizeof bits);
    out.push_back(7);
    put_le(out, bits, 8);
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    out.push_back(8);
    write_varint(out, s->size());
    out.insert(out.end(), s->begin(), s->end());
  } else if (std::holds_alternative<Null>(value)) {
    out.push_back(9);
  } else {
    out.push_back(10);
    put_le(out, std::get<ObjectRef>(value).index, 4);
  }
}

}  // namespace

// The inverse of read_varint: 172 is written as 2C 81, and 0 still takes one byte, 80.
void write_varint(Bytes& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v & 0x7F));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v | 0x80));
}

Bytes encode(const Archive& a) {
  Bytes objects, keys, values, classes;
  for (const auto& o : a.objects) {
    write_varint(objects, o.cls);
    write_varint(objects, o.first);
    write_varint(objects, o.count);
  }
  for (const auto& k : a.keys) {
    write_varint(keys, k.size());
    keys.insert(keys.end(), k.begin(), k.end());
  }
  for (const auto& v : a.values) {
    write_varint(values, v.key);
    put_value(values, v.value);
  }
  for (const auto& c : a.classes) {
    write_varint(classes, c.size() + 1);  // names are stored with a closing zero byte
    // No extras: decode skips four bytes for each one counted here.
    write_varint(classes, 0);
    classes.insert(classes.end(), c.begin(), c.end());
    classes.push_back(0);
  }
  Bytes out(MAGIC.begin(), MAGIC.end());
  put_le(out, 1, 4);
  put_le(out, 10, 4);
  // The first table starts at 50: 10 bytes of magic, 8 for the two numbers above, and four pairs
  // of 4-byte count and offset.
  std::uint64_t at = MAGIC.size() + 8 + 32;
  // This order serves both the header and the bodies; changing it would make decode take one table
  // for another.
  const std::pair<std::size_t, const Bytes*> tables[] = {
      {a.objects.size(), &objects}, {a.keys.size(), &keys}, {a.values.size(), &values}, {a.classes.size(), &classes}};
  for (const auto& [count, bytes] : tables) {
    put_le(out, count, 4);
    put_le(out, at, 4);
    at += bytes->size();
  }
  for (const auto& t : tables) out.insert(out.end(), t.second->begin(), t.second->end());
  return out;
}

// Returns the first match and appends only when there is none, so a name keeps its index as the
// list grows.
std::size_t ArchiveBuilder::index_of(std::vector<std::string>& names, const std::string& name) {
  auto it = std::find(names.begin(), names.end(), name);
  if (it != names.end()) return static_cast<std::size_t>(it - names.begin());
  names.push_back(name);
  return names.size() - 1;
}

std::uint32_t ArchiveBuilder::add(const std::string& class_name, const std::vector<std::pair<std::string, Value>>& values) {
  // The run's start is taken before the loop appends to the value table; taken later, it would
  // point past the object's own values.
  Archive::Object o{index_of(archive_.classes, class_name), archive_.values.size(), values.size()};
  for (const auto& [key, value] : values) archive_.values.push_back({index_of(archive_.keys, key), value});
  archive_.objects.push_back(o);
  // The index is the object's place in the table, so it can go into an ObjectRef in an object
  // added later.
  return static_cast<std::uint32_t>(archive_.objects.size() - 1);
}

}  // namespace vh2::nib
