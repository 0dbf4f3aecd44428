#include "util/settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "util/json_file.h"
#include "util/paths.h"
#include "util/unreadable_file.h"

namespace vh2 {

namespace {

bool is_toggle(std::string_view key) {
  return std::find(Settings::TOGGLES.begin(), Settings::TOGGLES.end(), key) != Settings::TOGGLES.end();
}
bool is_group_volume(std::string_view key) {
  return std::find(Settings::GROUP_VOLUMES.begin(), Settings::GROUP_VOLUMES.end(), key) !=
         Settings::GROUP_VOLUMES.end();
}
bool is_speech_number(std::string_view key) {
  return std::find(Settings::SPEECH_NUMBERS.begin(), Settings::SPEECH_NUMBERS.end(), key) !=
         Settings::SPEECH_NUMBERS.end();
}
bool is_string(std::string_view key) {
  return std::find(Settings::STRINGS.begin(), Settings::STRINGS.end(), key) != Settings::STRINGS.end();
}

// The value's text form, as a player would have written it.
std::string text_form(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  if (v.is_null()) return "None";
  return v.dump();
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool toggle_value(const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>();
  auto t = lower(text_form(v));
  return t == "1" || t == "true" || t == "yes" || t == "on";
}

// A number, or a text that is one and nothing else; the fallback otherwise.
double number_or(const nlohmann::json& v, double fallback);

double group_db_value(const nlohmann::json& v) {
  const double db = number_or(v, 0.0);
  return std::isnan(db) ? 0.0 : std::clamp(db, Settings::MIN_GROUP_DB, 0.0);
}

// A whole number from -100 to 100, or null (the server's own setting) for
// anything that is not a number.
nlohmann::json speech_number_value(const nlohmann::json& v) {
  const double n = number_or(v, std::nan(""));
  if (std::isnan(n)) return nullptr;
  return static_cast<int>(std::clamp(std::round(n), -100.0, 100.0));
}

// A voice's name goes into a line of the speech server's protocol: no control
// characters (a line end would end the command early).
std::string voice_name_value(const nlohmann::json& v) {
  std::string name = v.is_null() ? std::string() : text_form(v);
  std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  return name;
}

double turn_rate_value(const nlohmann::json& v) {
  double rate = number_or(v, Settings::DEFAULT_TURN_RATE);
  if (std::isnan(rate)) rate = Settings::DEFAULT_TURN_RATE;
  return std::clamp(rate, Settings::MIN_TURN_RATE, Settings::MAX_TURN_RATE);
}

double number_or(const nlohmann::json& v, double fallback) {
  double rate = fallback;
  if (v.is_number()) {
    rate = v.get<double>();
  } else if (v.is_string()) {
    // A text counts when the whole of it (surrounding blanks aside) is a number.
    const auto s = v.get<std::string>();
    const char* begin = s.c_str();
    char* end = nullptr;
    double parsed = std::strtod(begin, &end);
    if (end != begin) {
      while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
      if (*end == '\0') rate = parsed;
    }
  }
  return rate;
}

std::filesystem::path default_path() {
  auto dir = paths::writable_root() / "config";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);  // a failure shows up when saving
  return dir / "settings.json";
}

}  // namespace

nlohmann::json Settings::defaults() {
  nlohmann::json d = nlohmann::json::object();
  d[std::string(TURN_RATE)] = DEFAULT_TURN_RATE;
  for (auto k : TOGGLES) d[std::string(k)] = true;
  for (auto k : OFF_BY_DEFAULT) d[std::string(k)] = false;
  d["lastVersion"] = "";
  for (auto k : GROUP_VOLUMES) d[std::string(k)] = 0.0;
  for (auto k : SPEECH_NUMBERS) d[std::string(k)] = nullptr;
  d[std::string(SPEECH_VOICE)] = "";
  return d;
}

Settings::Settings() : Settings(default_path()) {}

Settings::Settings(std::filesystem::path path) : path_(std::move(path)), values_(defaults()) { load(); }

void Settings::load() {
  auto data = read_player_json(path_);
  if (data.state == FileState::Unreadable) {
    // The player's choices are in there somewhere: the file is kept for them
    // to mend, never written over; the defaults serve meanwhile and go where
    // it was, so the player finds a file to edit.
    unreadable_ = true;
    if (!set_aside_unreadable()) return;
  }
  if (data.state != FileState::Read) {
    save();
    return;
  }
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    auto found = data.value.find(it.key());
    if (found != data.value.end()) set(it.key(), *found, false);
  }
}

