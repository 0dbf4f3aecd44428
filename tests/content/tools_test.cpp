// The tools that make the episode's sounds, run as the build runs them, on real
// espeak-ng, flite, Festival, SoX and FFmpeg, in a temporary folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>

#include "audio/decode.h"
#include "tests/content/loop_seam.h"
#include "tests/content/loudness.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string TOOLS = CONTENT_TOOLS;

test::ProcessResult make_sound(const std::string& kind, const fs::path& source, const fs::path& out) {
  return test::run_process({TOOLS + "/make-sound", kind, source.string(), out.string()});
}

// make-sound speak with several (source, out) pairs.
test::ProcessResult speak(const std::vector<std::pair<fs::path, fs::path>>& pairs) {
  std::vector<std::string> args = {TOOLS + "/make-sound", "speak"};
  for (const auto& [source, out] : pairs) args.insert(args.end(), {source.string(), out.string()});
  return test::run_process(args);
}

double peak(const Pcm& pcm) {
  int p = 0;
  for (auto s : pcm.samples) p = std::max(p, std::abs(static_cast<int>(s)));
  return p / 32768.0;
}

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out.push_back(e.path());
  }
  return out;
}

TEST(MakeSound, SynthesisesOneNormalisedChannelAt22050Hz) {
  TempDir dir;
  auto src = dir.write("chord.txt", "-c 2 synth 0.5 sine 440 sine 660 :: lowpass 3000\n");
  auto r = make_sound("synth", src, dir / "out/chord.wav");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto pcm = decode_disk(dir / "out/chord.wav");
  EXPECT_EQ(pcm.channels, 1);
  EXPECT_EQ(pcm.sample_rate, 22050);
  EXPECT_NEAR(pcm.duration(), 0.5, 0.01);
  // 1 dB below full scale is 0.891.
  EXPECT_NEAR(peak(pcm), 0.891, 0.02);
}

TEST(MakeSound, ChainsPlayOneAfterTheOther) {
  TempDir dir;
  auto src = dir.write("two.txt", "synth 0.2 sine 440 : synth 0.3 pluck C5\n");
  ASSERT_EQ(make_sound("synth", src, dir / "two.wav").exit_code, 0);
  EXPECT_NEAR(decode_disk(dir / "two.wav").duration(), 0.5, 0.01);
}

// An output named without a folder is written into the current folder.
TEST(MakeSound, WritesAnOutputNamedWithoutAFolderHere) {
  TempDir dir;
  auto src = dir.write("beep.txt", "synth 0.2 sine 440\n");
  test::ProcessOptions here;
  here.working_dir = dir.path().string();
  auto r = test::run_process({TOOLS + "/make-sound", "synth", src.string(), "beep.wav"}, here);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NEAR(decode_disk(dir / "beep.wav").duration(), 0.2, 0.01);
}

TEST(MakeSound, SpeaksTheWordsWithTheVoiceOfTheFirstLine) {
  TempDir dir;
  auto src = dir.write("line.txt", "espeak-ng -v en -s 170\nThe bell is ringing again.\n");
  auto r = make_sound("speak", src, dir / "line.wav");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto pcm = decode_disk(dir / "line.wav");
  EXPECT_EQ(pcm.channels, 1);
  EXPECT_EQ(pcm.sample_rate, 22050);
  EXPECT_GT(pcm.duration(), 0.8);
  EXPECT_NEAR(peak(pcm), 0.891, 0.02);

  // A slower voice says the same words in more time.
  auto slow = dir.write("slow.txt", "espeak-ng -v en -s 100\nThe bell is ringing again.\n");
  ASSERT_EQ(make_sound("speak", slow, dir / "slow.wav").exit_code, 0);
  EXPECT_GT(decode_disk(dir / "slow.wav").duration(), pcm.duration() * 1.3);
}

