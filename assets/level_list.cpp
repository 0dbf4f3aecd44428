#include "assets/level_list.h"

#include <plist/plist.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/data_pack.h"

namespace vh2 {

namespace {

struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Read through the pointer and its length: the copying getter asserts (and so
// aborts) on a binary list whose string holds a zero byte.
std::string string_val(plist_t node) {
  std::uint64_t length = 0;
  const char* s = plist_get_string_ptr(node, &length);
  return s ? std::string(s, static_cast<std::size_t>(length)) : std::string();
}

std::string real_text(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

template <typename F>
void each_item(plist_t dict, F f) {
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(dict, &it);
  if (!it) return;
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(dict, it, &key, &value);
    if (!value) {
      std::free(key);
      break;
    }
    std::string k = key ? key : "";
    std::free(key);
    f(k, value);
  }
  std::free(it);
}

// A value as text: text itself, numbers and booleans in their usual written form.
std::string text_of(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_STRING:
      return string_val(node);
    case PLIST_UINT: {
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return std::to_string(static_cast<std::int64_t>(v));
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return real_text(v);
    }
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return b ? "True" : "False";
    }
    case PLIST_ARRAY: {
      std::string out = "[";
      for (std::uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i)
        out += (i ? ", " : "") + text_of(plist_array_get_item(node, i));
      return out + "]";
    }
    case PLIST_DICT: {
      std::string out = "{";
      bool first = true;
      each_item(node, [&](const std::string& k, plist_t v) {
        out += (first ? "" : ", ") + k + ": " + text_of(v);
        first = false;
      });
      return out + "}";
    }
    case PLIST_DATA: {
      std::uint64_t len = 0;
      const char* data = plist_get_data_ptr(node, &len);
      return data ? std::string(data, static_cast<std::size_t>(len)) : std::string();
    }
    default:
      return "";
  }
}

constexpr std::size_t MAX_LIST_DEPTH = 64;

// Whether containers nest deeper than `limit` under `root`, found without recursion.
bool deeper_than(plist_t root, std::size_t limit) {
  std::vector<std::pair<plist_t, std::size_t>> todo{{root, 0}};
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    const auto type = plist_get_node_type(node);
    if (type != PLIST_ARRAY && type != PLIST_DICT) continue;
    if (depth >= limit) return true;
    if (type == PLIST_ARRAY) {
      for (std::uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i)
        todo.emplace_back(plist_array_get_item(node, i), depth + 1);
    } else {
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      if (!it) continue;
      for (;;) {
        plist_t value = nullptr;
        // No key asked for: the key getter asserts on a zero byte in a binary list's key.
        plist_dict_next_item(node, it, nullptr, &value);
        if (!value) break;
        todo.emplace_back(value, depth + 1);
      }
      std::free(it);
    }
  }
  return false;
}

// The same question asked of the file's bytes, before libplist builds a tree
// of them: it builds and frees a tree recursively, so a list nested a few
// hundred thousand deep would take the program past the end of its stack
// before deeper_than could look at it. A binary list whose structure cannot
// be followed (references out of range, a cycle) counts as too deep too:
// libplist would refuse it or loop.
bool xml_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t at = 0;
  auto skip_past = [&](std::string_view end) {
    const auto found = text.find(end, at);
    at = found == std::string_view::npos ? text.size() : found + end.size();
  };
  while ((at = text.find('<', at)) != std::string_view::npos) {
    const auto rest = text.substr(at);
    if (rest.rfind("<!--", 0) == 0) {
      skip_past("-->");
      continue;
    }
    if (rest.rfind("<![CDATA[", 0) == 0) {
      skip_past("]]>");
      continue;
    }
    const auto close = text.find('>', at);
    if (close == std::string_view::npos) break;
    std::string_view tag = text.substr(at + 1, close - at - 1);
    at = close + 1;
    const bool closing = !tag.empty() && tag.front() == '/';
    if (closing) tag.remove_prefix(1);
    const bool empty = !tag.empty() && tag.back() == '/';
    const auto name_end = tag.find_first_of(" \t\r\n/");
    const auto name = tag.substr(0, name_end);
    if (name != "array" && name != "dict") continue;
    if (closing) {
      if (depth > 0) --depth;
    } else if (!empty && ++depth > limit) {
      return true;
    }
  }
  return false;
}

