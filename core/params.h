#pragma once
// The parameter map that travels with every message on the bus.
//
// Maps are tiny (a handful of keys), so they are a flat list of (key, value)
// pairs searched in order: building one costs one allocation for the list and
// one per long string, and reading a key touches one cache line or two.
// Handlers always receive a map by const reference; the bus never copies a map
// per handler.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vh2 {

// A pair of reals: level coordinates, or any other two-component value.
struct Point {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

// An object of a level (the level itself, or an agent). The bus carries it as an
// opaque reference; receivers that know the concrete type may downcast.
class TriggerHost;

// One parameter value. `std::monostate` is the null value: what `Params::get`
// answers for a missing key, which every conversion reads as 0 / false.
using Param = std::variant<std::monostate, std::string, std::int64_t, double, bool, Point, TriggerHost*>;

class Params {
 public:
  using Entry = std::pair<std::string, Param>;

  Params() = default;
  // Later entries replace earlier ones of the same key.
  Params(std::initializer_list<Entry> entries);

  // Stores the value under the key, replacing an existing one in place.
  void set(std::string_view key, Param value);
  // Removes the key; true when it was there.
  bool erase(std::string_view key);

  // The value, or nullptr when the key is absent.
  const Param* find(std::string_view key) const;
  // The value, or the null value when the key is absent.
  const Param& get(std::string_view key) const;
  // The value when it is a string; nullptr when it is absent or of another kind.
  // Addressing by name relies on this: a missing `name` matches no object, not
  // even one whose name is empty.
  const std::string* find_text(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  // Entries in the order their keys were first set.
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // Same keys with equal values, in any order.
  friend bool operator==(const Params& a, const Params& b);

 private:
  std::vector<Entry> entries_;
};

}  // namespace vh2
