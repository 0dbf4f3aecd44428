// The player's hands (shooting, beating, throwing, the empty hand), the clap,
// the jump, the nags for hands waved at nothing, and the underwater clock.
#include <algorithm>
#include <array>
#include <cmath>

#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/message_names.h"
#include "entities/agent_sound.h"
#include "entities/player.h"
#include "entities/player_target.h"
#include "world/level.h"

namespace vh2 {

namespace {

float f32(double v) { return static_cast<float>(v); }

// The two levels that nag a player who waves hands (or a knife) at nothing.
struct Waving {
  std::string_view level;
  bool knife;
  std::string_view line_prefix;
  std::size_t presses;
  double gap;  // the longest pause between two counted presses
};
constexpr std::array<Waving, 2> WAVING = {{
    {"vh2_1", false, "1_SPEECH_prompt_hands", 6, 1.5},
    {"vh2_15", true, "15_SPEECH_prompt_stop_slashing_UOS", 4, 3.0},
}};

constexpr std::string_view SHOOT = "shoot";
constexpr std::string_view THROW = "throw";
constexpr std::string_view STAB = "stab";
constexpr std::string_view BEAT = "beat";

}  // namespace

void Player::play_flat_with_reverb(const std::shared_ptr<Sound>& sound) const {
  if (!sound) return;
  sound->set_spatialized(false);
  setup_reverb_parameters(sound);
  play(sound, false);
}

// --- the hand press ---------------------------------------------------------------------

void Player::hand_pressed(const std::string& hand) {
  // The timer grows only in the player's tick, so even without a reload time a
  // second press needs one tick between them.
  if (!(reload_timer_ > reload_time_)) return;
  // Reset at the next drain, so that the agents answering this same press still
  // see the timer from before it.
  client_.dispatch_async([this] { reload_timer_ = 0.0f; });

  std::string action;
  if (hand == "L") {
    action = left_hand_action_;
    trigger("OnLeftHand");
  } else if (hand == "R") {
    action = right_hand_action_;
    trigger("OnRightHand");
  }

  if (action == SHOOT) return shoot();
  if (action == THROW) return throw_something();
  if (action == STAB || action == BEAT) return beat();

  if (!any_agent_in_reach_uses_hand()) count_wave(false, hand);
  if (!objects_in_range_.empty()) return;
  trigger("OnEmptyHand");
  const std::optional<std::string>& empty = hand == "L" ? empty_left_hand_sound_
                                            : hand == "R" ? empty_right_hand_sound_
                                                          : std::optional<std::string>();
  if (empty) play_flat_with_reverb(named_sound(bank_, *empty, SoundMatch::PREFIX));
}

bool Player::any_agent_in_reach_uses_hand() const {
  for (const std::string& name : objects_in_range_) {
    LevelAgent* agent = level_.agent(name);
    if (!agent || !agent->is_active()) continue;
    if (agent->has_trigger("OnLeftHand") || agent->has_trigger("OnRightHand")) return true;
    const auto* target = dynamic_cast<const PlayerTarget*>(agent);
    if (target && target->collected_by_hand()) return true;
  }
  return false;
}

// --- shooting ---------------------------------------------------------------------------------

std::vector<LevelAgent*> Player::shot_targets() const {
  struct Candidate {
    LevelAgent* agent;
    PlayerTarget* target;
    float distance;
  };
  std::vector<Candidate> found;
  for (LevelAgent* agent : level_.agents()) {
    auto* target = dynamic_cast<PlayerTarget*>(agent);
    if (!target) continue;
    if (target->target_kind() != PlayerTarget::ENEMY && target->target_kind() != PlayerTarget::FOLLOWER) continue;
    if (!agent->is_active() || target->is_dead() || !(target->target_radius() > 0.0)) continue;
    const Point at = agent->position();
    if (std::isnan(at.x) || std::isnan(at.y)) continue;
    const float dx = f32(at.x - position().x);
    const float dy = f32(at.y - position().y);
    const float distance = f32(std::sqrt(dx * dx + dy * dy));
    if (distance == 0.0f) continue;
    const float dot = f32(orientation_vector_.x * static_cast<double>(dx / distance) +
                          orientation_vector_.y * static_cast<double>(dy / distance));
    if (dot > f32(target->target_cone_dot()) && distance < f32(target->target_range()))
      found.push_back(Candidate{agent, target, distance});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  std::vector<LevelAgent*> out;
  out.reserve(found.size());
  for (const Candidate& c : found) out.push_back(c.agent);
  return out;
}

void Player::shoot() {
  shot_touched_a_target_ = false;
  if (shoot_sound_) {
    if (std::shared_ptr<Sound> shot = named_sound(bank_, *shoot_sound_, SoundMatch::CONTAINING)) {
      shot->set_spatialized(false);
      shot->set_send_to_reverb(true);
      shot->set_wet_gain(SHOOT_WET_GAIN);
      play(shot, false);
    }
  }
  trigger("OnShoot");
  const std::vector<LevelAgent*> targets = shot_targets();
  if (targets.empty()) {
    trigger("OnShootMissed");
  } else {
    for (std::size_t i = 0; i < targets.size(); ++i) {
      auto* target = dynamic_cast<PlayerTarget*>(targets[i]);
      if (i == 0)
        target->was_shot();
      else
        target->was_missed();
    }
  }
  client_.post(VGE_MESSAGE_PlayerDidShoot);
}

// --- beating ----------------------------------------------------------------------------------

void Player::beat() {
  shot_touched_a_target_ = false;
  // Every agent answers at once; those within the close cone mark the swing as touching.
  client_.post(VGE_MESSAGE_PlayerDidBeat);
  client_.dispatch_async([this] { finish_beat(); });
}

void Player::finish_beat() {
  if (!shot_touched_a_target_) count_wave(true, std::string());
  // A hit is heard through the beaten agent's own sound.
  if (shot_touched_a_target_ || beat_sound_.empty()) return;
  if (std::shared_ptr<Sound> miss = named_sound(bank_, beat_sound_, SoundMatch::EXACT)) {
    miss->set_spatialized(false);
    miss->set_send_to_reverb(true);
    miss->set_wet_gain(BEAT_WET_GAIN);
    play(miss, false);
  }
  trigger("OnBeatMissed");
}

// --- throwing -----------------------------------------------------------------------------------

void Player::throw_something() {
  const double step = f32(pixels_per_step_);
  const Point p = position();
  const Point v = orientation_vector_;
  Surface* near = level_.surface_for_position(p.x + v.x * step, p.y + v.y * step);
  Surface* far = level_.surface_for_position(p.x + v.x * 2 * step, p.y + v.y * 2 * step);
  // A pebble stops at the edge of a drop right ahead; otherwise it lands two steps out.
  Surface* landing = near && near->is_lethal() ? near : far;
  if (landing) landing->trigger_on_pebble();

  std::shared_ptr<Sound> sound;
  // A floor whose footsteps prefix is blank has none: "throw_" alone would
  // match the throw sound of any floor.
  if (landing && landing->footsteps_prefix && !landing->footsteps_prefix->empty())
    sound = named_sound(bank_, "throw_" + *landing->footsteps_prefix, SoundMatch::CONTAINING);
  else
    sound = named_sound(bank_, level_.hit_wall_sound, SoundMatch::EXACT);
  client_.post(VGE_MESSAGE_PlayerDidThrow);
  if (sound) {
    sound->set_send_to_reverb(true);
    play(sound, false);
  }
}

// --- the nags -----------------------------------------------------------------------------------

void Player::count_wave(bool knife, const std::string& hand) {
  const auto table = std::find_if(WAVING.begin(), WAVING.end(),
                                  [&](const Waving& w) { return w.level == level_.name() && w.knife == knife; });
  if (table == WAVING.end()) return;
  if (wave_line_ && wave_line_->playing()) return;

  const double now = bus().now();
  if (!wave_run_.empty()) {
    const WavePress& last = wave_run_.back();
    // Hands count only while they alternate.
    if (now - last.at > table->gap || (!knife && last.hand == hand)) wave_run_.clear();
  }
  wave_run_.push_back(WavePress{now, hand});
  if (wave_run_.size() < table->presses) return;
  wave_run_.clear();
  if (level_.highest_priority_playing_sound() > 0) return;
  if (voice_over_sound_ && voice_over_sound_->playing()) return;

  std::vector<std::string> candidates = bank_.names_with_prefix(std::string(table->line_prefix));
  // Never the same nag twice in a row when there is another.
  if (candidates.size() > 1 && wave_last_) std::erase(candidates, *wave_last_);
  if (candidates.empty()) return;
  const std::string line = candidates[static_cast<std::size_t>(rand()) % candidates.size()];
  std::shared_ptr<Sound> sound = named_sound(bank_, line, SoundMatch::EXACT);
  if (!sound) return;
  sound->set_spatialized(false);
  sound->set_wet_gain(0.0);
  sound->set_send_to_reverb(false);
  play(sound, false);
  wave_line_ = sound;
  wave_last_ = line;
  watch_line_end(sound);
}

// --- clap and jump ---------------------------------------------------------------------------------

void Player::clap() {
  if (disable_clap_) return;
  if (clap_sound_) play_flat_with_reverb(named_sound(bank_, *clap_sound_, SoundMatch::PREFIX));
  trigger("OnClap");
  update_clap_counter(bus().now());
}

void Player::update_clap_counter(double now) {
  clap_times_.push_back(now);
  while (clap_times_.size() >= 5) clap_times_.pop_front();
  float sum = 0.0f;
  for (std::size_t i = 1; i < clap_times_.size(); ++i)
    sum = f32(static_cast<double>(sum) + (clap_times_[i] - clap_times_[i - 1]));
  if (clap_times_.size() >= 3 && sum / static_cast<float>(clap_times_.size()) < 0.3f) {
    trigger("OnClapTooMuch");
    clap_times_.clear();
  }
}

void Player::jump() {
  if (jump_sound_) play_flat_with_reverb(named_sound(bank_, *jump_sound_, SoundMatch::PREFIX));
}

// --- the underwater clock -----------------------------------------------------------------------------

void Player::increase_underwater_duration(double dt) {
  if (!is_underwater_) return;
  underwater_duration_ = underwater_duration_ + f32(dt);
  const float limit = f32(underwater_max_duration_);
  if (underwater_duration_ > GAGGING_SHARE * limit && underwater_duration_ < limit && !gagging_) {
    trigger("OnGagging");
    start_gagging();
  }
  if (underwater_duration_ > limit && !drowning_) {
    drown();
    drowning_ = true;
  }
}

void Player::reset_underwater_duration() {
  underwater_duration_ = 0.0f;
  stop_gagging();
}

void Player::start_gagging() {
  if (gagging_sound_) {
    gagging_sound_instance_ = named_sound(bank_, *gagging_sound_, SoundMatch::EXACT);
    if (gagging_sound_instance_) {
      gagging_sound_instance_->set_spatialized(false);
      play(gagging_sound_instance_, true);
    }
  }
  gagging_ = true;
}

void Player::stop_gagging() {
  if (gagging_sound_instance_) {
    gagging_sound_instance_->stop();
    gagging_sound_instance_.reset();
  }
  gagging_ = false;
}

void Player::drown() {
  stop_gagging();
  client_.post(VGE_MESSAGE_DisableWalk);
  client_.post(VGE_MESSAGE_DisableHands);
  client_.post(VGE_MESSAGE_ShutDownLevel);
  if (drowning_sound_) gagging_sound_instance_ = named_sound(bank_, *drowning_sound_, SoundMatch::CONTAINING);
  if (!gagging_sound_instance_) {
    // Without a drowning sound to wait for, the level starts again at once
    // rather than leaving the player in a level that has been shut down.
    client_.dispatch_async([this] { restart_level("drown"); });
    return;
  }
  gagging_sound_instance_->set_spatialized(false);
  play(gagging_sound_instance_, false);
  level_.monitors().add(
      gagging_sound_instance_,
      [this](double position, double duration) {
        if (position < duration) return false;
        client_.dispatch_async([this] { restart_level("drown"); });
        return true;
      },
      owner());
}

void Player::restart_level(const std::string& cause) {
  // Loading the level that is playing counts as a loss with this cause.
  client_.post(VGE_MESSAGE_LoadLevelWithName, Params{{"name", level_.name()}, {"deathCause", cause}});
}

}  // namespace vh2