// A big-endian unsigned number of `size` bytes at `at`; none past the end.
std::optional<std::uint64_t> read_be(ByteView bytes, std::uint64_t at, std::uint64_t size) {
  if (size == 0 || size > 8 || at > bytes.size() || bytes.size() - at < size) return std::nullopt;
  std::uint64_t v = 0;
  for (std::uint64_t i = 0; i < size; ++i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return v;
}

bool binary_deeper_than(ByteView bytes, std::size_t limit) {
  const std::uint64_t size = bytes.size();
  if (size < 8 + 32) return false;  // too short to hold a list: libplist refuses it
  const std::uint64_t trailer = size - 32;
  const auto offset_size = static_cast<std::uint8_t>(bytes[trailer + 6]);
  const auto ref_size = static_cast<std::uint8_t>(bytes[trailer + 7]);
  const auto objects = read_be(bytes, trailer + 8, 8);
  const auto root = read_be(bytes, trailer + 16, 8);
  const auto table = read_be(bytes, trailer + 24, 8);
  if (!objects || !root || !table || *objects == 0 || *objects > size || *root >= *objects || *table >= size)
    return true;
  // One object's containers: its child references, where they start and how many.
  struct Container {
    std::uint64_t refs = 0;
    std::uint64_t count = 0;
  };
  auto container = [&](std::uint64_t object) -> std::optional<std::optional<Container>> {
    const auto offset = read_be(bytes, *table + object * offset_size, offset_size);
    if (!offset || *offset >= size) return std::nullopt;
    const auto marker = static_cast<std::uint8_t>(bytes[*offset]);
    const int type = marker >> 4;
    if (type != 0xA && type != 0xB && type != 0xC && type != 0xD) return std::optional<Container>();
    Container c;
    c.count = marker & 0x0F;
    c.refs = *offset + 1;
    if (c.count == 0x0F) {
      if (c.refs >= size) return std::nullopt;
      const auto int_marker = static_cast<std::uint8_t>(bytes[c.refs]);
      if ((int_marker >> 4) != 0x1 || (int_marker & 0x0F) > 3) return std::nullopt;
      const std::uint64_t n = 1ull << (int_marker & 0x0F);
      const auto count = read_be(bytes, c.refs + 1, n);
      if (!count) return std::nullopt;
      c.count = *count;
      c.refs += 1 + n;
    }
    if (type == 0xD) {
      // Keys are strings; only the values can hold containers.
      if (c.count > size) return std::nullopt;
      c.refs += c.count * ref_size;
    }
    if (c.count > size || c.refs > size || (size - c.refs) / (ref_size ? ref_size : 1) < c.count) return std::nullopt;
    return std::optional<Container>(c);
  };
  if (offset_size == 0 || offset_size > 8 || ref_size == 0 || ref_size > 8) return true;
  // Each object has an entry in the offset table, which lies inside the list.
  if (*objects > (size - *table) / offset_size) return true;
  // Heights of the containers already walked (0: none below), so a list that
  // shares one deep value many times is walked once; and which are on the way.
  std::vector<std::uint32_t> height(static_cast<std::size_t>(*objects), 0);
  std::vector<std::uint8_t> state(static_cast<std::size_t>(*objects), 0);  // 1 on the way, 2 done
  struct Step {
    std::uint64_t object;
    Container c;
    std::uint64_t next = 0;
  };
  auto first = container(*root);
  if (!first) return true;
  if (!*first) return false;
  std::vector<Step> way{{*root, **first}};
  state[*root] = 1;
  while (!way.empty()) {
    Step& step = way.back();
    if (step.next == step.c.count) {
      state[step.object] = 2;
      const std::uint32_t h = height[step.object];
      way.pop_back();
      if (!way.empty()) height[way.back().object] = std::max(height[way.back().object], h + 1);
      continue;
    }
    const auto child = read_be(bytes, step.c.refs + step.next * ref_size, ref_size);
    ++step.next;
    if (!child || *child >= *objects) return true;
    if (state[*child] == 1) return true;  // a cycle
    if (state[*child] == 2) {
      if (way.size() + height[*child] >= limit) return true;
      height[step.object] = std::max(height[step.object], height[*child] + 1);
      continue;
    }
    auto inner = container(*child);
    if (!inner) return true;
    if (!*inner) continue;
    if (way.size() >= limit) return true;
    state[*child] = 1;
    way.push_back({*child, **inner});
  }
  return false;
}

bool bytes_deeper_than(ByteView bytes, std::size_t limit) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.rfind("bplist00", 0) == 0) return binary_deeper_than(bytes, limit);
  return xml_deeper_than(text, limit);
}

bool truthy(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return b != 0;
    }
    case PLIST_UINT: {
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return v != 0;
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return v != 0;
    }
    case PLIST_STRING:
      return !string_val(node).empty();
    case PLIST_ARRAY:
      return plist_array_get_size(node) != 0;
    case PLIST_DICT:
      return plist_dict_get_size(node) != 0;
    case PLIST_DATA:
      return !text_of(node).empty();
    default:
      return node != nullptr;
  }
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string strip(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && is_space(s[a])) ++a;
  while (b > a && is_space(s[b - 1])) --b;
  return s.substr(a, b - a);
}

constexpr auto POSITION_MAX = std::numeric_limits<std::int64_t>::max();
constexpr auto POSITION_MIN = std::numeric_limits<std::int64_t>::min();

// libplist keeps every integer as 64 unsigned bits, so -1 and 2^64-1 read the
// same; only its written form tells them apart.
bool written_negative(plist_t node) {
  char* xml = nullptr;
  std::uint32_t size = 0;
  plist_to_xml(node, &xml, &size);
  if (!xml) return false;
  const bool negative = std::string_view(xml, size).find("<integer>-") != std::string_view::npos;
  std::free(xml);
  return negative;
}

