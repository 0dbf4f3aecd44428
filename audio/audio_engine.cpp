/*
 * Owns the OpenAL device and context and what lives in them: buffers, a pool of sources, a
 * low-pass filter and an optional reverb slot. The constructor writes the library's configuration
 * and loads the library, open() builds the device and context, and load() then makes sounds on top
 * of them. The AL listener stays at the origin, and points are made relative to the head before
 * they reach OpenAL. With on-demand output the mix moves on only when advance() asks for samples.
 * Volume and ducking changes reach living sounds through weak pointers, so the engine does not
 * keep a sound alive.
 */
#include "audio/audio_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "audio/alsoft_config.h"
#include "audio/decode.h"
#include "audio/hrtf_status.h"
#include "audio/master_volume.h"
#include "audio/openal_api.h"
#include "audio/reverb.h"
#include "audio/sound.h"
#include "audio/wave_writer.h"
#include "util/paths.h"

namespace vh2 {

namespace {

ALCdevice* as_device(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* as_context(void* p) { return static_cast<ALCcontext*>(p); }

// Device names are bytes; anything that is not UTF-8 becomes U+FFFD.
std::string utf8_or_replaced(const char* text) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  std::size_t n = std::char_traits<char>::length(text);
  for (std::size_t i = 0; i < n;) {
    unsigned char c = s[i];
    // The lead byte's high bits give the length, 0 for a stray continuation byte or an impossible
    // lead. C3 A9 has length 2 and decodes to (3 << 6) | 0x29 = 0xE9; C0 80 also has length 2 but
    // decodes to 0, below the minimum of 0x80, and is rejected.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xc0) == 0x80;
    if (ok && len > 1) {
      // reject overlong forms, surrogates and values past U+10FFFF
      unsigned cp = c & (0xff >> (len + 1));
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3f);
      static const unsigned min_cp[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= min_cp[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      out.append(text + i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so a sequence cut short after two good bytes yields two
      // replacement characters.
      ++i;
    }
  }
  return out;
}

struct ReverbEnum {
  const char* name;
  ALenum param;
};
// The names must match those that reverb::reverb_params returns: write_reverb() looks up each one
// here, and a name without an entry throws std::logic_error.
constexpr ReverbEnum REVERB_ENUMS[] = {
    {"DECAY_TIME", AL_REVERB_DECAY_TIME},
    {"DECAY_HFRATIO", AL_REVERB_DECAY_HFRATIO},
    {"GAIN", AL_REVERB_GAIN},
    {"GAINHF", AL_REVERB_GAINHF},
    {"DIFFUSION", AL_REVERB_DIFFUSION},
    {"DENSITY", AL_REVERB_DENSITY},
    {"REFLECTIONS_GAIN", AL_REVERB_REFLECTIONS_GAIN},
    {"REFLECTIONS_DELAY", AL_REVERB_REFLECTIONS_DELAY},
    {"LATE_REVERB_GAIN", AL_REVERB_LATE_REVERB_GAIN},
    {"LATE_REVERB_DELAY", AL_REVERB_LATE_REVERB_DELAY},
    {"AIR_ABSORPTION_GAINHF", AL_REVERB_AIR_ABSORPTION_GAINHF},
    {"ROOM_ROLLOFF_FACTOR", AL_REVERB_ROOM_ROLLOFF_FACTOR},
    {"DECAY_HFLIMIT", AL_REVERB_DECAY_HFLIMIT},
};

ALenum reverb_enum(const std::string& name) {
  for (const auto& e : REVERB_ENUMS) {
    if (name == e.name) return e.param;
  }
  throw std::logic_error("no EFX reverb parameter " + name);
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
  return out.empty() ? "none" : out;
}

}  // namespace

// The reverb's energy for the room an engine opens with is worked out ahead.
static_assert(AudioEngine::REVERB_ROOM_SIZE == reverb::STARTING_ROOM_SIZE &&
              AudioEngine::REVERB_DAMPENING == reverb::STARTING_DAMPENING);
// write_reverb() takes its values from the settings object, so its defaults have to agree with the
// precomputed room as well as the engine's constants do.
static_assert(ReverbSettings{}.room_size == reverb::STARTING_ROOM_SIZE &&
              ReverbSettings{}.dampening == reverb::STARTING_DAMPENING);

AudioEngine::AudioEngine(EngineOptions options)
    : hrtf_dir_(options.hrtf_dir.empty() ? paths::hrtf_dir() : options.hrtf_dir),
      hrtf_name_(std::move(options.hrtf_name)),
      sample_rate_(options.sample_rate),
      period_size_(options.period_size),
      want_reverb_(options.want_reverb),
      config_file_(options.config_file.empty() ? paths::config_path() : options.config_file),
      volume_file_(std::move(options.volume_file)),
      direct_channels_mode_(AL_TRUE) {
  output_ = audio_output_from_environment();
  // This has to come before the library is loaded below, so that ALSOFT_CONF already names our
  // file when OpenAL Soft reads its configuration.
  install_alsoft_config(config_file_, alsoft_config_text(hrtf_folder_for_config(hrtf_dir_, config_file_.parent_path()),
                                                        period_size_, output_));
  al_ = OpenAl::load(options.library.empty() ? OpenAl::default_library() : options.library);
  master_volume_ = volume_file_.empty() ? load_master_volume() : load_master_volume(volume_file_);
}

AudioEngine::~AudioEngine() { close(); }

// Reading the AL error also clears it, and the error may stem from any earlier call. Code that
// wants the blame to fall on one call therefore empties the error with alGetError() before making
// it.
void AudioEngine::check_al(const std::string& where) const {
  const ALenum err = al_->alGetError();
  if (err != AL_NO_ERROR) throw std::runtime_error("AL error " + al_error_name(err) + " " + where);
}

// Does nothing when a device is already open, even if require_hrtf differs from the first call. A
// missing output throws NoAudioOutput, while later failures release whatever was built and pass
// the exception on, so that open() can be tried again.
AudioEngine& AudioEngine::open(bool require_hrtf) {
  if (device_) return *this;
  const auto& al = *al_;
  const bool on_demand = output_.kind == AudioOutput::Kind::Render;
  LPALCRENDERSAMPLESSOFT render = nullptr;
  ALCdevice* device = nullptr;
  if (on_demand) {
    // The loopback device mixes exactly the samples it is asked for, in the
    // format the device path uses, with the same configuration, HRTF and reverb.
    if (!al.alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
      throw NoAudioOutput("OpenAL Soft offers no loopback device (ALC_SOFT_loopback) to render on demand");
    auto open_loopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(al.alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        al.alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(al.alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open_loopback || !supported || !render)
      throw NoAudioOutput("OpenAL Soft's loopback device lacks an entry point");
    device = open_loopback(nullptr);
    if (!device) throw NoAudioOutput("could not open OpenAL Soft's loopback device");
    if (!supported(device, sample_rate_, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
      // The device is not yet stored in device_, so release_device() could not close it; it has to
      // be closed here before throwing.
      al.alcCloseDevice(device);
      throw NoAudioOutput("OpenAL Soft's loopback device cannot render stereo float at " +
                          std::to_string(sample_rate_) + " Hz");
    }
  } else {
    device = al.alcOpenDevice(nullptr);
  }
  if (!device) throw NoAudioOutput("could not open an OpenAL device");
  // Stored before the try block so that release_device() in the handler finds the device and
  // closes it.
  device_ = device;
  try {
    available_hrtfs_.clear();
    auto get_stringi =
        reinterpret_cast<LPALCGETSTRINGISOFT>(al.alcGetProcAddress(device, "alcGetStringiSOFT"));
    ALCint count = 0;
    if (get_stringi && al.alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) {
      al.alcGetIntegerv(device, ALC_NUM_HRTF_SPECIFIERS_SOFT, 1, &count);
    }
    int index = -1;
    for (ALCint i = 0; i < count; ++i) {
      const char* name = get_stringi(device, ALC_HRTF_SPECIFIER_SOFT, i);
      available_hrtfs_.push_back(name ? name : "");
      // The first data set with the wanted name wins. Its position in this list is the id that
      // ALC_HRTF_ID_SOFT expects, so an unnamed entry is still pushed, as an empty string, to keep
      // the two numberings in step.
      if (index < 0 && available_hrtfs_.back() == hrtf_name_) index = i;
    }
    if (index < 0 && require_hrtf) {
      throw std::runtime_error("the HRTF data set " + hrtf_name_ + " is not available: OpenAL Soft offered " +
                               join(available_hrtfs_) + ", and " + hrtf_name_ + ".mhr was expected in " +
                               hrtf_dir_.string() +
                               ". Falling back to OpenAL Soft's built-in HRTF would not give the game's spatial sound.");
    }

    std::vector<ALCint> attrs = {ALC_FREQUENCY,    sample_rate_, ALC_HRTF_SOFT,      ALC_TRUE,
                                 ALC_MONO_SOURCES, MONO_SOURCES, ALC_STEREO_SOURCES, STEREO_SOURCES};
    // Without a match, and with require_hrtf false, no id is passed: HRTF is still asked for, but
    // the library picks the data set.
    if (index >= 0) {
      attrs.push_back(ALC_HRTF_ID_SOFT);
      attrs.push_back(index);
    }
    // A loopback context has to be told its channel layout and sample type, since there is no
    // hardware to take them from. They are the pair checked above, and they fit the interleaved
    // float buffer in advance().
    if (on_demand) {
      attrs.insert(attrs.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT});
    }
    // OpenAL reads the attribute list up to a zero key.
    attrs.push_back(0);
    ALCcontext* context = al.alcCreateContext(device, attrs.data());
    if (!context) throw std::runtime_error("could not create an OpenAL context");
    context_ = context;
    al.alcMakeContextCurrent(context);

    ALCint status = 0;
    // Asked only after the context exists, because creating it is what applies the HRTF request.
    // The answer can differ from what was requested.
    al.alcGetIntegerv(device, ALC_HRTF_STATUS_SOFT, 1, &status);
    hrtf_status_code_ = status;
    hrtf_status_ = hrtf_status_label(status);
    const char* name = al.alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
    device_name_ = name && *name ? utf8_or_replaced(name) : "(unknown)";

    // Chooses the value for AL_DIRECT_CHANNELS_SOFT: the remix mode where offered, so that
    // channels with no matching output are mixed in and not dropped, else plain direct channels,
    // else off.
    if (al.alIsExtensionPresent("AL_SOFT_direct_channels_remix")) {
      direct_channels_mode_ = AL_REMIX_UNMATCHED_SOFT;
    } else if (al.alIsExtensionPresent("AL_SOFT_direct_channels")) {
      direct_channels_mode_ = AL_TRUE;
    } else {
      direct_channels_mode_ = AL_FALSE;
    }

    al.alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    al.alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    // The first three numbers are the forward direction, down negative z, and the last three the
    // up direction, positive y. Neither changes later; turning the head changes the positions of
    // the sources.
    const ALfloat orientation[] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    al.alListenerfv(AL_ORIENTATION, orientation);
    apply_listener_gain();
    check_al("after context setup");

    if (al.alcIsExtensionPresent(device, "ALC_EXT_EFX")) {
      try {
        efx_ = std::make_unique<Efx>(Efx::resolve(al));
      } catch (const std::exception&) {
        efx_.reset();  // an entry point is missing: no reverb and no filters
      }
    }
    if (want_reverb_) setup_reverb();
    if (on_demand) {
      if (!output_.wave_file.empty()) mix_file_ = std::make_unique<WaveWriter>(output_.wave_file, 2, sample_rate_);
      render_carry_ = 0.0;
      rendered_frames_ = 0;
      mix_seconds_ = 0.0;
      // Set last, so advance() stays idle until the context, the reverb and the mix file are all
      // in place.
      render_ = reinterpret_cast<void (*)(void*, void*, int)>(render);
    }
  } catch (...) {
    release_device();
    throw;
  }
  // The count changes on each successful open and again on close, the two moments at which AL ids
  // from before stop meaning anything.
  ++epoch_;
  return *this;
}

void AudioEngine::advance(double seconds) {
  if (!render_ || !device_ || !(seconds > 0.0)) return;
  render_carry_ += seconds * sample_rate_;
  // The tolerance keeps a step that is a whole number of samples, short by a
  // rounding error, from leaving its last sample to the next call.
  const auto frames = static_cast<long long>(std::floor(render_carry_ + 1e-6));
  if (frames <= 0) return;
  // After a step rounded up by the tolerance the carry is a hair below zero, which the next step
  // makes up for, so no drift builds up.
  render_carry_ -= static_cast<double>(frames);
  // Two floats per frame, left and right interleaved.
  mix_buffer_.resize(static_cast<std::size_t>(frames) * 2);
  const auto started = std::chrono::steady_clock::now();
  render_(device_, mix_buffer_.data(), static_cast<int>(frames));
  mix_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  rendered_frames_ += static_cast<unsigned long long>(frames);
  if (mix_file_) mix_file_->write(mix_buffer_.data(), static_cast<std::size_t>(frames));
}

// The writer is moved out first, so if close() throws, the exception reaches the caller and
// release_device() does not try the same file again. Later calls to advance() still mix but write
// nothing.
void AudioEngine::finish_mix_file() {
  if (!mix_file_) return;
  const auto file = std::move(mix_file_);
  file->close();
}

double AudioEngine::rendered_seconds() const { return static_cast<double>(rendered_frames_) / sample_rate_; }

// Reverb is optional, so a failure here is undone and swallowed. The two flags record which
// objects exist, so the handler deletes just those.
void AudioEngine::setup_reverb() {
  if (!efx_) {
    want_reverb_ = false;
    return;
  }
  const auto& al = *al_;
  ALuint effect = 0, slot = 0;
  bool have_effect = false, have_slot = false;
  try {
    al.alGetError();
    efx_->alGenEffects(1, &effect);
    check_al("alGenEffects");
    have_effect = true;
    efx_->alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    check_al("setting the reverb effect type");
    reverb_effect_ = effect;
    efx_->alGenAuxiliaryEffectSlots(1, &slot);
    check_al("alGenAuxiliaryEffectSlots");
    have_slot = true;
    // Both ids must be stored before write_reverb(), which returns false without them.
    reverb_slot_ = slot;
    if (!write_reverb()) throw std::runtime_error("reverb parameters refused");
    efx_->alAuxiliaryEffectSlotf(slot, AL_EFFECTSLOT_GAIN, 1.0f);
    efx_->alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_AUXILIARY_SEND_AUTO, AL_FALSE);
    check_al("after reverb setup");
  } catch (const std::exception&) {
    // The game runs without reverb: sounds fold their send into their gain.
    if (have_slot) efx_->alDeleteAuxiliaryEffectSlots(1, &slot);
    if (have_effect) efx_->alDeleteEffects(1, &effect);
    al.alGetError();
    reverb_slot_.reset();
    reverb_effect_.reset();
  }
}

// Sends the current settings to the effect object and attaches it to the slot again. Returns false
// when there is no reverb or when OpenAL refused a value; the error is emptied first so that an
// older one is not counted.
bool AudioEngine::write_reverb() {
  if (!efx_ || !reverb_effect_ || !reverb_slot_) return false;
  const auto& al = *al_;
  al.alGetError();
  const auto params =
      reverb::reverb_params(reverb_settings_.room_size, reverb_settings_.dampening, reverb_settings_.volume);
  for (const auto& p : params) {
    const ALenum e = reverb_enum(p.name);
    // The high-frequency limit is an integer switch in EFX and goes through alEffecti; the other
    // parameters are floats.
    if (e == AL_REVERB_DECAY_HFLIMIT) {
      efx_->alEffecti(*reverb_effect_, e, static_cast<ALint>(p.value));
    } else {
      efx_->alEffectf(*reverb_effect_, e, static_cast<ALfloat>(p.value));
    }
  }
  // A slot copies an effect's parameters only when the effect is attached.
  efx_->alAuxiliaryEffectSloti(*reverb_slot_, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(*reverb_effect_));
  return al.alGetError() == AL_NO_ERROR;
}

// The settings are kept even when the engine is closed or has no reverb, and the next open() that
// sets up a reverb uses them. The result tells whether they took effect now.
bool AudioEngine::set_reverb(double room_size, double dampening, double volume) {
  reverb_settings_ = ReverbSettings{room_size, dampening, volume};
  if (!is_open()) return false;
  return write_reverb();
}

void AudioEngine::apply_listener_gain() {
  // Two independent factors share the one listener gain: the gain set by the game and the player's
  // saved volume. Before the context exists nothing is sent, and open() calls this again.
  if (context_) al_->alListenerf(AL_GAIN, static_cast<ALfloat>(master_gain_ * master_volume_));
}

void AudioEngine::set_listener_gain(double gain) {
  if (std::isnan(gain)) return;
  master_gain_ = std::max(gain, 0.0);
  apply_listener_gain();
}

double AudioEngine::set_master_volume(double value, bool save) {
  // NaN leaves the volume as it was; anything else is clamped, so the value returned and saved may
  // differ from the one passed in.
  if (!std::isnan(value)) master_volume_ = std::clamp(value, MIN_MASTER_VOLUME, MAX_MASTER_VOLUME);
  apply_listener_gain();
  if (save) {
    if (volume_file_.empty()) {
      save_master_volume(master_volume_);
    } else {
      save_master_volume(master_volume_, volume_file_);
    }
  }
  return master_volume_;
}

double AudioEngine::adjust_master_volume(double db) {
  // Decibels become a factor on the present volume: +6 dB multiplies it by about 1.995, so 0.4
  // becomes about 0.798, before clamping.
  return set_master_volume(master_volume_ * std::pow(10.0, db / 20.0), true);
}

// The floor keeps a volume of zero from giving minus infinity; the lowest result is -120 dB.
double AudioEngine::master_volume_db() const { return 20.0 * std::log10(std::max(master_volume_, 0.000001)); }

bool AudioEngine::hrtf_active() const { return hrtf_status_active(hrtf_status_code_); }

std::string AudioEngine::al_version() const {
  const char* v = context_ ? al_->alGetString(AL_VERSION) : nullptr;
  return v ? v : "";
}

std::string AudioEngine::al_extensions() const {
  const char* v = context_ ? al_->alGetString(AL_EXTENSIONS) : nullptr;
  return v ? v : "";
}

std::string AudioEngine::alc_extensions() const {
  const char* v = device_ ? al_->alcGetString(as_device(device_), ALC_EXTENSIONS) : nullptr;
  return v ? v : "";
}

// Only stores the head's place. Sources already playing keep their old positions until
// update_positions() is called, so that call belongs after this one.
void AudioEngine::set_listener(const Vec3& position, double orientation_deg) {
  head_position_ = position;
  head_orientation_ = orientation_deg;
}

Vec3 AudioEngine::openal_position(const Vec3& point) const {
  return csl_to_openal(normalize_to_head(point, head_position_, head_orientation_, distance_scale_));
}

void AudioEngine::update_positions(const std::vector<std::shared_ptr<Sound>>& sounds) {
  for (const auto& s : sounds) {
    if (s && s->spatialized() && s->source()) s->update_position();
  }
}

std::shared_ptr<Sound> AudioEngine::load(const SoundSpec& spec) {
  const BufferMode mode = spec.spatialized ? BufferMode::Spatial : BufferMode::Plain;
  const BufferEntry& entry = buffer(spec, mode);
  // OpenAL does not place buffers with more than one channel in space, so such a sound would play
  // unpositioned without any error.
  if (mode == BufferMode::Spatial && entry.channels > 1) {
    throw std::runtime_error("positioned sound " + spec.name + " has " + std::to_string(entry.channels) +
                             " channels; it must have one");
  }
  auto sound = std::make_shared<Sound>(*this, spec, mode, entry);
  // Forgotten sounds are dropped as new ones come, so the list stays as long
  // as the sounds in use.
  std::erase_if(made_, [](const std::weak_ptr<Sound>& s) { return s.expired(); });
  made_.push_back(sound);
  return sound;
}

void AudioEngine::set_group_volume_db(VolumeGroup group, double db) {
  // Groups can only be turned down: the range is -60 to 0 dB, and a value that is not finite
  // counts as 0 dB, full volume.
  group_db_[static_cast<std::size_t>(group)] = std::isfinite(db) ? std::clamp(db, -60.0, 0.0) : 0.0;
  for (const auto& weak : made_) {
    if (auto sound = weak.lock(); sound && sound->group() == group) sound->refresh_group_volume();
  }
}

double AudioEngine::group_volume(VolumeGroup group) const {
  return std::pow(10.0, group_volume_db(group) / 20.0);
}

double AudioEngine::group_gain(VolumeGroup group) const {
  // Voices are left out of the ducking, since their playing is what sets it off.
  return group == VolumeGroup::Voices ? group_volume(group) : group_volume(group) * duck_.gain();
}

// One playing voice is enough to ask for ducking, so the search stops at the first. The other
// groups' sounds are refreshed only when the ducking step returns true, which spares them the work
// on other frames.
void AudioEngine::update(double dt) {
  bool voice = false;
  for (const auto& weak : made_) {
    if (auto sound = weak.lock(); sound && sound->group() == VolumeGroup::Voices && sound->playing()) {
      voice = true;
      break;
    }
  }
  if (!duck_.step(voice, dt)) return;
  for (const auto& weak : made_) {
    if (auto sound = weak.lock(); sound && sound->group() != VolumeGroup::Voices) sound->refresh_group_volume();
  }
}

const BufferEntry& AudioEngine::buffer(const SoundSpec& spec, BufferMode mode) {
  if (!is_open()) throw std::runtime_error("cannot load " + spec.name + ": the audio engine is not open");
  // The mode is part of the key because one file may be needed both as mono for positioned sounds
  // and as stereo for plain ones. Entries stay until the device is released, so a file changed on
  // disk is not read again before then.
  auto key = std::make_pair(spec.path.string(), mode);
  if (auto it = buffers_.find(key); it != buffers_.end()) return it->second;

  Pcm file = decode(spec.path);
  const int file_channels = file.channels;
  Pcm pcm = mode == BufferMode::Spatial ? to_mono(file, mono_policy_) : to_stereo(file);
  file = Pcm{};  // the decoded file is not needed twice

  const auto& al = *al_;
  al.alGetError();
  ALuint id = 0;
  al.alGenBuffers(1, &id);
  check_al("alGenBuffers for " + spec.name);
  al.alBufferData(id, pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.samples.data(),
                  static_cast<ALsizei>(pcm.byte_size()), pcm.sample_rate);
  // check_al() would throw at once and leak the new buffer, so the error is read by hand and the
  // buffer deleted first.
  const ALenum err = al.alGetError();
  if (err != AL_NO_ERROR) {
    al.alDeleteBuffers(1, &id);
    throw std::runtime_error("AL error " + al_error_name(err) + " alBufferData for " + spec.name);
  }
  return buffers_[key] = BufferEntry{id, pcm.duration(), pcm.channels, file_channels};
}

// Takes the source released last, or makes a new one when none is free. A reused source keeps its
// former gain, position, filter and other properties, since release_source() only stops it and
// detaches the buffer; the new user has to set what it relies on.
AlId AudioEngine::acquire_source() {
  if (!free_sources_.empty()) {
    const AlId s = free_sources_.back();
    free_sources_.pop_back();
    return s;
  }
  const auto& al = *al_;
  al.alGetError();
  ALuint s = 0;
  al.alGenSources(1, &s);
  check_al("alGenSources");
  all_sources_.push_back(s);
  return s;
}

void AudioEngine::release_source(AlId source) {
  // After a close the id is already deleted and must not enter the pool of the next device.
  if (!is_open()) return;
  // Stopping comes first because OpenAL refuses to change the buffer of a playing source.
  al_->alSourceStop(source);
  al_->alSourcei(source, AL_BUFFER, 0);
  free_sources_.push_back(source);
}

// One filter object serves all callers. A source copies the filter's values when it is attached,
// so the returned id has to be attached before the next call changes the gain. The result is 0,
// EFX's null filter, when filters are not available.
AlId AudioEngine::_lowpass(double gain) {
  if (!efx_ || !context_) return 0;
  if (!lowpass_) {
    ALuint f = 0;
    al_->alGetError();
    efx_->alGenFilters(1, &f);
    if (al_->alGetError() != AL_NO_ERROR) return 0;
    efx_->alFilteri(f, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    efx_->alFilterf(f, AL_LOWPASS_GAINHF, 1.0f);
    lowpass_ = f;
  }
  efx_->alFilterf(*lowpass_, AL_LOWPASS_GAIN, static_cast<ALfloat>(std::clamp(gain, 0.0, 1.0)));
  return *lowpass_;
}

void AudioEngine::close() {
  if (!device_) return;
  const auto& al = *al_;
  if (context_) {
    al.alcMakeContextCurrent(as_context(context_));
    // Sources go first: OpenAL refuses to delete a buffer or an effect slot that a source still
    // uses. The slot then goes before the effect it was loaded from.
    if (!all_sources_.empty()) {
      std::vector<ALuint> ids(all_sources_.begin(), all_sources_.end());
      al.alDeleteSources(static_cast<ALsizei>(ids.size()), ids.data());
    }
    for (auto& [key, entry] : buffers_) {
      ALuint id = entry.buffer;
      al.alDeleteBuffers(1, &id);
    }
    if (efx_) {
      if (reverb_slot_) {
        ALuint id = *reverb_slot_;
        efx_->alDeleteAuxiliaryEffectSlots(1, &id);
      }
      if (reverb_effect_) {
        ALuint id = *reverb_effect_;
        efx_->alDeleteEffects(1, &id);
      }
      if (lowpass_) {
        ALuint id = *lowpass_;
        efx_->alDeleteFilters(1, &id);
      }
    }
    al.alGetError();
  }
  release_device();
  ++epoch_;
}

// Shared by close() and a failed open(), so each part copes with objects that were never made. It
// forgets AL ids without deleting them, which is why close() deletes them beforehand.
void AudioEngine::release_device() {
  const auto& al = *al_;
  render_ = nullptr;
  if (mix_file_) {
    // Nothing can be reported from here (a destructor closes too): whoever
    // needs to know that the file is whole calls finish_mix_file() first. A
    // file that cannot be finished keeps its samples under a header that
    // undercounts them.
    try {
      mix_file_->close();
    } catch (const std::exception&) {
    }
    mix_file_.reset();
  }
  all_sources_.clear();
  free_sources_.clear();
  buffers_.clear();
  reverb_slot_.reset();
  reverb_effect_.reset();
  lowpass_.reset();
  efx_.reset();
  if (context_) {
    // The context must not be current when it is destroyed, and the device can be closed only once
    // its context is gone.
    al.alcMakeContextCurrent(nullptr);
    al.alcDestroyContext(as_context(context_));
    context_ = nullptr;
  }
  if (device_) {
    al.alcCloseDevice(as_device(device_));
    device_ = nullptr;
  }
}

}  // namespace vh2
