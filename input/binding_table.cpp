#include "input/binding_table.h"

#include <cmath>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "util/json_file.h"
#include "util/paths.h"
#include "util/unreadable_file.h"

namespace vh2 {

namespace fs = std::filesystem;

namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Why a version member could not be used.
enum class Version { Readable, NotANumber };

// The version member read as a whole number: missing or null is 0, a real is cut
// to its whole part, a text must hold a whole number and nothing else. Anything
// else (a word, a boolean, an array, an object) is not a number at all.
std::pair<Version, long long> read_version(const nlohmann::ordered_json& file) {
  auto it = file.find(BindingTable::VERSION_KEY);
  if (it == file.end() || it->is_null()) return {Version::Readable, 0};
  const auto& v = *it;
  if (v.is_number_integer()) return {Version::Readable, v.get<long long>()};
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 9e18) return {Version::NotANumber, 0};
    return {Version::Readable, static_cast<long long>(std::trunc(d))};
  }
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) return {Version::NotANumber, 0};
    std::string t = s.substr(b, e - b + 1);
    size_t used = 0;
    try {
      long long n = std::stoll(t, &used, 10);
      if (used == t.size()) return {Version::Readable, n};
    } catch (const std::exception&) {
    }
    return {Version::NotANumber, 0};
  }
  return {Version::NotANumber, 0};
}

std::string element_text(const nlohmann::ordered_json& element) {
  if (element.is_string()) return element.get<std::string>();
  return element.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

BindingTable::BindingTable(Bindings defaults, std::string file_name, std::string what, int version)
    : defaults_(std::move(defaults)),
      file_name_(std::move(file_name)),
      what_(std::move(what)),
      version_(version),
      bindings_(defaults_) {}

std::vector<std::string> BindingTable::actions_for(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [action, names] : bindings_) {
    for (const auto& n : names) {
      if (same_name(n, name)) {
        out.push_back(action);
        break;
      }
    }
  }
  return out;
}

std::vector<std::string> BindingTable::names_for(ActionRef action) const {
  for (const auto& [a, names] : bindings_) {
    if (a == action.value()) return names;
  }
  return {};
}

void BindingTable::bind(ActionRef action, const std::vector<std::string>& names) {
  std::vector<std::string> lowered;
  lowered.reserve(names.size());
  for (const auto& n : names) lowered.push_back(lower_ascii(n));
  for (auto& [a, list] : bindings_) {
    if (a == action.value()) {
      list = std::move(lowered);
      return;
    }
  }
  bindings_.emplace_back(std::string(action.value()), std::move(lowered));
}

void BindingTable::reset() { bindings_ = defaults_; }

std::string BindingTable::describe_with(ActionRef action,
                                        const std::function<std::string(const std::string&)>& label) const {
  auto names = names_for(action);
  if (names.empty()) return "unbound";
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += " or ";
    out += label(names[i]);
  }
  return out;
}

fs::path BindingTable::default_path() const {
  try {
    return paths::config_dir() / file_name_;
  } catch (const fs::filesystem_error&) {
    // The folder cannot be made (a file stands in its place, say): the path
    // still names where the file belongs, and the write that follows fails
    // like any other, so the defaults serve the run.
    return paths::writable_root() / "config" / file_name_;
  }
}

fs::path BindingTable::save(const std::optional<fs::path>& path) const {
  fs::path target = path ? *path : path_ ? *path_ : default_path();
  nlohmann::json file = nlohmann::json::object();
  for (const auto& [action, names] : bindings_) file[action] = names;
  file[std::string(VERSION_KEY)] = version_;
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  if (!write_json_file(target, file)) {
    throw std::runtime_error("Could not write the bindings to " + target.string() + ".");
  }
  return target;
}

void BindingTable::load_file(const std::optional<fs::path>& path, bool write_default) {
  bindings_ = defaults_;
  path_ = path ? *path : default_path();

  auto read = read_player_json_ordered(*path_);
  // Unreadable, not JSON, not an object or nested too deep; or a version that
  // is not a number at all, most likely a hand edit gone wrong: the player's
  // bindings are in there somewhere, so the file is kept aside for them to
  // mend (never written over) and the defaults serve, written where it was.
  bool unreadable = read.state == FileState::Unreadable;
  long long version = 0;
  if (read.state == FileState::Read) {
    auto [readable, number] = read_version(read.value);
    unreadable = readable == Version::NotANumber;
    version = number;
  }
  if (unreadable && !set_aside_and_tell(*path_, what_, "the defaults apply")) return;
  if (read.state != FileState::Read || unreadable) {
    if (write_default) {
      try {
        save(*path_);
      } catch (const std::exception&) {
        // The defaults stay in force for this run.
      }
    }
    return;
  }
  const auto& file = read.value;

  // A file of another version would pin an older build's bindings over new
  // defaults: it is replaced.
  if (version != version_) {
    try {
      save(*path_);
    } catch (const std::exception&) {
    }
    return;
  }

  for (const auto& [key, value] : file.items()) {
    if (key == VERSION_KEY || !value.is_array()) continue;
    std::vector<std::string> names;
    for (const auto& element : value) names.push_back(element_text(element));
    bind(key, names);
  }
}

}  // namespace vh2