// An integer stays, a real is truncated toward zero, text holding a whole number
// is that number; anything else is 0. A number past the 64-bit range is held at
// its end, so a huge place sorts last rather than wrapping round to the front.
std::int64_t position_of(plist_t node) {
  if (!node) return 0;
  switch (plist_get_node_type(node)) {
    case PLIST_UINT: {
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      if (v > static_cast<std::uint64_t>(POSITION_MAX) && !written_negative(node)) return POSITION_MAX;
      return static_cast<std::int64_t>(v);
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      if (std::isnan(v)) return 0;
      if (v >= 9.2e18) return POSITION_MAX;
      if (v <= -9.2e18) return POSITION_MIN;
      return static_cast<std::int64_t>(std::trunc(v));
    }
    case PLIST_STRING: {
      std::string s = strip(string_val(node));
      std::size_t at = s.size() > 1 && s[0] == '+' ? 1 : 0;
      if (s.size() == at || (at == 1 && s[1] == '-')) return 0;
      std::int64_t v = 0;
      auto r = std::from_chars(s.data() + at, s.data() + s.size(), v);
      if (r.ptr != s.data() + s.size()) return 0;
      if (r.ec == std::errc::result_out_of_range) return s[0] == '-' ? POSITION_MIN : POSITION_MAX;
      if (r.ec != std::errc()) return 0;
      return v;
    }
    default:
      return 0;
  }
}

std::string text_or(plist_t dict, const char* key, const std::string& fallback) {
  plist_t v = plist_dict_get_item(dict, key);
  return v ? text_of(v) : fallback;
}

LevelEntry entry_of(plist_t dict) {
  LevelEntry e;
  e.file_name = strip(text_or(dict, "fileName", ""));
  e.position = position_of(plist_dict_get_item(dict, "positionInMenu"));
  e.alt_name = text_or(dict, "altName", e.file_name);
  e.title = text_or(dict, "title", "");
  e.success_text = text_or(dict, "successText", "");
  e.next_level = text_or(dict, "nextLevel", "");
  plist_t unlocked = plist_dict_get_item(dict, "unlocked");
  e.unlocked_by_default = unlocked && truthy(unlocked);
  plist_t skip = plist_dict_get_item(dict, "cannotSkip");
  e.cannot_skip = skip && truthy(skip);
  each_item(dict, [&](const std::string& key, plist_t value) {
    if (key.rfind("text", 0) == 0) e.texts[key] = text_of(value);
  });
  plist_t achievement = plist_dict_get_item(dict, "achievement");
  if (achievement && plist_get_node_type(achievement) == PLIST_DICT)
    each_item(achievement, [&](const std::string& key, plist_t value) { e.achievement[key] = text_of(value); });
  return e;
}

}  // namespace

bool LevelEntry::is_unlocked(const UnlockedQuery& progress) const {
  if (unlocked_by_default) return true;
  return progress ? progress(file_name) : false;
}

std::string LevelEntry::spoken(const UnlockedQuery& progress) const {
  if (is_unlocked(progress)) return "Play Level " + std::to_string(position) + ": " + alt_name;
  return "Level " + std::to_string(position) + ": " + alt_name + "; locked";
}

std::filesystem::path hub_list_path(const std::filesystem::path& bundle_dir, const std::string& list_name) {
  return bundle_dir / "levels" / (list_name + "_hubList.plist");
}

std::vector<LevelEntry> parse_hub_list(ByteView bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return {};
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  const auto size = static_cast<std::uint32_t>(bytes.size());
  if (bytes_deeper_than(bytes, MAX_LIST_DEPTH)) return {};
  plist_t raw = nullptr;
  plist_from_memory(data, size, &raw);
  // Reading values as text (and converting a binary list) walks them
  // recursively: a list nested deeper than any real one (thousands of arrays
  // in a title) is no level list.
  if (raw && deeper_than(raw, MAX_LIST_DEPTH)) {
    plist_free(raw);
    return {};
  }
  if (raw && plist_is_binary(data, size)) {
    // A binary list can hold keys with zero bytes in them, on which libplist's
    // key getter asserts (and so aborts). Its XML form cannot: read that instead.
    char* xml = nullptr;
    std::uint32_t xml_size = 0;
    plist_to_xml(raw, &xml, &xml_size);
    plist_free(raw);
    raw = nullptr;
    if (xml) {
      plist_from_xml(xml, xml_size, &raw);
      std::free(xml);
    }
  }
  PlistPtr root(raw);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return {};
  std::vector<LevelEntry> out;
  each_item(root.get(), [&](const std::string&, plist_t value) {
    if (plist_get_node_type(value) != PLIST_DICT) return;
    auto e = entry_of(value);
    if (!e.file_name.empty()) out.push_back(std::move(e));
  });
  std::stable_sort(out.begin(), out.end(), [](const LevelEntry& a, const LevelEntry& b) {
    return a.position != b.position ? a.position < b.position : a.file_name < b.file_name;
  });
  return out;
}

std::vector<LevelEntry> load_hub_list(const std::filesystem::path& bundle_dir, const std::string& list_name) {
  try {
    return parse_hub_list(datapack::read_bytes(hub_list_path(bundle_dir, list_name)));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace vh2