// Every synthesiser a speaker can name, shaped by the SoX effects after "|"
// and brought to the loudness its source asks for; one Festival run speaks the
// lines of one Festival voice.
TEST(MakeSound, SpeaksWithEachSynthesiserShapedAndAtItsLoudness) {
  TempDir dir;
  const std::string words = "Mind the missing step, and keep to the right.\n";
  auto festival = dir.write("festival.txt", "@loudness -20\nfestival cmu_us_slt_arctic_hts\n" + words);
  auto slower = dir.write("slower.txt", "@loudness -20\nfestival cmu_us_slt_arctic_hts | tempo 0.8 bass 2\n" + words);
  auto flite = dir.write("flite.txt", "@loudness -20\nflite rms --setf duration_stretch=1.1\n" + words);
  auto espeak = dir.write("espeak.txt", "@loudness -20\nespeak-ng -v en -s 150 | pitch -100\n" + words);
  auto r = speak({{festival, dir / "out/festival.wav"},
                  {slower, dir / "out/slower.wav"},
                  {flite, dir / "out/flite.wav"},
                  {espeak, dir / "out/espeak.wav"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<fs::path> made;
  for (const char* name : {"festival", "slower", "flite", "espeak"}) {
    made.push_back(dir / "out" / (std::string(name) + ".wav"));
    auto pcm = decode_disk(made.back());
    EXPECT_EQ(pcm.channels, 1) << name;
    EXPECT_EQ(pcm.sample_rate, 22050) << name;
    EXPECT_GT(pcm.duration(), 1.5) << name;
  }
  EXPECT_GT(decode_disk(made[1]).duration(), decode_disk(made[0]).duration() * 1.15) << "tempo 0.8 slows the voice";
  for (const auto& [file, loudness] : [&] {
         std::vector<std::pair<fs::path, test::Loudness>> out;
         auto measured = test::measure_loudness(made);
         for (std::size_t i = 0; i < made.size(); ++i) out.emplace_back(made[i], measured[i]);
         return out;
       }()) {
    EXPECT_NEAR(loudness.lufs, -20.0, 0.5) << file;
    EXPECT_LE(loudness.peak, -1.0) << file;
  }
}

// The median pitch of a voice in Hz: the lag of each voiced 40 ms frame's
// strongest autocorrelation between 70 and 400 Hz.
double median_pitch(const Pcm& pcm) {
  const auto& x = pcm.samples;
  const int rate = pcm.sample_rate, frame = rate / 25, hop = rate / 100;
  const int shortest = rate / 400, longest = rate / 70;
  double loudest = 0;
  std::vector<double> energy;
  for (std::size_t at = 0; at + frame + longest < x.size(); at += hop) {
    double e = 0;
    for (int i = 0; i < frame; ++i) e += double(x[at + i]) * x[at + i];
    energy.push_back(e);
    loudest = std::max(loudest, e);
  }
  std::vector<double> pitches;
  for (std::size_t f = 0; f < energy.size(); ++f) {
    if (energy[f] < loudest * 0.05) continue;
    const std::size_t at = f * hop;
    double best = 0;
    int best_lag = 0;
    for (int lag = shortest; lag <= longest; ++lag) {
      double ab = 0, bb = 0;
      for (int i = 0; i < frame; ++i) {
        ab += double(x[at + i]) * x[at + i + lag];
        bb += double(x[at + i + lag]) * x[at + i + lag];
      }
      const double r = ab / std::sqrt(energy[f] * bb + 1e-9);
      if (r > best) best = r, best_lag = lag;
    }
    if (best > 0.7) pitches.push_back(double(rate) / best_lag);
  }
  if (pitches.empty()) return 0;
  std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
  return pitches[pitches.size() / 2];
}

// Festival's HTS voice given engine options is spoken by hts_engine with them:
// half-tones more or less (-fm) move its pitch and not its length, a speed
// (-r) its length; an option without a number is refused.
TEST(MakeSound, FestivalEngineOptionsMoveTheVoicesPitchAndSpeed) {
  TempDir dir;
  const std::string words = "Fireflies over the water, and the bell in the tower.\n";
  auto plain = dir.write("plain.txt", "festival cmu_us_slt_arctic_hts\n" + words);
  auto higher = dir.write("higher.txt", "festival cmu_us_slt_arctic_hts -fm 5 -jf 1.4 | treble 1\n" + words);
  auto lower = dir.write("lower.txt", "festival cmu_us_slt_arctic_hts -fm -7\n" + words);
  auto slower = dir.write("slower.txt", "festival cmu_us_slt_arctic_hts -r 0.8\n" + words);
  auto r = speak({{plain, dir / "plain.wav"}, {higher, dir / "higher.wav"}, {lower, dir / "lower.wav"},
                  {slower, dir / "slower.wav"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto base = decode_disk(dir / "plain.wav");
  const double pitch = median_pitch(base);
  ASSERT_GT(pitch, 120) << "the voice's own pitch";
  const struct {
    const char* name;
    double half_tones;
    double length;
  } cases[] = {{"higher", 5, 1.0}, {"lower", -7, 1.0}, {"slower", 0, 1.25}};
  for (const auto& c : cases) {
    auto pcm = decode_disk(dir / (std::string(c.name) + ".wav"));
    EXPECT_EQ(pcm.sample_rate, 22050) << c.name;
    EXPECT_NEAR(12 * std::log2(median_pitch(pcm) / pitch), c.half_tones, 1.0) << c.name;
    EXPECT_NEAR(pcm.duration() / base.duration(), c.length, 0.08) << c.name;
  }

  auto wrong = dir.write("wrong.txt", "festival cmu_us_slt_arctic_hts -fm high\n" + words);
  auto refused = speak({{wrong, dir / "wrong.wav"}});
  EXPECT_NE(refused.exit_code, 0);
  EXPECT_NE(refused.err.find("flag"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(dir / "wrong.wav"));
}

// A line made again is the same line, byte for byte: what was measured and
// tested is what the game ships (SoX's dither would otherwise differ each run).
TEST(MakeSound, MakesTheSameLineTwiceAlike) {
  TempDir dir;
  auto src = dir.write("line.txt", "@loudness -20\nespeak-ng -v en -s 150 | pitch -100 bass 2\nThe bell is ringing again.\n");
  ASSERT_EQ(speak({{src, dir / "a.wav"}}).exit_code, 0);
  ASSERT_EQ(speak({{src, dir / "b.wav"}}).exit_code, 0);
  const auto a = test::read_file(dir / "a.wav");
  EXPECT_GT(a.size(), 10000u);
  EXPECT_TRUE(a == test::read_file(dir / "b.wav")) << "the two makings differ";
}

// Given several lines, make-sound remakes only those missing or older than
// their source: the build gives it a speaker's whole row of lines when one of
// them changed.
TEST(MakeSound, RemakesOnlyTheLinesOlderThanTheirSource) {
  TempDir dir;
  auto a = dir.write("a.txt", "espeak-ng -v en\nThe first line.\n");
  auto b = dir.write("b.txt", "espeak-ng -v en\nThe second line.\n");
  ASSERT_EQ(speak({{a, dir / "a.wav"}, {b, dir / "b.wav"}}).exit_code, 0);
  auto old = fs::file_time_type::clock::now() + std::chrono::hours(1);
  fs::last_write_time(dir / "a.wav", old);
  fs::last_write_time(dir / "b.wav", old);
  fs::last_write_time(b, old + std::chrono::minutes(1));
  ASSERT_EQ(speak({{a, dir / "a.wav"}, {b, dir / "b.wav"}}).exit_code, 0);
  EXPECT_EQ(fs::last_write_time(dir / "a.wav"), old);
  EXPECT_NE(fs::last_write_time(dir / "b.wav"), old);
}

TEST(MakeSound, BringsASoundToTheLoudnessItsSourceAsks) {
  TempDir dir;
  struct Case {
    const char* recipe;
    double lufs;
  } cases[] = {
      {"synth 2 pinknoise lowpass 2000", -30.0},
      {"synth 1 sine 440 sine 660", -18.0},
      // Shorter than a measuring block: measured padded to 0.4 s.
      {"synth 0.1 whitenoise fade q 0.001 0.1 0.09 bandpass 1400 0.7q", -22.0},
      // Quiet and peaky: the gain it needs goes through the limiter.
      {"synth 1.5 pinknoise tremolo 3 100 gain -30", -14.0},
  };
  std::vector<fs::path> made;
  for (const auto& c : cases) {
    auto src = dir.write("s.txt", "@loudness " + std::to_string(c.lufs) + "\n" + c.recipe + "\n");
    made.push_back(dir / ("s" + std::to_string(made.size()) + ".wav"));
    auto r = make_sound("synth", src, made.back());
    ASSERT_EQ(r.exit_code, 0) << c.recipe << ": " << r.err;
  }
  auto measured = test::measure_loudness(made);
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_NEAR(measured[i].lufs, cases[i].lufs, 0.7) << cases[i].recipe;
    EXPECT_LT(measured[i].peak, -0.5) << cases[i].recipe;
  }
  // Silence has no loudness to bring anywhere: an error, and no file.
  auto silent = dir.write("silent.txt", "@loudness -20\nsynth 1 sine 440 gain -200\n");
  auto r = make_sound("synth", silent, dir / "silent.wav");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_FALSE(fs::exists(dir / "silent.wav"));
}

TEST(MakeSound, AFailureLeavesNoFileBehind) {
  TempDir dir;
  auto src = dir.write("bad.txt", "synth 0.2 sine 440 nosucheffect 3\n");
  fs::create_directories(dir / "out");
  auto r = make_sound("synth", src, dir / "out/bad.wav");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_TRUE(files_in(dir / "out").empty());

  EXPECT_EQ(make_sound("sing", src, dir / "out/x.wav").exit_code, 2);
  EXPECT_EQ(test::run_process({TOOLS + "/make-sound", "synth"}).exit_code, 2);

  // A voice no synthesiser answers to.
  auto voice = dir.write("voice.txt", "say -v Alex\nHello.\n");
  r = make_sound("speak", voice, dir / "out/voice.wav");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("unknown synthesiser 'say'"), std::string::npos) << r.err;
  EXPECT_TRUE(files_in(dir / "out").empty());
}

// A loop's end runs into its start: a steady sound is made longer by its
// crossfade, which goes into its start, and its effects after "::" are applied
// as they sound in the loop; a call's loop keeps its start where its call is.
TEST(MakeSound, LoopsRunTheirEndIntoTheirStart) {
  TempDir dir;
  struct Case {
    const char* recipe;
    double seconds;
    bool steady;
  } cases[] = {
      // Brown noise ends where its walk took it, and the filter starts from silence.
      {"-l 0.3 synth 3 brownnoise lowpass 350 tremolo 1 90", 3.0, true},
      // A filter after "::" starts from silence but ends at full level.
      {"-c 3 -l 0.25 synth 2 sine 175 sine 262.5 sine 350 tremolo 2 60 :: lowpass 450", 2.0, true},
      // A call and its reverb, which rings on into the next call.
      {"-l 0 synth 0.3 sine 600 fade q 0.005 0.3 0.25 pad 0 0.5 :: reverb 80", 0.8, false},
  };
  for (const auto& c : cases) {
    auto src = dir.write("loop.txt", std::string(c.recipe) + "\n");
    auto r = make_sound("synth", src, dir / "loop.wav");
    ASSERT_EQ(r.exit_code, 0) << c.recipe << ": " << r.err;
    auto pcm = decode_disk(dir / "loop.wav");
    EXPECT_EQ(pcm.frames(), static_cast<std::size_t>(c.seconds * 22050 + 0.5)) << c.recipe;
    EXPECT_EQ(test::seam_faults(test::measure_seam(pcm), c.steady), "") << c.recipe;
  }
  // Made as a plain sound, the filtered hum clicks at its wrap.
  auto plain = dir.write("plain.txt", "-c 3 synth 2 sine 175 sine 262.5 sine 350 tremolo 2 60 :: lowpass 450\n");
  ASSERT_EQ(make_sound("synth", plain, dir / "plain.wav").exit_code, 0);
  EXPECT_NE(test::seam_faults(test::measure_seam(decode_disk(dir / "plain.wav")), true), "");

  struct Bad {
    const char* recipe;
    const char* error;
  } bad[] = {
      {"-l 0.2 synth 1 sine 300 : synth 1 sine 400", "one chain"},
      {"-l 0.6 synth 1 whitenoise", "more than half"},
      {"-l 0.2 whitenoise", "begins 'synth LENGTH'"},
      {"-l soon synth 1 whitenoise", "seconds of the crossfade"},
  };
  for (const auto& b : bad) {
    auto src = dir.write("bad.txt", std::string(b.recipe) + "\n");
    auto r = make_sound("synth", src, dir / "bad.wav");
    EXPECT_NE(r.exit_code, 0) << b.recipe;
    EXPECT_NE(r.err.find(b.error), std::string::npos) << b.recipe << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir / "bad.wav")) << b.recipe;
  }
}

class EncodeSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    auto src = dir.write("tone.txt", "synth 0.6 sine 523\n");
    for (const char* name : {"a", "b", "c"}) {
      ASSERT_EQ(make_sound("synth", src, dir / "wav" / (std::string(name) + ".wav")).exit_code, 0);
    }
    dir.write("encode.list", (dir / "wav/a.wav").string() + "\t" + a.string() + "\n" +
                                 (dir / "wav/b.wav").string() + "\t" + b.string() + "\n" +
                                 (dir / "wav/c.wav").string() + "\t" + c.string() + "\n");
  }
  test::ProcessResult encode() { return test::run_process({TOOLS + "/encode-sounds", (dir / "encode.list").string()}); }

  TempDir dir;
  fs::path a = dir / "bundle/sounds/x/a.m4a", b = dir / "bundle/sounds/x/b.m4a", c = dir / "bundle/extra/c.wav";
};

TEST_F(EncodeSounds, MakesAacAndCopiesWav) {
  auto r = encode();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto pcm = decode_disk(a);
  EXPECT_EQ(pcm.channels, 1);
  EXPECT_EQ(pcm.sample_rate, 22050);
  EXPECT_NEAR(pcm.duration(), 0.6, 0.1);
  EXPECT_TRUE(fs::exists(b));
  EXPECT_EQ(test::read_file(c), test::read_file(dir / "wav/c.wav"));
  for (const auto& f : files_in(dir / "bundle")) EXPECT_EQ(f.string().find(".part"), std::string::npos) << f;
}

TEST_F(EncodeSounds, RemakesOnlyWhatIsMissingOrOlderThanItsWav) {
  ASSERT_EQ(encode().exit_code, 0);
  auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& f : {a, b, c}) fs::last_write_time(f, old);
  for (const auto* w : {"a", "b", "c"}) fs::last_write_time(dir / "wav" / (std::string(w) + ".wav"), old - std::chrono::hours(1));

  ASSERT_EQ(encode().exit_code, 0);
  for (const auto& f : {a, b, c}) EXPECT_EQ(fs::last_write_time(f), old) << f << " was made again";

  fs::last_write_time(dir / "wav/b.wav", old + std::chrono::minutes(1));
  fs::remove(c);
  ASSERT_EQ(encode().exit_code, 0);
  EXPECT_EQ(fs::last_write_time(a), old);
  EXPECT_GT(fs::last_write_time(b), old + std::chrono::minutes(1));
  EXPECT_TRUE(fs::exists(c));
}

