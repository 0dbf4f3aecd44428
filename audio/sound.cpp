/*
 * Plays one sound through an OpenAL source borrowed from the engine. Setters store their value and
 * forward it if a source is held; play() acquires a source when needed and sends it the stored
 * state, and stop() gives it back. live() guards the OpenAL calls, because a source id and the
 * buffers are valid just for the engine epoch in which they were obtained. Gain, filters and
 * reverb send meet in apply_mix(), while position and distance-driven dry and wet gains go through
 * apply_position().
 */
#include "audio/sound.h"

#include <cmath>
#include <stdexcept>

#include "audio/openal_api.h"
#include "audio/voice_distance.h"

namespace vh2 {

// group_ and gain_ read spec_, since the parameter has been moved from; spec_ must therefore stay
// declared ahead of them. The given buffer is stored under its mode, so a first play() in that
// mode needs no lookup.
Sound::Sound(AudioEngine& engine, SoundSpec spec, BufferMode mode, const BufferEntry& entry)
    : engine_(&engine),
      lifetime_(engine.lifetime()),
      spec_(std::move(spec)),
      group_(volume_group(kind_of(spec_.kind, spec_.name))),
      duration_(entry.duration),
      buffer_(entry.buffer),
      epoch_(engine.epoch()),
      gain_(spec_.gain.value_or(1.0)),
      spatialized_(spec_.spatialized) {
  mode_buffers_[mode] = ModeBuffer{entry.buffer, entry.file_channels};
}

Sound::~Sound() {
  // A sound dropped while started gives its source back rather than leaving it
  // playing outside the pool.
  if (live()) {
    engine_->al().alSourceStop(*source_);
    engine_->release_source(*source_);
  }
}

// An id from an earlier epoch may be meaningless or belong to another sound, so holding one is not
// enough.
bool Sound::live() const {
  const AudioEngine* e = engine();
  return source_ && e && e->is_open() && epoch_ == e->epoch();
}

// Drops ids from an earlier epoch without any OpenAL call, then adopts the current epoch so that
// play() can start afresh.
void Sound::forget_stale() {
  if (engine() && epoch_ == engine_->epoch()) return;
  source_.reset();
  sent_position_.reset();
  mode_buffers_.clear();
  started_ = false;
  if (engine()) epoch_ = engine_->epoch();
}

std::optional<AlId> Sound::source() const { return live() ? source_ : std::nullopt; }

// Needs a live source; callers check live() or started() first.
int Sound::source_int(int param) const {
  ALint v = 0;
  engine_->al().alGetSourcei(*source_, param, &v);
  return v;
}

bool Sound::playing() const { return live() && source_int(AL_SOURCE_STATE) == AL_PLAYING; }
bool Sound::paused() const { return live() && source_int(AL_SOURCE_STATE) == AL_PAUSED; }
bool Sound::started() const { return started_ && live(); }

// True when playback ran out by itself. stop() clears started_, so a stopped sound does not count
// as ended, which MonitorPump relies on to tell the two apart.
bool Sound::ended() const {
  if (!started()) return false;
  const int state = source_int(AL_SOURCE_STATE);
  return state != AL_PLAYING && state != AL_PAUSED;
}

double Sound::offset() const {
  if (!live()) return 0.0;
  ALfloat v = 0.0f;
  engine_->al().alGetSourcef(*source_, AL_SEC_OFFSET, &v);
  return v;
}

Mix Sound::mix() const {
  const AudioEngine* e = engine();
  return compute_mix(
      MixInput{gain_, plain_mono_, spatialized_, send_to_reverb_, dry_gain_, wet_gain_, e && e->has_reverb()});
}

void Sound::set_gain(double value) {
  gain_ = value;
  apply_mix();
}

void Sound::set_max_gain(double value) {
  max_gain_ = value < 0.0 ? 0.0 : value;
  if (live()) engine_->al().alSourcef(*source_, AL_MAX_GAIN, static_cast<ALfloat>(max_gain_));
}

void Sound::set_dry_gain(double value) {
  dry_gain_ = value;
  apply_mix();
}

void Sound::set_wet_gain(double value) {
  wet_gain_ = value;
  apply_mix();
}

void Sound::set_send_to_reverb(bool value) {
  send_to_reverb_ = value;
  apply_mix();
}

void Sound::set_looping(bool value) {
  looping_ = value;
  if (live()) engine_->al().alSourcei(*source_, AL_LOOPING, value ? AL_TRUE : AL_FALSE);
}

// Distance, channel routing and position change at once, but the buffer stays the same until the
// next play() picks one for the new mode.
void Sound::set_spatialized(bool value) {
  spatialized_ = value;
  if (!live()) return;
  apply_rolloff();
  apply_direct_channels();
  apply_position();
}

void Sound::set_planar(const Vec3& point) {
  // A NaN or infinite coordinate is ignored and the last good position stays.
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return;
  planar_ = point;
  apply_position();
}

void Sound::set_reverb_mix(const std::optional<ReverbMix>& mix) {
  // Written as a negated "less than" so that NaN distances are refused too. The throw comes before
  // any change, so the old mix survives.
  if (mix && !(mix->min_distance < mix->max_distance)) {
    throw std::invalid_argument("reverb mix of " + spec_.name + ": min_distance must be below max_distance");
  }
  reverb_mix_ = mix ? std::optional<ReverbMix>(reverb_mix_for(spec_.kind, spec_.name, *mix)) : std::nullopt;
}

// Asks the engine once per mode and keeps the answer until forget_stale() clears it.
const Sound::ModeBuffer& Sound::mode_buffer(BufferMode mode) {
  auto it = mode_buffers_.find(mode);
  if (it != mode_buffers_.end()) return it->second;
  const auto& entry = engine_->buffer(spec_, mode);
  return mode_buffers_[mode] = ModeBuffer{entry.buffer, entry.file_channels};
}

void Sound::play() {
  // Counts attempts: it goes up even when the call throws below.
  ++starts_;
  // Must come before source_ is looked at, or an id from an earlier epoch would be reused.
  forget_stale();
  if (!engine() || !engine_->is_open()) {
    throw std::runtime_error("cannot play " + spec_.name + ": the audio engine is closed");
  }
  const auto& al = engine_->al();
  const BufferMode mode = spatialized_ ? BufferMode::Spatial : BufferMode::Plain;
  const ModeBuffer chosen = mode_buffer(mode);
  plain_mono_ = mode == BufferMode::Plain && chosen.file_channels == 1;
  // OpenAL refuses a new buffer on a playing or paused source, so the source is stopped first.
  if (source_ && buffer_ != chosen.buffer) {
    al.alSourceStop(*source_);
    al.alSourcei(*source_, AL_BUFFER, static_cast<ALint>(chosen.buffer));
  }
  buffer_ = chosen.buffer;
  // Setters called without a source merely stored their values, so a fresh one gets the full set
  // here.
  if (!source_) {
    const AlId s = engine_->acquire_source();
    source_ = s;
    sent_position_.reset();
    al.alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer_));
    // Positions are relative to the listener, so a non-spatialized sound at 0, 0, 0 sits exactly
    // on it.
    al.alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    al.alSourcef(s, AL_REFERENCE_DISTANCE,
                 static_cast<ALfloat>(reference_distance_for(spec_.kind, spec_.name, engine_->reference_distance())));
    apply_rolloff();
    al.alSourcef(s, AL_MAX_DISTANCE, static_cast<ALfloat>(engine_->max_distance()));
    al.alSourcef(s, AL_MAX_GAIN, static_cast<ALfloat>(max_gain_));
    apply_direct_channels();
    apply_position();
    apply_mix();
    al.alSourcei(s, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
  }
  // Needed for a source kept from an earlier play(), which skipped the block above. Position goes
  // first because it can change the dry and wet gains that the mix uses.
  apply_position();
  apply_mix();
  // OpenAL restarts a playing source from the beginning but continues a paused one from where it
  // was.
  al.alSourcePlay(*source_);
  started_ = true;
}

