/*
 * Keeps the master volume as one key of a JSON settings file. Loading falls back to the default
 * when the file, the key or a usable number is absent, and clamps what it finds. The overloads
 * without a path use the default file and swallow exceptions, so a run goes on without stored
 * settings.
 */
#include "audio/master_volume.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "util/json_file.h"
#include "util/paths.h"

namespace vh2 {

namespace {

constexpr const char* KEY = "master_volume";

// A number, or text that reads wholly as a finite number.
bool as_number(const nlohmann::json& v, double& out) {
  if (v.is_number()) {
    out = v.get<double>();
    return std::isfinite(out);
  }
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  auto last = s.find_last_not_of(" \t\r\n");
  std::string trimmed = s.substr(first, last - first + 1);
  char* end = nullptr;
  double d = std::strtod(trimmed.c_str(), &end);
  // strtod stops at the first character it cannot use, so "0.5x" leaves end short and is refused;
  // "inf" parses fully but is not finite.
  if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(d)) return false;
  out = d;
  return true;
}

}  // namespace

std::filesystem::path default_audio_json() { return paths::config_dir() / "audio.json"; }

double load_master_volume(const std::filesystem::path& file) {
  auto doc = read_json_file(file);
  if (!doc || !doc->is_object()) return DEFAULT_MASTER_VOLUME;
  auto it = doc->find(KEY);
  if (it == doc->end()) return DEFAULT_MASTER_VOLUME;
  double v;
  if (!as_number(*it, v)) return DEFAULT_MASTER_VOLUME;
  return std::clamp(v, MIN_MASTER_VOLUME, MAX_MASTER_VOLUME);
}

double load_master_volume() {
  try {
    return load_master_volume(default_audio_json());
  } catch (...) {
    return DEFAULT_MASTER_VOLUME;  // no config folder: the default for this run
  }
}

void save_master_volume(double value, const std::filesystem::path& file) {
  auto doc = read_json_file(file);
  // Starts from the existing object so that its other keys survive; anything else is replaced by a
  // fresh object.
  nlohmann::json out = (doc && doc->is_object()) ? *doc : nlohmann::json::object();
  // Four decimals: 0.123456 is stored as 0.1235.
  out[KEY] = std::round(value * 10000.0) / 10000.0;
  write_json_file(file, out);
}

void save_master_volume(double value) {
  try {
    save_master_volume(value, default_audio_json());
  } catch (...) {
    // the config folder cannot be made: the volume lasts for this run only
  }
}

}  // namespace vh2