// An encoder starts from silence, so a sound's first milliseconds come out
// rounded otherwise than the rest, which at a loop's wrap is a click: a loop
// is encoded after its own end, which the file's edit list then skips.
TEST_F(EncodeSounds, ALoopDecodesWithItsStartAsTrueAsItsMiddle) {
  // Tones, so that every run encodes the same sound (SoX's noise differs).
  auto src = dir.write("bed.txt", "-c 3 -l 0.25 synth 2 sine 220 sine 330 sine 440 tremolo 5 35\n");
  ASSERT_EQ(make_sound("synth", src, dir / "wav/bed.wav").exit_code, 0);
  const auto loop = dir / "bundle/loop.m4a", plain = dir / "bundle/plain.m4a";
  dir.write("encode.list", (dir / "wav/bed.wav").string() + "\t" + loop.string() + "\tloop\n" +
                               (dir / "wav/bed.wav").string() + "\t" + plain.string() + "\n");
  auto r = encode();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto wav = decode_disk(dir / "wav/bed.wav");
  // The error of the first, middle and last 1024 samples (an AAC frame each),
  // against the middle's with a floor 60 dB under full scale.
  struct Errors {
    double start, middle, end;
  };
  const auto errors = [&](const Pcm& pcm) {
    const auto rms = [&](std::size_t from) {
      double sum = 0;
      for (std::size_t i = from; i < from + 1024; ++i) {
        const double d = (pcm.samples[i] - wav.samples[i]) / 32768.0;
        sum += d * d;
      }
      return std::sqrt(sum / 1024);
    };
    return Errors{rms(0), rms(wav.samples.size() / 2), rms(wav.samples.size() - 1024)};
  };
  const auto decoded = decode_disk(loop);
  ASSERT_EQ(decoded.frames(), wav.frames());
  const auto e = errors(decoded);
  EXPECT_LT(e.start, 2 * e.middle + 1e-3) << "start " << e.start << ", middle " << e.middle;
  EXPECT_LT(e.end, 2 * e.middle + 1e-3) << "end " << e.end << ", middle " << e.middle;
  EXPECT_EQ(test::seam_faults(test::measure_seam(decoded), true), "");
  // Encoded as a plain sound, its start is far off.
  const auto p = errors(decode_disk(plain));
  EXPECT_GT(p.start, 2 * p.middle + 1e-3) << "start " << p.start << ", middle " << p.middle;

  // Too short to have a lead-in of its own end.
  auto blip = dir.write("blip.txt", "-l 0 synth 0.1 sine 500\n");
  ASSERT_EQ(make_sound("synth", blip, dir / "wav/blip.wav").exit_code, 0);
  dir.write("encode.list", (dir / "wav/blip.wav").string() + "\t" + (dir / "bundle/blip.m4a").string() + "\tloop\n");
  r = encode();
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("a loop shorter than"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "bundle/blip.m4a"));
}

