/*
 * Adds the speech rows to the settings menu: rate, pitch, volume and the choice of voice. A press
 * works out the new value, stores it in the settings, and then hands the voice a complete choice
 * read back from them, so storing must come first. What the player has not set falls back to the
 * speech server's own value where one is known. The rows keep references to the settings and the
 * voice, so both must outlive the menu.
 */
#include "shell/voice_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "accessibility/voice_control.h"
#include "assets/ascii.h"
#include "util/settings.h"

namespace vh2 {

namespace {

constexpr int VOICE_STEP = 10;

// The key is the name in the settings, and the last two words are spoken at the ends of the range.
// The texts are views of literals, so copying an entry into a row's function is cheap and leaves
// nothing dangling.
struct ParamWords {
  VoiceParam param;
  std::string_view key;
  std::string_view name;
  std::string_view lowest, highest;
};

constexpr std::array<ParamWords, 3> PARAMS = {{
    {VoiceParam::Rate, "speechRate", "Speech rate", "slowest", "fastest"},
    {VoiceParam::Pitch, "speechPitch", "Speech pitch", "lowest", "highest"},
    {VoiceParam::Volume, "speechVolume", "Speech volume", "quietest", "loudest"},
}};

// The value the voice has: the player's, else the server's own, when known.
std::optional<int> heard_value(const Settings& settings, const VoiceControl& voice, const ParamWords& p) {
  const auto stored = settings.get(p.key);
  // Anything stored that is not a number counts as not set by the player.
  if (stored.is_number()) return stored.get<int>();
  return voice.server_value(p.param);
}

std::string param_label(const ParamWords& p, std::optional<int> value) {
  std::string label(p.name);
  // With no known value there is no number to speak and no limit to compare with.
  if (!value) return label + ", as your speech server is set";
  label += ", " + std::to_string(*value);
  if (*value <= VOICE_MIN) label += ", " + std::string(p.lowest);
  if (*value >= VOICE_MAX) label += ", " + std::string(p.highest);
  return label;
}

MenuItem param_row(Settings& settings, VoiceControl& voice, const ParamWords& p) {
  MenuItem item(param_label(p, heard_value(settings, voice, p)), "adjust");
  item.adjust = [&settings, &voice, p](double delta) {
    // When neither the player nor the server gives a value, the first press steps from the factory
    // default.
    const int from = heard_value(settings, voice, p).value_or(factory_default(p.param));
    const int now = settings.set(p.key, next_voice_value(from, delta)).get<int>();
    voice.set_voice(voice_choice(settings));
    return param_label(p, now);
  };
  return item;
}

// The language of the player's locale ("en" of "en_GB.UTF-8"); empty for the
// C locale or none.
std::string player_language() {
  // The first variable with text decides, LC_ALL before LC_MESSAGES before LANG; an empty one
  // counts as unset.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    const std::string_view whole(value);
    const auto language = whole.substr(0, whole.find_first_of("_.@"));
    // Returns at once instead of trying the next variable, so "C.UTF-8" in LC_ALL gives no
    // language even when LANG names one.
    if (language == "C" || language == "POSIX") return "";
    return ascii_lower(language);
  }
  return "";
}

bool speaks(const SynthesisVoice& voice, const std::string& language) {
  // Without this test a voice that lists no language would match a player without one.
  if (language.empty()) return false;
  // Only the part before the region is compared, so "en-GB" and "en_US" both match "en". The
  // language passed in must already be lower case.
  return ascii_lower(std::string_view(voice.language).substr(0, voice.language.find_first_of("-_"))) == language;
}

// The voices a player steps through. A synthesizer such as espeak-ng lists
// every voice again with each of its variants (thousands of rows): only the
// voices themselves are offered, unless the server has nothing else. Those of
// the player's own language come first, the rest in the server's order. A
// variant written into settings.json by hand still speaks.
std::vector<SynthesisVoice> choosable(const VoiceList& list) {
  std::vector<SynthesisVoice> plain;
  for (const auto& v : list.voices) {
    if (v.variant.empty() || v.variant == "none") plain.push_back(v);
  }
  if (plain.empty()) plain = list.voices;
  const auto language = player_language();
  // The stable form keeps the server's order within both halves; with no known language nothing
  // moves.
  std::stable_partition(plain.begin(), plain.end(), [&](const SynthesisVoice& v) { return speaks(v, language); });
  return plain;
}

std::string voice_label(const std::string& name, const std::vector<SynthesisVoice>& voices) {
  if (name.empty()) return "Voice, your speech server's default";
  std::string label = "Voice, " + name;
  // The position counts from 1 and leaves out the server's default. A name that is not in the
  // list, such as a variant set by hand, is spoken without a position.
  for (std::size_t i = 0; i < voices.size(); ++i) {
    if (voices[i].name == name) {
      return label + ", " + std::to_string(i + 1) + " of " + std::to_string(voices.size());
    }
  }
  return label;
}

MenuItem voice_row(Settings& settings, VoiceControl& voice) {
  const auto key = Settings::SPEECH_VOICE;
  MenuItem item(voice_label(settings.get(key).get<std::string>(), choosable(voice.voices())), "adjust");
  item.adjust = [&settings, &voice, key](double delta) {
    const auto name = settings.get(key).get<std::string>();
    // Asked for again at each press, since the list may have arrived after the menu was built.
    // Until it is ready the stored voice stays unchanged.
    const auto list = voice.voices();
    const auto voices = choosable(list);
    if (list.state == VoiceList::State::Waiting) {
      return voice_label(name, voices) + ". The list of voices is not ready yet; try again in a moment.";
    }
    if (list.state == VoiceList::State::Unavailable || voices.empty()) {
      return voice_label(name, voices) + ". The speech server gave no list of voices.";
    }
    // The server's default first, then its voices, round and round.
    const int count = static_cast<int>(voices.size()) + 1;
    // Place 0 is the server's default. A stored name that is not in the list also starts there, so
    // the next press moves to the first or the last voice.
    int at = 0;
    for (int i = 1; i < count; ++i) {
      if (voices[static_cast<std::size_t>(i - 1)].name == name) at = i;
    }
    // The remainder of a negative number is negative in C++, hence the added count. With three
    // voices count is 4: back from 0 gives -1, then 3, the last voice; forward from 3 gives 0.
    at = ((at + (delta > 0 ? 1 : -1)) % count + count) % count;
    const std::string chosen = at == 0 ? "" : voices[static_cast<std::size_t>(at - 1)].name;
    settings.set(key, chosen);
    voice.set_voice(voice_choice(settings));
    return voice_label(chosen, voices);
  };
  return item;
}

}  // namespace

int next_voice_value(int value, double delta) {
  const double steps = static_cast<double>(value) / VOICE_STEP;
  // Moves to the next multiple of ten rather than adding ten: 45 goes up to 50 or down to 40, and
  // 50 goes to 60 or 40. The clamp then keeps the result in range.
  const double next = delta > 0 ? std::floor(steps + 1e-9) + 1 : std::ceil(steps - 1e-9) - 1;
  return std::clamp(static_cast<int>(next) * VOICE_STEP, VOICE_MIN, VOICE_MAX);
}

void add_voice_rows(Menu& menu, Settings& settings, VoiceControl* voice) {
  // Without a voice to control, one silent information row takes the place of all four.
  if (!voice) {
    MenuItem only(SCREEN_READER_VOICE_ROW, "info");
    only.sound = std::nullopt;
    menu.items.push_back(std::move(only));
    return;
  }
  for (const auto& p : PARAMS) menu.items.push_back(param_row(settings, *voice, p));
  menu.items.push_back(voice_row(settings, *voice));
}

}  // namespace vh2
