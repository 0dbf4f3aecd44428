/*
 * Holds keyed values in a flat vector that is scanned from the front. Writes go through set, which
 * keeps keys unique, and get, find_text and equality are all built on find. A pointer from find
 * leads into the vector, so a later set or erase may leave it dangling.
 */
#include "core/params.h"

namespace vh2 {

namespace {
const Param NULL_PARAM{};
}

Params::Params(std::initializer_list<Entry> entries) {
  entries_.reserve(entries.size());
  for (const auto& [key, value] : entries) set(key, value);
}

void Params::set(std::string_view key, Param value) {
  for (auto& entry : entries_) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::string(key), std::move(value));
}

bool Params::erase(std::string_view key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

const Param* Params::find(std::string_view key) const {
  for (const auto& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

const Param& Params::get(std::string_view key) const {
  const Param* value = find(key);
  return value ? *value : NULL_PARAM;
}

const std::string* Params::find_text(std::string_view key) const {
  const Param* value = find(key);
  return value ? std::get_if<std::string>(value) : nullptr;
}

bool operator==(const Params& a, const Params& b) {
  // Keys are unique on both sides, so with equal sizes, finding each key of a in b also proves
  // that b has no extra key.
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const Param* other = b.find(key);
    if (!other || !(*other == value)) return false;
  }
  return true;
}

}  // namespace vh2