bool Settings::set_aside_unreadable() const {
  if (!unreadable_) return true;
  if (!set_aside_and_tell(path_, "settings", "the defaults apply")) return false;
  unreadable_ = false;
  return true;
}

void Settings::save() const {
  // An unreadable file that could not be moved aside at start is tried again;
  // until it moves, nothing is written over it.
  if (!set_aside_unreadable()) return;
  write_json_file(path_, values_);
}

nlohmann::json Settings::set(std::string_view key, const nlohmann::json& value, bool save_now) {
  nlohmann::json stored;
  if (is_string(key)) {
    stored = value.is_null() ? std::string() : text_form(value);
  } else if (is_toggle(key)) {
    stored = toggle_value(value);
  } else if (key == TURN_RATE) {
    stored = turn_rate_value(value);
  } else if (is_group_volume(key)) {
    stored = group_db_value(value);
  } else if (is_speech_number(key)) {
    stored = speech_number_value(value);
  } else if (key == SPEECH_VOICE) {
    stored = voice_name_value(value);
  } else {
    throw std::invalid_argument("unknown setting: " + std::string(key));
  }
  values_[std::string(key)] = stored;
  if (save_now) save();
  return stored;
}

nlohmann::json Settings::get(std::string_view key) const {
  auto it = values_.find(std::string(key));
  if (is_string(key)) {
    if (it == values_.end() || it->is_null()) return std::string();
    return text_form(*it);
  }
  if (is_toggle(key)) return it != values_.end() && toggle_value(*it);
  if (key == TURN_RATE) return it == values_.end() ? DEFAULT_TURN_RATE : turn_rate_value(*it);
  if (is_group_volume(key)) return it == values_.end() ? 0.0 : group_db_value(*it);
  if (is_speech_number(key)) return it == values_.end() ? nlohmann::json(nullptr) : speech_number_value(*it);
  if (key == SPEECH_VOICE) return it == values_.end() ? std::string() : voice_name_value(*it);
  throw std::invalid_argument("unknown setting: " + std::string(key));
}

void Settings::restore_defaults() {
  const std::string version = last_version();
  values_ = defaults();
  values_["lastVersion"] = version;
  save();
}

bool Settings::toggle(std::string_view key) { return set(key, !get(key).get<bool>()).get<bool>(); }

double Settings::adjust(std::string_view key, double delta) {
  return set(key, get(key).get<double>() + delta).get<double>();
}

double Settings::turn_rate() const { return get(TURN_RATE).get<double>(); }
void Settings::set_turn_rate(double value) { set(TURN_RATE, value); }
bool Settings::blind_intro() const { return get("blindIntro").get<bool>(); }
bool Settings::skip_ping() const { return get("skipPing").get<bool>(); }
bool Settings::skip_explanation() const { return get("skipExplanation").get<bool>(); }
bool Settings::pc_instructions() const { return get("pcInstructions").get<bool>(); }
bool Settings::shake_whoosh() const { return get("shakeWhoosh").get<bool>(); }
bool Settings::check_updates() const { return get("checkUpdates").get<bool>(); }
bool Settings::captions() const { return get("captions").get<bool>(); }
std::string Settings::last_version() const { return get("lastVersion").get<std::string>(); }

}  // namespace vh2
