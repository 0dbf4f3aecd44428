/*
 * Checks the audio engine and its sounds against a real OpenAL Soft device with null output,
 * reading gains, positions and buffers back from the sources and the listener. The path under test
 * runs from a SoundSpec through load, which yields a sound without a source, to play, which takes
 * a source from the engine's pool and sets it up. Later setters act on that source until stop
 * gives it back. The fixture opens one engine on first use and shares it between helpers and test
 * body; tests that need other options, a prepared volume file or an engine destroyed midway build
 * their own.
 */
#include "audio/audio_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio/openal_api.h"
#include "audio/sound.h"
#include "tests/audio/engine_support.h"
#include "tests/audio/wav.h"
#include "util/json_file.h"

namespace vh2 {
namespace {

using test::engine_options;
using test::fixture;
using test::spec_of;
using test::TempDir;

// GoogleTest makes a new fixture object for each test, so the folder, the volume file and the
// engine start fresh, while the environment variable stays set for the whole process.
class Engine : public ::testing::Test {
 protected:
  // Runs once before the first test of this fixture, so the variable is in place before an engine
  // opens; the first test finds it again as "drivers = null" in the configuration.
  static void SetUpTestSuite() { setenv("VH2_AUDIO_OUTPUT", "null", 1); }

  // A short one-channel WAV of a constant level (FFmpeg reads WAV as well as AAC).
  std::filesystem::path short_wav(const std::string& name, double seconds, int channels = 1) {
    // The cast drops a fraction of a frame: 0.5 s gives 22050 frames. The sample count below is
    // frames times channels, as the data is interleaved.
    auto frames = static_cast<std::size_t>(seconds * 44100);
    test::write_wav16(dir / name, channels, 44100,
                      std::vector<std::int16_t>(frames * static_cast<std::size_t>(channels), 1000));
    return dir / name;
  }

  // Dereferences source(), which is empty before play and after stop, so call this only while the
  // sound holds a source. The -1 is a gain or distance no test expects, so a query that writes
  // nothing makes the comparison fail.
  float source_float(const Sound& s, ALenum param) {
    ALfloat v = -1;
    engine().al().alGetSourcef(*s.source(), param, &v);
    return v;
  }
  int source_int(const Sound& s, ALenum param) {
    ALint v = -1;
    engine().al().alGetSourcei(*s.source(), param, &v);
    return v;
  }
  // Starts from 9s because several tests expect the origin, and zeros left untouched by a failed
  // query would pass for it.
  Vec3 source_position(const Sound& s) {
    ALfloat x = 9, y = 9, z = 9;
    engine().al().alGetSource3f(*s.source(), AL_POSITION, &x, &y, &z);
    return Vec3{x, y, z};
  }

  // Only the first call in a test decides about reverb; later calls, including those from the
  // helpers above, get the existing engine whatever they pass. The master volume is set to 1.0
  // without saving, so audio.json is not written here.
  AudioEngine& engine(bool want_reverb = true) {
    if (!engine_) {
      engine_ = std::make_unique<AudioEngine>(engine_options(dir, want_reverb));
      engine_->open();
      engine_->set_master_volume(1.0, false);
    }
    return *engine_;
  }

