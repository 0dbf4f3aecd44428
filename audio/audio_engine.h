#pragma once
// Everything that exists once per run on the OpenAL Soft side: the library, the
// device and context with the game's HRTF, the EFX reverb slot, a pool of
// sources, the decoded buffers, the head and the master volume.
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "audio/alsoft_config.h"
#include "audio/head_transform.h"
#include "audio/sound_kind.h"
#include "audio/sound_spec.h"
#include "audio/voice_duck.h"

namespace vh2 {

struct OpenAl;
struct Efx;
class Sound;
class WaveWriter;

using AlId = unsigned int;

enum class BufferMode { Spatial, Plain };

struct BufferEntry {
  AlId buffer = 0;
  double duration = 0.0;  // seconds
  int channels = 0;       // as uploaded
  int file_channels = 0;  // the file's own
};

struct ReverbSettings {
  double room_size = 2.1;
  double dampening = 5.0;
  double volume = 1.0;
  bool operator==(const ReverbSettings&) const = default;
};

struct EngineOptions {
  std::filesystem::path hrtf_dir;  // empty: the installed layout's HRTF folder
  std::filesystem::path library;   // empty: the installed layout's OpenAL Soft
  int sample_rate = 44100;
  std::string hrtf_name = "vesper_ircam_1050";
  int period_size = 512;
  bool want_reverb = true;
  std::filesystem::path config_file;  // empty: alsoft.ini in the temporary folder
  std::filesystem::path volume_file;  // empty: config/audio.json in the writable root
};

// No audio output device could be opened.
class NoAudioOutput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AudioEngine {
 public:
  static constexpr double MASTER_GAIN = 1.0;
  static constexpr double REVERB_ROOM_SIZE = 2.1;
  static constexpr double REVERB_DAMPENING = 5.0;
  static constexpr double REVERB_VOLUME = 1.0;
  static constexpr int MONO_SOURCES = 128;
  static constexpr int STEREO_SOURCES = 32;

  // Writes alsoft.ini (honouring VH2_AUDIO_OUTPUT), points ALSOFT_CONF at it,
  // loads OpenAL Soft and reads the master volume. Throws "OpenAL Soft not
  // found at ..." when the library is missing.
  explicit AudioEngine(EngineOptions options = {});
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  // Opens the default device with the named HRTF (on the "render:" output,
  // OpenAL Soft's loopback device in the device's own format: stereo 32-bit
  // float at the engine's rate). Throws NoAudioOutput when there is no device;
  // std::runtime_error when there is no context, the mix file cannot be made or
  // (with require_hrtf) the HRTF is not offered.
  AudioEngine& open(bool require_hrtf = true);
  void close();
  bool is_open() const { return device_ != nullptr; }

  // The output chosen by VH2_AUDIO_OUTPUT when the engine was made.
  const AudioOutput& output() const { return output_; }
  // Open on the "render:" output: the mix moves only when advance() asks.
  bool renders_on_demand() const { return render_ != nullptr; }
  // Mixes `seconds` more of the output on demand (whole samples, the rest
  // carried to the next call) and appends them to the mix file when there is
  // one; sounds' positions, ends and states move with it. Nothing on an output
  // that mixes in real time. Throws std::runtime_error when the file refuses them.
  void advance(double seconds);
  // What advance() has mixed since the device opened, and the wall-clock
  // seconds spent mixing it.
  double rendered_seconds() const;
  double mix_seconds() const { return mix_seconds_; }
  // Fills in the mix file's header and closes it; nothing more is written to it.
  // Throws std::runtime_error when the file cannot be finished (close() finishes
  // it too, but cannot report a failure).
  void finish_mix_file();

  // A new Sound for the SoundSpec; its file is decoded and uploaded the first time
  // it is needed in that mode.
  std::shared_ptr<Sound> load(const SoundSpec& spec);

  // Stores the head (level coordinates; orientation counter-clockwise from +X).
  void set_listener(const Vec3& position, double orientation_deg);
  void set_listener(double x, double y, double orientation_deg) { set_listener(Vec3{x, y, 0.0}, orientation_deg); }
  // Re-projects the positioned sounds that hold a source.
  void update_positions(const std::vector<std::shared_ptr<Sound>>& sounds);

  // The listener's own gain, under the master volume: 0 silences every sound of
  // the run (a silent run, the self-test), and a later change of the master
  // volume keeps it silent. Applied at once, and again when a device opens.
  void set_listener_gain(double gain);
  double listener_gain() const { return master_gain_; }

  double set_master_volume(double value, bool save = true);
  double adjust_master_volume(double db);
  double master_volume() const { return master_volume_; }
  double master_volume_db() const;

  // The player's volume of a group of sounds (voices, music, ambience and
  // beacons, effects) in decibels at or below 0, on top of the master volume;
  // applied at once to every sound that is playing.
  void set_group_volume_db(VolumeGroup group, double db);
  double group_volume_db(VolumeGroup group) const { return group_db_[static_cast<std::size_t>(group)]; }
  // The same as a gain factor.
  double group_volume(VolumeGroup group) const;
  // What a sound of the group plays at: the player's group volume, lowered by
  // the duck while a line plays unless the group is the voices.
  double group_gain(VolumeGroup group) const;