TEST_F(EncodeSounds, RefusesATargetOfAnotherFormat) {
  dir.write("encode.list", (dir / "wav/a.wav").string() + "\t" + (dir / "a.ogg").string() + "\n");
  auto r = encode();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("a.ogg"), std::string::npos) << r.err;
}

// The layout copies playlists under the names the game globs for, and pruning
// leaves exactly the files the sources make.
TEST(BundleScripts, LayoutNamesPlaylistsAndPruneKeepsOnlyTheManifest) {
  TempDir dir;
  dir.write("content/levels/vh2_9.json", "{}");
  dir.write("content/playlists/vh2_9.sexp", "(playlist)");
  dir.write("content/vesperhollow2_hubList.plist", "<plist/>");
  auto layout = test::run_process({CMAKE_EXE, "-DCONTENT=" + (dir / "content").string(),
                                   "-DBUNDLE=" + (dir / "bundle").string(), "-DSTAMP=" + (dir / "stamp").string(),
                                   "-P", TOOLS + "/layout.cmake"});
  ASSERT_EQ(layout.exit_code, 0) << layout.err;
  EXPECT_EQ(test::read_file(dir / "bundle/meta/AURPlayListModel/vh2_9.AURPlayListModel#0.sexp"), "(playlist)");
  EXPECT_EQ(test::read_file(dir / "bundle/levels/vesperhollow2/vh2_9.json"), "{}");
  EXPECT_TRUE(fs::exists(dir / "bundle/levels/vesperhollow2_hubList.plist"));
  EXPECT_TRUE(fs::exists(dir / "stamp"));

  dir.write("bundle/sounds/old/gone.m4a", "a sound no source makes any more");
  dir.write("manifest", "levels/vesperhollow2/vh2_9.json\nlevels/vesperhollow2_hubList.plist\n"
                        "meta/AURPlayListModel/vh2_9.AURPlayListModel#0.sexp\n");
  auto prune = [&] {
    return test::run_process({CMAKE_EXE, "-DBUNDLE=" + (dir / "bundle").string(),
                              "-DMANIFEST=" + (dir / "manifest").string(), "-P", TOOLS + "/prune.cmake"});
  };
  auto r = prune();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir / "bundle/sounds/old/gone.m4a"));
  EXPECT_EQ(files_in(dir / "bundle").size(), 3u);

  fs::remove(dir / "bundle/levels/vesperhollow2/vh2_9.json");
  r = prune();
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("the bundle lacks levels/vesperhollow2/vh2_9.json"), std::string::npos) << r.err;
}