  // Declared before the engine so that it is destroyed after it: the folder with the configuration
  // and volume file outlives the engine using them.
  TempDir dir;
  std::unique_ptr<AudioEngine> engine_;
};

TEST_F(Engine, OpensWithTheGamesHrtfAndReportsIt) {
  auto& e = engine();
  EXPECT_EQ(e.available_hrtfs(), std::vector<std::string>{"vesper_ircam_1050"});
  EXPECT_TRUE(e.hrtf_active()) << e.hrtf_status();
  EXPECT_TRUE(e.hrtf_status() == "required" || e.hrtf_status() == "enabled") << e.hrtf_status();
  EXPECT_FALSE(e.device_name().empty());
  EXPECT_NE(e.device_name(), "(unknown)");
  EXPECT_TRUE(e.has_reverb());
  EXPECT_EQ(e.reverb_settings(), (ReverbSettings{2.1, 5.0, 1.0}));
  // The direct-channels mode follows what this OpenAL Soft offers.
  const std::string ext = " " + e.al_extensions() + " ";
  // The spaces added around the list make this a whole-word search. Without them the plain name
  // would also match inside the longer remix name, of which it is a prefix. Remix is preferred
  // when both are offered.
  int expected = ext.find(" AL_SOFT_direct_channels_remix ") != std::string::npos ? AL_REMIX_UNMATCHED_SOFT
                 : ext.find(" AL_SOFT_direct_channels ") != std::string::npos  ? AL_TRUE
                                                                                : AL_FALSE;
  EXPECT_EQ(e.direct_channels_mode(), expected);
  // OpenAL Soft puts ALSOFT in its version string, so this shows that the tests did not reach some
  // other OpenAL implementation.
  EXPECT_NE(e.al_version().find("ALSOFT"), std::string::npos) << e.al_version();
  RecordProperty("openal_version", e.al_version());
  RecordProperty("al_extensions", e.al_extensions());
  RecordProperty("alc_extensions", e.alc_extensions());

  // The configuration it rendered with.
  auto ini = test::read_file(e.config_file());
  // The newline at the end of the searched text makes the whole value match, so a longer path that
  // merely begins with this folder would fail.
  EXPECT_NE(ini.find("hrtf-paths = " + e.hrtf_dir().string() + "\n"), std::string::npos);
  EXPECT_NE(ini.find("drivers = null\n"), std::string::npos);
  EXPECT_EQ(std::string(std::getenv("ALSOFT_CONF")), e.config_file().string());
  EXPECT_TRUE(std::filesystem::exists(e.hrtf_dir() / "vesper_ircam_1050.mhr"));
}

TEST_F(Engine, AMissingHrtfStopsTheOpenWithWhatWasOfferedAndWhere) {
  auto options = engine_options(dir);
  options.hrtf_name = "not_a_data_set";
  AudioEngine e(options);
  try {
    e.open();
    // ADD_FAILURE records the failure without throwing, so the checks after the catch still run.
    ADD_FAILURE() << "opened without its HRTF";
  } catch (const std::runtime_error& err) {
    std::string m = err.what();
    for (const std::string& part : {std::string("not_a_data_set"), std::string("vesper_ircam_1050"),
                                    e.hrtf_dir().string(), std::string("not_a_data_set.mhr"),
                                    std::string("built-in HRTF")}) {
      EXPECT_NE(m.find(part), std::string::npos) << "missing '" << part << "' in: " << m;
    }
  }
  // A failed open must leave the engine closed but usable, since the same object is opened again
  // below.
  EXPECT_FALSE(e.is_open());
  // Not required: it opens with whatever OpenAL Soft chooses.
  e.open(false);
  EXPECT_TRUE(e.is_open());
  EXPECT_EQ(e.hrtf_status_code() >= 0, true);
}

TEST_F(Engine, WithoutReverbTheValuesAreStillRecorded) {
  auto& e = engine(/*want_reverb=*/false);
  EXPECT_FALSE(e.has_reverb());
  // The false says that no reverb took the values, yet the next line finds them recorded.
  EXPECT_FALSE(e.set_reverb(1.5, 50, 0.5));
  EXPECT_EQ(e.reverb_settings(), (ReverbSettings{1.5, 50, 0.5}));
  // A sound's send folds into its gain.
  auto s = e.load(spec_of("hum", short_wav("hum.wav", 0.5), true));
  s->set_send_to_reverb(true);
  s->set_dry_gain(0.2);
  s->set_wet_gain(0.4);
  s->play();
  // With no reverb to send to, the dry and wet parts are added: 0.2 + 0.4 = 0.6.
  EXPECT_FLOAT_EQ(source_float(*s, AL_GAIN), 0.6f);
}

TEST_F(Engine, SetReverbAppliesAndRecords) {
  auto& e = engine();
  EXPECT_TRUE(e.set_reverb(1.5, 50, 1));
  EXPECT_TRUE(e.set_reverb(9, -4, 30));  // clamped, not refused
  // The record keeps the numbers as the caller gave them, not the clamped ones, so reading the
  // settings back does not show what the effect accepted.
  EXPECT_EQ(e.reverb_settings(), (ReverbSettings{9, -4, 30}));
}

TEST_F(Engine, BuffersAreDecodedOncePerFileAndMode) {
  auto& e = engine();
  struct Case {
    const char* file;
    BufferMode mode;
    int channels;
    int file_channels;
  };
  // No file and mode pair occurs twice, so each case must add exactly one buffer. Spatial comes
  // out as one channel and Plain as two, whether the file has one, two or six.
  for (auto c : {Case{"tone_stereo.m4a", BufferMode::Spatial, 1, 2}, Case{"tone_stereo.m4a", BufferMode::Plain, 2, 2},
                 Case{"tone_mono.m4a", BufferMode::Plain, 2, 1}, Case{"tone_mono.m4a", BufferMode::Spatial, 1, 1},
                 Case{"six_channel.m4a", BufferMode::Plain, 2, 6}, Case{"six_channel.m4a", BufferMode::Spatial, 1, 6}}) {
    auto spec = spec_of("x", fixture(c.file), c.mode == BufferMode::Spatial);
    const auto before = e.buffer_count();
    const BufferEntry first = e.buffer(spec, c.mode);
    EXPECT_EQ(e.buffer_count(), before + 1) << c.file;
    EXPECT_EQ(first.channels, c.channels) << c.file;
    EXPECT_EQ(first.file_channels, c.file_channels) << c.file;
    EXPECT_NEAR(first.duration, std::string(c.file) == "six_channel.m4a" ? 0.5 : 1.0, 0.03) << c.file;
    // Only the name changes, so getting the same buffer with an unchanged count shows that the
    // name is no part of the cache key.
    spec.name = "another name, same file";
    EXPECT_EQ(e.buffer(spec, c.mode).buffer, first.buffer) << c.file;
    EXPECT_EQ(e.buffer_count(), before + 1) << c.file;
  }
  auto a = e.load(spec_of("a", fixture("tone_mono.m4a"), true));
  auto b = e.load(spec_of("b", fixture("tone_mono.m4a"), true));
  // Two sounds of one file share the decoded data but are separate objects, each with its own
  // state and source.
  EXPECT_EQ(a->buffer(), b->buffer());
  EXPECT_NE(a, b);
}

TEST_F(Engine, LoadingFailuresReachTheCaller) {
  auto& e = engine();
  EXPECT_THROW(e.load(spec_of("gone", dir / "gone.m4a", true)), std::runtime_error);
  // This engine is never opened. The file itself exists, so the exception comes from the missing
  // device and not from decoding.
  AudioEngine closed(engine_options(dir));
  EXPECT_THROW(closed.load(spec_of("x", fixture("tone_mono.m4a"), true)), std::runtime_error);
}

TEST_F(Engine, SoundStatesFromPlayToEnd) {
  auto& e = engine();
  auto s = e.load(spec_of("blip", short_wav("blip.wav", 0.15), true));
  EXPECT_FALSE(s->playing());
  EXPECT_FALSE(s->ended());
  EXPECT_EQ(s->offset(), 0.0);
  s->resume();  // never paused: nothing happens
  EXPECT_FALSE(s->playing());

  s->play();
  EXPECT_TRUE(s->playing());
  s->pause();
  EXPECT_TRUE(s->paused());
  EXPECT_FALSE(s->ended());
  s->resume();
  EXPECT_TRUE(s->playing());
  s->stop();
  EXPECT_FALSE(s->ended());  // stopped is not ended
  EXPECT_FALSE(s->source().has_value());

  s->play();
  // The blip lasts 0.15 s; the limit of 3 s turns a sound that never finishes into a failed check
  // instead of a hanging test.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (s->playing() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(s->ended());
  EXPECT_TRUE(s->source().has_value());  // kept until stop
  s->play();                             // from ended: again, on the same source
  EXPECT_TRUE(s->playing());
  s->stop();
  EXPECT_FALSE(s->ended());
}

TEST_F(Engine, SourcesAreSetUpForTheirKind) {
  auto& e = engine();
  auto positioned = e.load(spec_of("p", fixture("tone_mono.m4a"), true));
  auto plain = e.load(spec_of("q", fixture("tone_stereo.m4a"), false));
  positioned->set_looping(true);
  // A negative limit becomes 0, which would silence the sound, so 2.5 is set before it plays and
  // is what the source must show.
  positioned->set_max_gain(-3);
  EXPECT_EQ(positioned->max_gain(), 0.0);
  positioned->set_max_gain(2.5);
  positioned->play();
  plain->play();
  // Positions are already worked out relative to the head, so the source has to be head-relative;
  // otherwise OpenAL would apply its own listener position on top.
  EXPECT_EQ(source_int(*positioned, AL_SOURCE_RELATIVE), AL_TRUE);
  EXPECT_EQ(source_int(*positioned, AL_LOOPING), AL_TRUE);
  EXPECT_EQ(source_int(*positioned, AL_DIRECT_CHANNELS_SOFT), AL_FALSE);
  EXPECT_FLOAT_EQ(source_float(*positioned, AL_ROLLOFF_FACTOR), 1.0f);
  EXPECT_FLOAT_EQ(source_float(*positioned, AL_REFERENCE_DISTANCE), 0.5f);
  EXPECT_FLOAT_EQ(source_float(*positioned, AL_MAX_DISTANCE), 1000.0f);
  EXPECT_FLOAT_EQ(source_float(*positioned, AL_MAX_GAIN), 2.5f);
  EXPECT_EQ(source_int(*plain, AL_DIRECT_CHANNELS_SOFT), e.direct_channels_mode());
  // A roll-off of 0 takes distance out of the gain, and the position stays at the origin, so a
  // plain sound is heard the same wherever the listener stands.
  EXPECT_FLOAT_EQ(source_float(*plain, AL_ROLLOFF_FACTOR), 0.0f);
  EXPECT_EQ(source_int(*plain, AL_LOOPING), AL_FALSE);
  EXPECT_EQ(source_position(*plain), (Vec3{0, 0, 0}));

  // Switching kinds while playing re-applies roll-off and direct channels at once.
  positioned->set_spatialized(false);
  EXPECT_FLOAT_EQ(source_float(*positioned, AL_ROLLOFF_FACTOR), 0.0f);
  EXPECT_EQ(source_int(*positioned, AL_DIRECT_CHANNELS_SOFT), e.direct_channels_mode());
  EXPECT_EQ(source_position(*positioned), (Vec3{0, 0, 0}));
}

// A recorded line carries further than other positioned sounds, and the
// reverb takes less of it when it is far; the kind comes from the data, else
// from the name.
TEST_F(Engine, AVoiceCarriesFurtherAndStaysDrier) {
  auto& e = engine();
  struct Case {
    std::string name;
    std::string kind;
    float reference;
    double far_wet;
  };
  // The cases cover a kind given by the data, a voice and a hum told by name, and a name
  // containing "speech" that the data overrules with "beacon".
  for (const Case& c : std::vector<Case>{{"odile", "speech", 3.2f, 0.15},
                                         {"INTRO_SPEECH_hello_UOS", "", 3.2f, 0.15},
                                         {"memory_hum_1", "", 0.5f, 0.3},
                                         {"hum_said_speech", "beacon", 0.5f, 0.3}}) {
    SoundSpec spec = spec_of(c.name, fixture("tone_mono.m4a"), true);
    spec.kind = c.kind;
    auto s = e.load(spec);
    s->set_reverb_mix(ReverbMix{});
    // At 500 pixels the wet share has reached its far value: 0.3 for other sounds and half of
    // that, 0.15, for a voice. The dry share is the rest, 0.7 or 0.85.
    s->set_planar(500, 0);
    s->play();
    EXPECT_FLOAT_EQ(source_float(*s, AL_REFERENCE_DISTANCE), c.reference) << c.name;
    EXPECT_FLOAT_EQ(source_float(*s, AL_ROLLOFF_FACTOR), 1.0f) << c.name;
    EXPECT_DOUBLE_EQ(s->wet_gain(), c.far_wet) << c.name;
    EXPECT_DOUBLE_EQ(s->dry_gain(), 1.0 - c.far_wet) << c.name;
    s->stop();
  }
}

TEST_F(Engine, HeadTransformReachesTheSource) {
  auto& e = engine();
  // Facing 90 degrees means facing level +Y, so a point 100 pixels along +X lies to the right. At
  // 0.016 units per pixel that is 1.6 on OpenAL's +X axis.
  e.set_listener(0, 0, 90);
  auto s = e.load(spec_of("right", fixture("tone_mono.m4a"), true));
  s->set_planar(100, 0);
  s->play();
  auto p = source_position(*s);
  EXPECT_NEAR(p.x, 1.6, 1e-6);
  EXPECT_NEAR(p.y, 0.0, 1e-6);
  EXPECT_NEAR(p.z, 0.0, 1e-6);

  // Nothing moves until the positions are updated.
  e.set_listener(Vec3{0, 0, 0}, 0);
  EXPECT_NEAR(source_position(*s).x, 1.6, 1e-6);
  // Facing 0 the same point is straight ahead, which is -Z in OpenAL. The null entry must be
  // skipped.
  e.update_positions({s, nullptr});
  p = source_position(*s);
  EXPECT_NEAR(p.x, 0.0, 1e-6);
  EXPECT_NEAR(p.z, -1.6, 1e-6);

  // A point with an infinite or not-a-number coordinate is ignored.
  s->set_planar(std::numeric_limits<double>::infinity(), 5);
  s->set_planar(Vec3{1, std::nan(""), 0});
  // One bad coordinate rejects the whole point: the valid x of 1 is not taken over either.
  EXPECT_EQ(s->planar(), (Vec3{100, 0, 0}));
  EXPECT_NEAR(source_position(*s).z, -1.6, 1e-6);
}

TEST_F(Engine, MixNumbersReachTheSource) {
  auto& e = engine();
  auto mono_plain = e.load(spec_of("m", fixture("tone_mono.m4a"), false));
  auto stereo_plain = e.load(spec_of("s", fixture("tone_stereo.m4a"), false));
  mono_plain->play();
  stereo_plain->play();
  EXPECT_TRUE(mono_plain->plain_mono());
  // A plain one-channel file goes to both ears, so it plays at 0.5, while the stereo file below
  // keeps its full gain.
  EXPECT_FLOAT_EQ(source_float(*mono_plain, AL_GAIN), 0.5f);
  EXPECT_FALSE(stereo_plain->plain_mono());
  EXPECT_FLOAT_EQ(source_float(*stereo_plain, AL_GAIN), 1.0f);

  auto wet = e.load(spec_of("w", fixture("tone_mono.m4a"), true));
  wet->play();
  wet->set_dry_gain(0.2);
  wet->set_wet_gain(0.4);
  wet->set_send_to_reverb(true);
  // The source carries the larger of the two gains, max(0.2, 0.4) = 0.4. The direct path is then
  // scaled by 0.2 / 0.4 = 0.5 and the reverb send by 0.4 / 0.4 = 1.0.
  EXPECT_FLOAT_EQ(source_float(*wet, AL_GAIN), 0.4f);
  EXPECT_EQ(wet->mix(), (Mix{0.4, 0.5, 1.0}));
  // With both gains at 0 the larger one is 0 too, so the ratios above have no divisor; the source
  // must simply be silent.
  wet->set_dry_gain(0);
  wet->set_wet_gain(0);
  EXPECT_FLOAT_EQ(source_float(*wet, AL_GAIN), 0.0f);
  wet->set_send_to_reverb(false);
  wet->set_gain(-1);
  EXPECT_FLOAT_EQ(source_float(*wet, AL_GAIN), 0.0f);
  wet->set_gain(0.7);
  EXPECT_FLOAT_EQ(source_float(*wet, AL_GAIN), 0.7f);
}

TEST_F(Engine, GroupVolumesReachPlayingSoundsOfTheirGroupAtOnce) {
  auto& e = engine();
  // The kind the data gives comes first; without one the name tells it.
  auto voice = e.load(spec_of("1_SPEECH_intro_UOS", fixture("tone_stereo.m4a"), false));
  auto told = spec_of("odd_name", fixture("tone_stereo.m4a"), false);
  told.kind = "music";
  auto music = e.load(told);
  auto effect = e.load(spec_of("clap_1", fixture("tone_stereo.m4a"), false));
  for (auto* s : {&voice, &music, &effect}) (*s)->play();
  EXPECT_EQ(voice->group(), VolumeGroup::Voices);
  EXPECT_EQ(music->group(), VolumeGroup::Music);

  // Decibels become a factor of 10^(dB/20): -20 gives 0.1, and -6.0206 further down gives 0.5. The
  // music source must not move when the voices change.
  e.set_group_volume_db(VolumeGroup::Voices, -20);
  EXPECT_FLOAT_EQ(source_float(*voice, AL_GAIN), 0.1f);
  EXPECT_FLOAT_EQ(source_float(*music, AL_GAIN), 1.0f);
  voice->set_gain(0.5);
  EXPECT_FLOAT_EQ(source_float(*voice, AL_GAIN), 0.05f) << "on top of the sound's own gain";
  e.set_group_volume_db(VolumeGroup::Music, -6.0206);
  EXPECT_NEAR(source_float(*music, AL_GAIN), 0.5f, 1e-4);
  e.set_group_volume_db(VolumeGroup::Effects, 12);
  EXPECT_EQ(e.group_volume_db(VolumeGroup::Effects), 0.0) << "never above the sound's own level";
  EXPECT_FLOAT_EQ(source_float(*effect, AL_GAIN), 1.0f);
  // A sound made later starts at its group's volume.
  auto later = e.load(spec_of("2_SPEECH_more", fixture("tone_stereo.m4a"), false));
  later->play();
  EXPECT_FLOAT_EQ(source_float(*later, AL_GAIN), 0.1f);
}

// The endings alone do not decide: a name with _UOS can be speech or music, and "memory" appears
// in both a speech and a beacon name. A new naming rule must keep all of these cases apart.
TEST(SoundKinds, NamesTellTheKindWhenTheDataDoesNot) {
  const std::pair<const char*, const char*> cases[] = {
      {"1_SPEECH_intro_UOS", "speech"},      {"lost_memory_3_UOS", "speech"},     {"global_warning_trip_1", "speech"},
      {"vh2_4_fail_wheel_1", "speech"},      {"blind_vh2_skip_tuto", "speech"},   {"menu_music", "music"},
      {"vesper_engine_splash_UOS", "music"}, {"memory_hum_3", "beacon"},          {"2_gull_loop", "beacon"},
      {"atmos_menu", "ambience"},            {"footwalk_glass_1", "footstep"},    {"clap_2", "effect"},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(kind_by_name(name), kind) << name;
  // A kind from the data wins even over a name that clearly reads as speech.
  EXPECT_EQ(kind_of("ambience", "1_SPEECH_x"), "ambience");
  EXPECT_EQ(volume_group("beacon"), VolumeGroup::Ambience);
  EXPECT_EQ(volume_group("footstep"), VolumeGroup::Effects);
  EXPECT_EQ(volume_group("speech"), VolumeGroup::Voices);
}

TEST_F(Engine, AutomaticMixFollowsTheDistanceFromTheHead) {
  auto& e = engine();
  e.set_listener(Vec3{10, 10, 0}, 45);
  auto s = e.load(spec_of("drip", fixture("tone_mono.m4a"), true));
  s->set_reverb_mix(ReverbMix{true, 1.0, 100.0, 0.05, 0.3});
  s->set_send_to_reverb(true);
  s->set_planar(10, 60.5);  // 50.5 pixels away
  // The distance lies halfway between 1 and 100, (50.5 - 1) / 99 = 0.5, so wet is 0.05 + 0.5 *
  // (0.3 - 0.05) = 0.175 and dry is 1 - 0.175 = 0.825.
  EXPECT_NEAR(s->wet_gain(), 0.175, 1e-12);
  EXPECT_NEAR(s->dry_gain(), 0.825, 1e-12);
  s->play();
  EXPECT_FLOAT_EQ(source_float(*s, AL_GAIN), 0.825f);
  e.set_listener(Vec3{10, 60.5, 0}, 45);  // the head walks up to it
  // Updating the positions also recomputes the mix. At distance 0, below the near limit of 1, wet
  // stays at its near value 0.05.
  e.update_positions({s});
  EXPECT_NEAR(s->wet_gain(), 0.05, 1e-12);
  EXPECT_FLOAT_EQ(source_float(*s, AL_GAIN), 0.95f);
  // Equal near and far distances leave no range to interpolate over, so such a mix is refused.
  EXPECT_THROW(s->set_reverb_mix(ReverbMix{true, 100.0, 100.0, 0.05, 0.3}), std::invalid_argument);
}

TEST_F(Engine, PositionedSoundOfAStereoFilePlaysTheFoldDownThenPlainPlaysTheFile) {
  auto& e = engine();
  auto spec = spec_of("duet", fixture("tone_stereo.m4a"), true);
  auto s = e.load(spec);
  s->play();
  EXPECT_EQ(s->buffer(), e.buffer(spec, BufferMode::Spatial).buffer);
  // Compares the buffer attached in OpenAL as well as the one the sound reports, since the two
  // could drift apart.
  EXPECT_EQ(source_int(*s, AL_BUFFER), static_cast<int>(e.buffer(spec, BufferMode::Spatial).buffer));
  s->set_spatialized(false);
  EXPECT_EQ(s->buffer(), e.buffer(spec, BufferMode::Spatial).buffer);  // until the next play
  s->play();
  EXPECT_EQ(s->buffer(), e.buffer(spec, BufferMode::Plain).buffer);
  EXPECT_EQ(source_int(*s, AL_BUFFER), static_cast<int>(e.buffer(spec, BufferMode::Plain).buffer));
  EXPECT_FALSE(s->plain_mono());
  EXPECT_EQ(source_int(*s, AL_DIRECT_CHANNELS_SOFT), e.direct_channels_mode());
}

TEST_F(Engine, SourcesAreReusedMostRecentlyReleasedFirst) {
  auto& e = engine();
  auto path = short_wav("tick.wav", 0.5);
  auto a = e.load(spec_of("a", path, true));
  auto b = e.load(spec_of("b", path, true));
  auto c = e.load(spec_of("c", path, true));
  a->play();
  b->play();
  // Three sounds are loaded but only two have played, so loading alone takes no source.
  EXPECT_EQ(e.source_count(), 2u);
  // Copied now because source() is empty once b has stopped.
  const AlId b_source = *b->source();
  a->stop();
  b->stop();
  EXPECT_EQ(e.free_source_count(), 2u);
  c->play();
  EXPECT_EQ(*c->source(), b_source);
  // The total counts sources in use and free ones together: c took one of the two free sources, so
  // none was created.
  EXPECT_EQ(e.source_count(), 2u);
  EXPECT_EQ(e.free_source_count(), 1u);
  c.reset();  // a started sound that goes away gives its source back
  EXPECT_EQ(e.free_source_count(), 2u);
}

TEST_F(Engine, MasterVolumeIsClampedAppliedAndStored) {
  dir.write("audio.json", R"({"master_volume": 20, "keep": "me"})");
  AudioEngine e(engine_options(dir));
  // The stored 20 is cut to the upper limit of 8 as soon as the engine is constructed, before a
  // device is open.
  EXPECT_DOUBLE_EQ(e.master_volume(), 8.0);
  e.open();
  ALfloat listener = 0;
  e.al().alGetListenerf(AL_GAIN, &listener);
  EXPECT_FLOAT_EQ(listener, 8.0f);
  EXPECT_DOUBLE_EQ(e.adjust_master_volume(2), 8.0);

  EXPECT_DOUBLE_EQ(e.set_master_volume(1.4), 1.4);
  // The step is in decibels: 1.4 * 10^(2/20) is about 1.7625. The file below holds it rounded to
  // four decimals and keeps the unrelated key.
  EXPECT_NEAR(e.adjust_master_volume(2), 1.7625, 1e-4);
  EXPECT_EQ(test::read_file(dir / "audio.json"), "{\n  \"keep\": \"me\",\n  \"master_volume\": 1.7625\n}\n");
  e.al().alGetListenerf(AL_GAIN, &listener);
  EXPECT_NEAR(listener, 1.7625f, 1e-4);
  EXPECT_NEAR(e.master_volume_db(), 20 * std::log10(e.master_volume()), 1e-12);
  // 0.25 is the lower limit, and 20 * log10(0.25) is -12.0412 dB.
  EXPECT_DOUBLE_EQ(e.set_master_volume(0.01, false), 0.25);
  EXPECT_NEAR(e.master_volume_db(), -12.0412, 1e-4);
  EXPECT_NE(test::read_file(dir / "audio.json").find("1.7625"), std::string::npos);  // not saved
}

TEST_F(Engine, ASilentListenerStaysSilentThroughVolumeChangesAndReopens) {
  AudioEngine e(engine_options(dir));
  e.set_listener_gain(0.0);  // before the device opens, as a silent run does
  e.open();
  ALfloat listener = -1;
  e.al().alGetListenerf(AL_GAIN, &listener);
  EXPECT_EQ(listener, 0.0f);
  e.adjust_master_volume(2);
  e.set_master_volume(4.0, false);
  e.al().alGetListenerf(AL_GAIN, &listener);
  // The listener's AL gain is the master volume times the listener gain, so with a factor of 0 no
  // volume change can be heard.
  EXPECT_EQ(listener, 0.0f);
  e.close();
  e.open();
  e.al().alGetListenerf(AL_GAIN, &listener);
  EXPECT_EQ(listener, 0.0f);
  e.set_listener_gain(1.0);
  e.al().alGetListenerf(AL_GAIN, &listener);
  // The 4.0 set while silent was kept through close and reopen, although it was not saved to the
  // file: 4.0 * 1.0.
  EXPECT_FLOAT_EQ(listener, 4.0f);
  EXPECT_DOUBLE_EQ(e.listener_gain(), 1.0);
}

TEST_F(Engine, CloseReleasesEverythingAndSoundsNoticeIt) {
  auto& e = engine();
  auto s = e.load(spec_of("loop", fixture("tone_mono.m4a"), true));
  s->set_looping(true);
  s->play();
  EXPECT_GT(e.buffer_count(), 0u);
  e.close();
  EXPECT_FALSE(e.is_open());
  EXPECT_EQ(e.buffer_count(), 0u);
  EXPECT_EQ(e.source_count(), 0u);
  EXPECT_FALSE(s->playing());
  EXPECT_FALSE(s->source().has_value());
  // The sound object outlives the device but cannot start without one, and it reports that by
  // throwing instead of staying quiet.
  EXPECT_THROW(s->play(), std::runtime_error);
  s->stop();  // harmless
  e.close();  // twice is harmless

  e.open();  // a new device: the sound decodes again and plays
  s->play();
  EXPECT_TRUE(s->playing());
  EXPECT_EQ(e.buffer_count(), 1u);
}

TEST_F(Engine, ASoundThatOutlivesItsEngineStaysHarmless) {
  std::shared_ptr<Sound> s;
  {
    // The inner scope destroys this engine while s still plays, so the checks after it run on a
    // sound whose engine is gone.
    AudioEngine e(engine_options(dir));
    e.open();
    s = e.load(spec_of("late", fixture("tone_mono.m4a"), true));
    s->set_send_to_reverb(true);
    s->play();
  }
  EXPECT_FALSE(s->playing());
  EXPECT_FALSE(s->ended());
  EXPECT_EQ(s->offset(), 0.0);
  s->set_gain(0.5);
  s->set_planar(1, 2);
  EXPECT_EQ(s->mix(), (Mix{0.5 * 1.0, 1.0, 0.0}));  // no reverb without an engine: the send folds in
  EXPECT_THROW(s->play(), std::runtime_error);
  s->stop();
  s.reset();  // and goes away without touching the engine
}

}  // namespace
}  // namespace vh2