void Sound::stop() {
  if (live()) {
    engine_->al().alSourceStop(*source_);
    engine_->release_source(*source_);
  }
  source_.reset();
  // The next source starts with an unknown position, so the remembered one must not suppress the
  // first update.
  sent_position_.reset();
  started_ = false;
}

void Sound::pause() {
  if (live()) engine_->al().alSourcePause(*source_);
}

void Sound::resume() {
  // The check matters: the same call on a playing source would restart it.
  if (paused()) engine_->al().alSourcePlay(*source_);
}

void Sound::update_position() { apply_position(); }

void Sound::apply_rolloff() {
  const auto& al = engine_->al();
  // A factor of 0 switches distance attenuation off for non-spatialized sounds.
  const auto factor = static_cast<ALfloat>(spatialized_ ? engine_->rolloff_factor() : 0.0);
  al.alSourcef(*source_, AL_ROLLOFF_FACTOR, factor);
  // The reverb send fades with distance exactly as the direct sound does.
  if (engine_->has_efx()) al.alSourcef(*source_, AL_ROOM_ROLLOFF_FACTOR, factor);
}

void Sound::apply_direct_channels() {
  engine_->al().alSourcei(*source_, AL_DIRECT_CHANNELS_SOFT,
                          spatialized_ ? AL_FALSE : static_cast<ALint>(engine_->direct_channels_mode()));
}