  // The engine's per-frame update, `dt` seconds on: while a recorded line (a
  // sound of the voices group) plays, the other groups step back (voice_duck.h);
  // a change reaches every playing sound of those groups at once.
  void update(double dt);
  // The duck now, in decibels at or below 0.
  double duck_db() const { return duck_.db(); }

  // Records the values; false without a reverb or when OpenAL refused them.
  bool set_reverb(double room_size, double dampening, double volume);
  const ReverbSettings& reverb_settings() const { return reverb_settings_; }

  // What open found out.
  const std::string& hrtf_status() const { return hrtf_status_; }
  int hrtf_status_code() const { return hrtf_status_code_; }
  // The device renders through an HRTF (enabled, or required by our configuration).
  bool hrtf_active() const;
  const std::string& device_name() const { return device_name_; }
  const std::vector<std::string>& available_hrtfs() const { return available_hrtfs_; }
  bool has_reverb() const { return reverb_slot_.has_value(); }
  std::optional<AlId> reverb_slot() const { return reverb_slot_; }
  bool want_reverb() const { return want_reverb_; }
  bool has_efx() const { return efx_ != nullptr; }
  int direct_channels_mode() const { return direct_channels_mode_; }
  // OpenAL's own description of itself (for the start-up line and self-test).
  std::string al_version() const;
  std::string al_extensions() const;
  std::string alc_extensions() const;

  const std::filesystem::path& hrtf_dir() const { return hrtf_dir_; }
  const std::string& hrtf_name() const { return hrtf_name_; }
  const std::filesystem::path& config_file() const { return config_file_; }
  const Vec3& head_position() const { return head_position_; }
  double head_orientation() const { return head_orientation_; }
  double distance_scale() const { return distance_scale_; }
  double reference_distance() const { return reference_distance_; }
  double rolloff_factor() const { return rolloff_factor_; }
  double max_distance() const { return max_distance_; }
  const std::string& mono_policy() const { return mono_policy_; }
  // The head transform of a level point, in OpenAL's axes.
  Vec3 openal_position(const Vec3& point) const;

  // For sounds: the pool, the buffers and the one flat-gain filter.
  AlId acquire_source();
  void release_source(AlId source);
  const BufferEntry& buffer(const SoundSpec& spec, BufferMode mode);
  // The shared low-pass filter set to a flat gain clamped to [0, 1]; 0 (no
  // filter) when EFX is unavailable.
  AlId _lowpass(double gain);
  const OpenAl& al() const { return *al_; }
  // Changes at every open and close, so a sound can tell that the ids it holds
  // belong to an earlier device.
  unsigned epoch() const { return epoch_; }
  // Expires with the engine, so a sound that outlives it leaves it alone.
  std::weak_ptr<const void> lifetime() const { return lifetime_; }
  std::size_t source_count() const { return all_sources_.size(); }
  std::size_t free_source_count() const { return free_sources_.size(); }
  std::size_t buffer_count() const { return buffers_.size(); }

 private:
  void check_al(const std::string& where) const;
  void setup_reverb();
  bool write_reverb();
  void apply_listener_gain();
  void release_device();

  std::shared_ptr<const OpenAl> al_;
  std::unique_ptr<Efx> efx_;
  AudioOutput output_;
  std::filesystem::path hrtf_dir_;
  std::string hrtf_name_;
  int sample_rate_;
  int period_size_;
  bool want_reverb_;
  std::filesystem::path config_file_;
  std::filesystem::path volume_file_;

  void* device_ = nullptr;   // ALCdevice*
  void* context_ = nullptr;  // ALCcontext*
  // alcRenderSamplesSOFT while the loopback device is open.
  void (*render_)(void* device, void* buffer, int frames) = nullptr;
  std::unique_ptr<WaveWriter> mix_file_;
  std::vector<float> mix_buffer_;
  double render_carry_ = 0.0;  // samples owed to the next advance
  unsigned long long rendered_frames_ = 0;
  double mix_seconds_ = 0.0;
  std::string hrtf_status_ = "not opened";
  int hrtf_status_code_ = -1;
  std::string device_name_ = "(unknown)";
  std::vector<std::string> available_hrtfs_;
  std::optional<AlId> reverb_effect_;
  std::optional<AlId> reverb_slot_;
  std::optional<AlId> lowpass_;
  ReverbSettings reverb_settings_;
  Vec3 head_position_;
  double head_orientation_ = 0.0;
  double distance_scale_ = DISTANCE_SCALE;
  double master_gain_ = MASTER_GAIN;
  double master_volume_;
  std::array<double, ALL_VOLUME_GROUPS.size()> group_db_{};
  VoiceDuck duck_;
  // Every sound made, for the group volumes to reach the ones playing.
  std::vector<std::weak_ptr<Sound>> made_;
  double reference_distance_ = 0.5;
  double rolloff_factor_ = 1.0;
  double max_distance_ = 1000.0;
  std::string mono_policy_ = "average";
  int direct_channels_mode_;
  std::map<std::pair<std::string, BufferMode>, BufferEntry> buffers_;
  std::vector<AlId> free_sources_;
  std::vector<AlId> all_sources_;
  unsigned epoch_ = 0;
  std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};

}  // namespace vh2
