#pragma once
// One playable sound: a decoded file and, while started, a source borrowed from
// the engine's pool. Positioned sounds are one channel rendered through the
// HRTF at a level point; plain sounds go straight to the two ears.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "audio/audio_engine.h"
#include "audio/head_transform.h"
#include "audio/sound_kind.h"
#include "audio/sound_mix.h"
#include "audio/sound_spec.h"

namespace vh2 {

class Sound {
 public:
  // Made by AudioEngine::load with the buffer of the SoundSpec's own mode. A sound
  // that outlives its engine stays silent and harmless: play() then fails.
  Sound(AudioEngine& engine, SoundSpec spec, BufferMode mode, const BufferEntry& entry);
  ~Sound();
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  const SoundSpec& spec() const { return spec_; }
  // The player's volume group: from the kind the data gives the sound (SoundSpec::kind), else from its name.
  VolumeGroup group() const { return group_; }
  // Applies the group's volume again after the player changed it.
  void refresh_group_volume() { apply_mix(); }
  const std::string& name() const { return spec_.name; }
  double duration() const { return duration_; }
  AlId buffer() const { return buffer_; }
  std::optional<AlId> source() const;

  double gain() const { return gain_; }
  void set_gain(double value);
  double max_gain() const { return max_gain_; }
  void set_max_gain(double value);
  double dry_gain() const { return dry_gain_; }
  void set_dry_gain(double value);
  double wet_gain() const { return wet_gain_; }
  void set_wet_gain(double value);
  bool send_to_reverb() const { return send_to_reverb_; }
  void set_send_to_reverb(bool value);
  bool looping() const { return looping_; }
  void set_looping(bool value);
  bool spatialized() const { return spatialized_; }
  // Takes effect on the source at once; the buffer changes at the next play.
  void set_spatialized(bool value);
  const Vec3& planar() const { return planar_; }
  // A point with an infinite or not-a-number coordinate is ignored.
  void set_planar(const Vec3& point);
  void set_planar(double x, double y) { set_planar(Vec3{x, y, 0.0}); }
  const std::optional<ReverbMix>& reverb_mix() const { return reverb_mix_; }
  // Takes effect at the next re-projection. Throws std::invalid_argument when
  // min_distance is not below max_distance.
  void set_reverb_mix(const std::optional<ReverbMix>& mix);

  bool playing() const;
  bool paused() const;
  // Started and neither playing nor paused: it played to its end by itself.
  bool ended() const;
  bool started() const;
  // Playback position in seconds; 0 without a source.
  double offset() const;
  // True while playing plain from a one-channel file.
  bool plain_mono() const { return plain_mono_; }
  // The numbers last written to the source (or that would be).
  Mix mix() const;

  // From the beginning; restarts a playing sound.
  void play();
  // How many times play() has started it: a shared instance started anew by
  // someone else between two looks has a higher count.
  std::uint64_t starts() const { return starts_; }
  // Stops and gives the source back; the sound is no longer started.
  void stop();
  void pause();
  // Continues a paused sound; anything else is left alone.
  void resume();

  // Writes the head transform of planar (and the automatic mix) to the source.
  void update_position();

 private:
  struct ModeBuffer {
    AlId buffer;
    int file_channels;
  };
  // Forgets ids of a device that has since been closed.
  bool live() const;
  void forget_stale();
  const ModeBuffer& mode_buffer(BufferMode mode);
  int source_int(int param) const;
  void apply_mix();
  void apply_rolloff();
  void apply_direct_channels();
  void apply_position();

  // The engine while it exists; nullptr once it has been destroyed.
  AudioEngine* engine() const { return lifetime_.expired() ? nullptr : engine_; }

  AudioEngine* engine_;
  std::weak_ptr<const void> lifetime_;
  SoundSpec spec_;
  VolumeGroup group_;
  double duration_;
  std::uint64_t starts_ = 0;
  AlId buffer_;
  std::optional<AlId> source_;
  // The head-frame position last given to the source. The game places every
  // positioned sound each frame; handing OpenAL Soft an unchanged position
  // still makes its mixer work the voice's HRTF anew, so it is not handed again.
  std::optional<std::array<float, 3>> sent_position_;
  std::map<BufferMode, ModeBuffer> mode_buffers_;
  unsigned epoch_;
  bool plain_mono_ = false;
  double gain_;
  double max_gain_ = 1.0;
  double dry_gain_ = 1.0;
  double wet_gain_ = 0.0;
  bool send_to_reverb_ = false;
  bool looping_ = false;
  bool spatialized_;
  Vec3 planar_;
  std::optional<ReverbMix> reverb_mix_;
  bool started_ = false;
};

}  // namespace vh2