// A tiny episode built with the build's own sound rules and Ninja: changing one
// line of narration makes that sound again, and only that one.
class SoundRules : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("project/CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.25)\n"
              "project(tiny NONE)\n"
              "set(VH2_MAKE_SOUND " + TOOLS + "/make-sound)\n"
              "set(VH2_LINES_DIR ${CMAKE_BINARY_DIR}/lines)\n"
              "set(VH2_WAV_DIR ${CMAKE_BINARY_DIR}/wav)\n"
              "set(VH2_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundle)\n"
              "include(" + TOOLS + "/sound-rules.cmake)\n"
              "vh2_read_voices(${CMAKE_SOURCE_DIR}/voices.txt)\n"
              "vh2_sound_rules(speak ${CMAKE_SOURCE_DIR}/lines.txt)\n"
              "vh2_sound_rules(synth ${CMAKE_SOURCE_DIR}/effects.txt)\n"
              "add_custom_target(sounds ALL DEPENDS ${episode_wavs})\n"
              "string(REPLACE \";\" \"\\n\" manifest \"${episode_manifest}\")\n"
              "file(WRITE ${CMAKE_BINARY_DIR}/manifest \"${manifest}\\n\")\n");
    dir.write("project/voices.txt", "# speakers\nfast: espeak-ng -v en -s 200\nslow: espeak-ng -v en -s 120\n");
    write_lines("Up the stairs.", "Mind the gap.");
    dir.write("project/effects.txt", "@folder sounds/fx\n@format wav\nding: synth 0.1 sine 880\n");
  }
  void write_lines(const std::string& first, const std::string& second, const std::string& third = "Nearly there.") {
    dir.write("project/lines.txt", "# two speakers\n@voice fast\nfirst_line: " + first + "\n@voice slow\nsecond_line: " +
                                       second + "\nthird_line: " + third + "\n");
  }
  test::ProcessResult cmake(std::vector<std::string> args) {
    args.insert(args.begin(), CMAKE_EXE);
    return test::run_process(args);
  }
  test::ProcessResult configure() {
    return cmake({"-S", (dir / "project").string(), "-B", (dir / "build").string(), "-G", "Ninja"});
  }
  test::ProcessResult build() { return cmake({"--build", (dir / "build").string()}); }
  // CMake wraps long messages; compare them with every run of white space as one blank.
  static std::string flat(const std::string& s) {
    std::string out;
    for (char c : s) {
      bool blank = c == ' ' || c == '\n' || c == '\t';
      if (!blank) out += c;
      else if (!out.empty() && out.back() != ' ') out += ' ';
    }
    return out;
  }
  // The time stamp of every WAV file the build has made.
  std::map<std::string, fs::file_time_type> stamps() const {
    std::map<std::string, fs::file_time_type> out;
    if (!fs::exists(dir / "build/wav")) return out;
    for (const auto& f : files_in(dir / "build/wav")) out[fs::relative(f, dir / "build/wav").generic_string()] = fs::last_write_time(f);
    return out;
  }
  // The WAV files made (or made again) since those stamps.
  std::vector<std::string> made_since(const std::map<std::string, fs::file_time_type>& before) const {
    std::vector<std::string> out;
    for (const auto& [name, when] : stamps()) {
      if (!before.count(name) || before.at(name) != when) out.push_back(name);
    }
    return out;
  }
  using Names = std::vector<std::string>;
  TempDir dir{"vh2-sound-rules"};
};