void Sound::apply_position() {
  if (!spatialized_) {
    if (live()) {
      engine_->al().alSource3f(*source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
      sent_position_ = std::array<float, 3>{0.0f, 0.0f, 0.0f};
    }
    return;
  }
  const bool has_source = live();
  if (has_source) {
    const Vec3 p = engine_->openal_position(planar_);
    const std::array<float, 3> at = {static_cast<ALfloat>(p.x), static_cast<ALfloat>(p.y), static_cast<ALfloat>(p.z)};
    // Compared as the floats that were sent, so a sound at rest relative to the listener costs no
    // OpenAL call per update.
    if (sent_position_ != at) {
      engine_->al().alSource3f(*source_, AL_POSITION, at[0], at[1], at[2]);
      sent_position_ = at;
    }
  }
  // Runs without a source too, so the gains are already right when playback starts. The distance
  // is measured from the head to planar_ in game coordinates, not from the converted position.
  if (reverb_mix_ && reverb_mix_->auto_mix && engine()) {
    const Vec3& h = engine_->head_position();
    const double dx = planar_.x - h.x, dy = planar_.y - h.y, dz = planar_.z - h.z;
    const auto [dry, wet] = auto_dry_wet(std::sqrt(dx * dx + dy * dy + dz * dz), *reverb_mix_);
    if (dry != dry_gain_ || wet != wet_gain_) {
      dry_gain_ = dry;
      wet_gain_ = wet;
      if (has_source) apply_mix();
    }
  }
}

// The group gain is multiplied in here, so a changed group volume is heard once this runs again.
void Sound::apply_mix() {
  if (!live()) return;
  const auto& al = engine_->al();
  const Mix m = mix();
  const AlId s = *source_;
  al.alSourcef(s, AL_GAIN, static_cast<ALfloat>(m.gain * engine_->group_gain(group_)));
  // A level of 1 or more needs no filter, and 0 is OpenAL's null filter.
  al.alSourcei(s, AL_DIRECT_FILTER, static_cast<ALint>(m.direct >= 1.0 ? 0 : engine_->_lowpass(m.direct)));
  if (auto slot = engine_->reverb_slot()) {
    if (send_to_reverb_) {
      al.alSource3i(s, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(*slot), 0,
                    static_cast<ALint>(m.send >= 1.0 ? 0 : engine_->_lowpass(m.send)));
    } else {
      // Connecting send 0 to the null slot cuts a send left from before; skipping the call would
      // keep the old one sounding.
      al.alSource3i(s, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    }
  }
}

}  // namespace vh2
