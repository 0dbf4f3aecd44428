#pragma once
// Writing a NIBArchive, for tools that make interface archives (the credits) and
// for tests. The layout is the one decode() reads: header, objects, keys, values,
// classes.
#include "assets/nib_archive.h"

namespace vh2::nib {

// Appends the variable-length form of v.
void write_varint(Bytes& out, std::uint64_t v);

// The archive's bytes. Integers are written in the smallest of the four integer
// types that holds them.
Bytes encode(const Archive& archive);

// Builds archives object by object.
class ArchiveBuilder {
 public:
  // Adds an object of that class with its (key, value) pairs; returns its index.
  std::uint32_t add(const std::string& class_name, const std::vector<std::pair<std::string, Value>>& values);
  const Archive& archive() const { return archive_; }

 private:
  std::size_t index_of(std::vector<std::string>& names, const std::string& name);
  Archive archive_;
};

}  // namespace vh2::nib
