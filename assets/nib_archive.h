#pragma once
// Compiled interface archives (NIBArchive): a header of eight counts and offsets,
// then tables of keys, classes, values and objects. The game only reads the texts
// of labels and text views out of them.
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "assets/bytes.h"

namespace vh2::nib {

// An archive that cannot be decoded: no magic, an unknown value type, an index
// out of range, a read past the end of the file.
class NibError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view MAGIC = "NIBArchive";

struct ObjectRef {
  std::uint32_t index = 0;
  bool operator==(const ObjectRef&) const = default;
};
struct Null {
  bool operator==(const Null&) const = default;
};

// By type byte: 0 uint8, 1 int16, 2 int32, 3 int64 (all held as int64), 4 and 5
// booleans, 6 float, 7 double, 8 byte string, 9 null, 10 object reference.
using Value = std::variant<std::int64_t, bool, float, double, std::string, Null, ObjectRef>;

// A decoded archive: its tables, and the objects in table order. Names and values
// are held once and referred to by index, so an archive whose objects share runs
// of values costs no more than its own size.
struct Archive {
  struct Entry {
    std::size_t key = 0;  // into keys
    Value value;
  };
  struct Object {
    std::size_t cls = 0;  // into classes
    std::size_t first = 0, count = 0;  // the object's run of values
  };
  std::vector<std::string> keys;
  std::vector<std::string> classes;
  std::vector<Entry> values;
  std::vector<Object> objects;

  const std::string& class_name(const Object& o) const { return classes[o.cls]; }
  const std::string& key_name(const Entry& e) const { return keys[e.key]; }
  std::span<const Entry> values_of(const Object& o) const { return std::span(values).subspan(o.first, o.count); }
};

// Reads a variable-length integer at `at` (7 bits a byte, least significant group
// first, the byte with its top bit set is the last) and moves `at` past it.
std::uint64_t read_varint(ByteView bytes, std::size_t& at);

Archive decode(ByteView bytes);
// The archive at `path`, read through the data pack.
Archive decode(const std::filesystem::path& path);

// The texts of the labels and text views, in object order, each once.
std::vector<std::string> text_views(const Archive& archive);
std::vector<std::string> text_views(const std::filesystem::path& path);

}  // namespace vh2::nib