TEST_F(SoundRules, OneChangedLineMakesOneSound) {
  ASSERT_EQ(configure().exit_code, 0);
  auto first = build();
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  EXPECT_EQ(made_since({}), (Names{"sounds/fx/ding.wav", "sounds/lines/first_line.wav", "sounds/lines/second_line.wav",
                                   "sounds/lines/third_line.wav"}));
  EXPECT_EQ(test::read_file(dir / "build/manifest"),
            "sounds/lines/first_line.m4a\nsounds/lines/second_line.m4a\nsounds/lines/third_line.m4a\nsounds/fx/ding.wav\n");

  auto before = stamps();
  auto idle = build();
  EXPECT_EQ(made_since(before), Names{});
  EXPECT_NE(idle.out.find("no work to do"), std::string::npos) << idle.out;

  // second_line shares its speaker's build rule with third_line; only it is spoken again.
  write_lines("Up the stairs.", "Mind the missing step.");
  before = stamps();
  auto again = build();  // Ninja reconfigures first: the narration file is a configure input.
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_EQ(made_since(before), Names{"sounds/lines/second_line.wav"}) << again.out;
  before = stamps();
  EXPECT_NE(build().out.find("no work to do"), std::string::npos);

  // A new voice for a speaker remakes that speaker's lines.
  dir.write("project/voices.txt", "fast: espeak-ng -v en -s 230\nslow: espeak-ng -v en -s 120\n");
  before = stamps();
  auto voiced = build();
  EXPECT_EQ(made_since(before), Names{"sounds/lines/first_line.wav"}) << voiced.out;
}

