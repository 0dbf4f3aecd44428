/*
 * Helpers that look up, set up and start sounds, and read the number in a level name. The pointer
 * forms do nothing for null, so the result of a failed lookup can be passed straight on.
 */
#include "entities/agent_sound.h"

#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/conversions.h"

namespace vh2 {

void play(Sound& sound, bool looping) {
  // Written on each start, so a looping flag left by an earlier use does not carry over.
  sound.set_looping(looping);
  sound.play();
}

void play(const std::shared_ptr<Sound>& sound, bool looping) {
  if (sound) play(*sound, looping);
}

void setup_reverb(Sound* sound, double dry_gain, double wet_gain) {
  if (!sound) return;
  sound->set_dry_gain(dry_gain);
  sound->set_wet_gain(wet_gain);
  sound->set_send_to_reverb(wet_gain > 0.0);
  sound->set_reverb_mix(REVERB);
}

void setup_reverb(const std::shared_ptr<Sound>& sound, double dry_gain, double wet_gain) {
  setup_reverb(sound.get(), dry_gain, wet_gain);
}

std::shared_ptr<Sound> named_sound(SoundBank& bank, const std::string& name, SoundMatch match) {
  if (name.empty()) return nullptr;
  switch (match) {
    case SoundMatch::EXACT: return bank.sound(name);
    case SoundMatch::PREFIX: return bank.any_sound_with_prefix(name);
    case SoundMatch::CONTAINING: return bank.any_sound_containing(name);
  }
  return nullptr;
}

// For "vh2_3_12" the text after the first underscore is "3_12", which is cut to "3", so the result
// is 3.
std::int64_t level_number(std::string_view name) {
  const std::size_t first = name.find('_');
  if (first == std::string_view::npos) return 0;
  std::string_view rest = name.substr(first + 1);
  // Only the piece up to the next "_" counts.
  const std::size_t second = rest.find('_');
  if (second != std::string_view::npos) rest = rest.substr(0, second);
  return ns_int(rest);
}

}  // namespace vh2