// With the kinds of sound read, every sound is made at its kind's loudness,
// and the build lists what kind each one is.
TEST_F(SoundRules, KindsOfSoundSetTheLoudness) {
  auto text = test::read_file(dir / "project/CMakeLists.txt");
  auto at = text.find("vh2_sound_rules(speak");
  text.insert(at, "vh2_read_loudness(${CMAKE_SOURCE_DIR}/loudness.txt)\n");
  text += "string(REPLACE \";\" \"\\n\" loudness \"${episode_loudness}\")\n"
          "file(WRITE ${CMAKE_BINARY_DIR}/loudness.list \"${loudness}\\n\")\n"
          "vh2_write_sound_table(${CMAKE_BINARY_DIR}/sounds.json)\n";
  dir.write("project/CMakeLists.txt", text);
  dir.write("project/loudness.txt", "# kinds\nspeech: -18\nbeacon: -26\n");
  dir.write("project/effects.txt", "@folder sounds/fx\n@format wav\n@kind beacon\nding: synth 0.5 sine 880\n");
  ASSERT_EQ(configure().exit_code, 0);
  auto r = build();
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(test::read_file(dir / "build/loudness.list"),
            "sounds/lines/first_line.m4a\tspeech\t-18\tfast\nsounds/lines/second_line.m4a\tspeech\t-18\tslow\n"
            "sounds/lines/third_line.m4a\tspeech\t-18\tslow\nsounds/fx/ding.wav\tbeacon\t-26\t\n");
  // The game's table of the same: each sound's kind, each line's words.
  const auto table = nlohmann::json::parse(test::read_file(dir / "build/sounds.json"));
  EXPECT_EQ(table, nlohmann::json::parse(R"({
      "kinds": {"first_line": "speech", "second_line": "speech", "third_line": "speech", "ding": "beacon"},
      "captions": {"first_line": "Up the stairs.", "second_line": "Mind the gap.", "third_line": "Nearly there."}})"));
  auto measured = test::measure_loudness({dir / "build/wav/sounds/lines/first_line.wav", dir / "build/wav/sounds/fx/ding.wav"});
  EXPECT_NEAR(measured[0].lufs, -18.0, 0.5);
  EXPECT_NEAR(measured[1].lufs, -26.0, 0.5);

  // A recipe file must say what kind its sounds are.
  dir.write("project/effects.txt", "@folder sounds/fx\nding: synth 0.5 sine 880\n");
  r = configure();
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(flat(r.err).find("effects.txt:2: no '@kind' before the first sound"), std::string::npos) << r.err;
  dir.write("project/effects.txt", "@kind thunder\nding: synth 0.5 sine 880\n");
  r = configure();
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(flat(r.err).find("effects.txt:1: no kind of sound 'thunder'"), std::string::npos) << r.err;
}

// A line's words reach the table as they are written, whatever they hold.
TEST_F(SoundRules, TheSoundTableKeepsEveryCharacterOfTheWords) {
  auto text = test::read_file(dir / "project/CMakeLists.txt");
  text += "vh2_write_sound_table(${CMAKE_BINARY_DIR}/sounds.json)\n";
  dir.write("project/CMakeLists.txt", text);
  const std::string odd = R"(Say "when"; then go [left] \ right, 50% of the way.)";
  write_lines(odd, "Mind the gap.");
  ASSERT_EQ(configure().exit_code, 0);
  const auto table = nlohmann::json::parse(test::read_file(dir / "build/sounds.json"));
  EXPECT_EQ(table["captions"]["first_line"], odd);
  EXPECT_EQ(table["kinds"], nlohmann::json::object()) << "no kinds of sound were read";
}

TEST_F(SoundRules, MistakesStopTheConfigurationWithTheirPlace) {
  dir.write("project/lines.txt", "first_line: no speaker chosen yet\n");
  auto r = configure();
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(flat(r.err).find("lines.txt:1: no '@voice' before the first line"), std::string::npos) << r.err;

  dir.write("project/lines.txt", "@voice fast\nsame: one\nsame: two\n");
  r = configure();
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(flat(r.err).find("lines.txt:3: sounds/lines/same.m4a is made twice"), std::string::npos) << r.err;

  // The game knows a sound by its name alone: two folders may not share one.
  dir.write("project/lines.txt", "@voice fast\n@folder sounds/a\nsame: one\n@folder sounds/b\nsame: two\n");
  r = configure();
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(flat(r.err).find("lines.txt:5: a sound named same is made by"), std::string::npos) << r.err;

  dir.write("project/lines.txt", "@voice nobody\n");
  r = configure();
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(flat(r.err).find("no voice 'nobody'"), std::string::npos) << r.err;

  dir.write("project/lines.txt", "@voice fast\njust words without a name\n");
  r = configure();
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(flat(r.err).find("lines.txt:2: expected 'NAME: ...'"), std::string::npos) << r.err;

  dir.write("project/lines.txt", "@voice fast\nfirst_line: Hello.\n");
  dir.write("project/voices.txt", "fast: -v en -s 200\n");
  r = configure();
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(flat(r.err).find("expected 'name: synthesiser settings'"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vh2
