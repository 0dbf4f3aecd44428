#include "audio/decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "assets/data_pack.h"
#include "assets/pack_writer.h"
#include "tests/audio/wav.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

fs::path fixture(const std::string& name) { return fs::path(AUDIO_FIXTURES) / name; }

std::vector<std::uint8_t> file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// What FFmpeg's own command line makes of the file as packed signed 16-bit.
std::vector<std::int16_t> ffmpeg_s16(const fs::path& file) {
  auto r = test::run_process({FFMPEG_EXE, "-nostdin", "-v", "error", "-i", file.string(), "-f", "s16le", "-"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::int16_t> out(r.out.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(r.out[2 * i]) |
                                       (static_cast<std::uint8_t>(r.out[2 * i + 1]) << 8));
  }
  return out;
}

// FFmpeg's command line keeps the encoder's end padding; the decoder keeps the
// same samples up to the stream's own length and drops that padding.
TEST(DecodeAac, SamplesAreFfmpegsSixteenBitConversionCutToTheStreamsLength) {
  struct Case {
    const char* file;
    std::size_t frames;  // the length the encoder was given
  };
  for (auto c : {Case{"tone_stereo.m4a", 44100}, Case{"tone_mono.m4a", 44100}, Case{"six_channel.m4a", 22050}}) {
    auto pcm = decode(fixture(c.file));
    auto reference = ffmpeg_s16(fixture(c.file));
    ASSERT_FALSE(reference.empty()) << c.file;
    EXPECT_EQ(pcm.frames(), c.frames) << c.file;
    ASSERT_GT(reference.size(), pcm.samples.size()) << c.file << ": the command line keeps the padding";
    EXPECT_TRUE(std::equal(pcm.samples.begin(), pcm.samples.end(), reference.begin())) << c.file;
  }
  // A bare ADTS stream states no exact length: nothing is cut.
  EXPECT_TRUE(decode(fixture("adts_mono.aac")).samples == ffmpeg_s16(fixture("adts_mono.aac")));
}

TEST(DecodeAac, KeepsTheFilesChannelsAndRate) {
  struct Case {
    const char* file;
    int channels;
    double seconds;
  };
  for (auto c : {Case{"tone_stereo.m4a", 2, 1.0}, Case{"tone_mono.m4a", 1, 1.0}, Case{"six_channel.m4a", 6, 0.5}}) {
    auto pcm = decode(fixture(c.file));
    EXPECT_EQ(pcm.channels, c.channels) << c.file;
    EXPECT_EQ(pcm.sample_rate, 44100) << c.file;
    EXPECT_DOUBLE_EQ(pcm.duration(), c.seconds) << c.file;
  }
}

// Two ADTS files joined end to end make one stream whose channels or rate change
// partway through. The output keeps the first part's layout and rate, and the
// second part is mixed and resampled into it rather than lost or mislabelled.
TEST(DecodeAac, AStreamWhoseLayoutOrRateChangesKeepsTheFirstOnes) {
  struct Case {
    const char* first;
    const char* second;
    int channels;
  };
  TempDir dir;
  for (auto c : {Case{"adts_stereo.aac", "adts_mono.aac", 2}, Case{"adts_mono.aac", "adts_stereo.aac", 1},
                 Case{"adts_mono.aac", "adts_mono_22050.aac", 1}}) {
    auto joined = file_bytes(fixture(c.first));
    auto second = file_bytes(fixture(c.second));
    joined.insert(joined.end(), second.begin(), second.end());
    const auto path = dir.path() / (std::string(c.first) + "+" + c.second);
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(joined.data()), static_cast<std::streamsize>(joined.size()));
    }
    const std::string label = std::string(c.first) + " then " + c.second;
    auto pcm = decode(path);
    EXPECT_EQ(pcm.channels, c.channels) << label;
    EXPECT_EQ(pcm.sample_rate, 44100) << label;
    EXPECT_NEAR(pcm.duration(), 2.0, 0.15) << label;  // each part keeps its priming, as ffmpeg does
    // The tone goes on in every channel through the second part.
    const std::size_t from = pcm.frames() * 3 / 5, to = pcm.frames() * 9 / 10;
    for (int ch = 0; ch < pcm.channels; ++ch) {
      int peak = 0;
      for (std::size_t f = from; f < to; ++f)
        peak = std::max(peak, std::abs(int{pcm.samples[f * static_cast<std::size_t>(pcm.channels) + static_cast<std::size_t>(ch)]}));
      EXPECT_GT(peak, 1000) << label << ", channel " << ch;
    }
    EXPECT_EQ(decode_memory(joined, label).samples, pcm.samples) << label;
  }
}

TEST(DecodeAac, MemoryStreamGivesTheSameSamplesAsThePath) {
  for (const char* name : {"tone_stereo.m4a", "six_channel.m4a"}) {
    auto bytes = file_bytes(fixture(name));
    auto from_memory = decode_memory(bytes, name);
    auto from_disk = decode(fixture(name));
    EXPECT_EQ(from_memory.channels, from_disk.channels);
    EXPECT_EQ(from_memory.sample_rate, from_disk.sample_rate);
    EXPECT_TRUE(from_memory.samples == from_disk.samples) << name;
  }
}

TEST(DecodeAac, MonoFoldsTheLeftAndRightTones) {
  auto stereo = decode(fixture("tone_stereo.m4a"));
  auto average = decode(fixture("tone_stereo.m4a"), true);
  auto first = decode(fixture("tone_stereo.m4a"), true, "first");
  ASSERT_EQ(average.channels, 1);
  ASSERT_EQ(average.frames(), stereo.frames());
  for (std::size_t f = 0; f < stereo.frames(); f += 997) {
    int sum = stereo.samples[2 * f] + stereo.samples[2 * f + 1];
    EXPECT_LE(std::abs(2 * average.samples[f] - sum), 1) << f;
    EXPECT_EQ(first.samples[f], stereo.samples[2 * f]) << f;
  }
}

// Exact values through a real file: 16-bit WAV decodes to its own samples.
TEST(DecodeWav, FoldsExactValuesOfARealFile) {
  TempDir dir;
  auto path = dir / "pairs.wav";
  test::write_wav16(path, 2, 44100, {3, 4, 1, 2, -3, -4, 32767, 32767, -32768, -32768, -1, 0});
  auto stereo = decode(path);
  EXPECT_EQ(stereo.samples, (std::vector<std::int16_t>{3, 4, 1, 2, -3, -4, 32767, 32767, -32768, -32768, -1, 0}));
  EXPECT_EQ(decode(path, true).samples, (std::vector<std::int16_t>{4, 2, -4, 32767, -32768, 0}));
  EXPECT_EQ(decode(path, true, "first").samples, (std::vector<std::int16_t>{3, 1, -3, 32767, -32768, -1}));
}

TEST(DecodeWav, OneChannelIsTheSameWithOrWithoutMono) {
  TempDir dir;
  auto path = dir / "one.wav";
  test::write_wav16(path, 1, 22050, {5, -7, 9, 11});
  auto plain = decode(path);
  auto mono = decode(path, true);
  EXPECT_EQ(plain.channels, 1);
  EXPECT_EQ(plain.samples, mono.samples);
  EXPECT_EQ(mono.sample_rate, 22050);
}

TEST(DecodeWav, DurationOfHalfASecond) {
  TempDir dir;
  auto path = dir / "half.wav";
  test::write_wav16(path, 1, 44100, std::vector<std::int16_t>(22050, 100));
  auto pcm = decode(path);
  EXPECT_EQ(pcm.frames(), 22050u);
  EXPECT_DOUBLE_EQ(pcm.duration(), 0.5);
}

TEST(DecodeWav, AnEmptyStreamGivesNoFrames) {
  TempDir dir;
  auto path = dir / "empty.wav";
  test::write_wav16(path, 2, 44100, {});
  auto pcm = decode(path);
  EXPECT_EQ(pcm.frames(), 0u);
  EXPECT_EQ(pcm.channels, 2);
}

TEST(DecodeFailures, MissingFileGarbageAndNoAudioStreamThrow) {
  TempDir dir;
  auto garbage = dir.write("garbage.m4a", std::string(3000, '\x17'));
  auto subtitles = dir.write("words.srt", "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n");
  struct Case {
    fs::path path;
    std::string message_part;
  };
  for (const auto& c : {Case{dir / "missing.m4a", "missing.m4a"}, Case{garbage, "garbage.m4a"},
                        Case{subtitles, "no audio stream"}}) {
    try {
      decode(c.path);
      ADD_FAILURE() << "decoded " << c.path;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
  auto text = file_bytes(subtitles);
  EXPECT_THROW(decode_memory(text, "words.srt"), std::runtime_error);
  EXPECT_THROW(decode_memory(std::vector<std::uint8_t>(), "nothing.m4a"), std::runtime_error);
  auto aac = file_bytes(fixture("tone_mono.m4a"));
  aac.resize(aac.size() / 20);  // cut short: the container's index is gone
  EXPECT_THROW(decode_memory(aac, "cut.m4a"), std::runtime_error);
}

TEST(DecodeFromPack, AFileUnderThePackRootIsDecodedFromItsDecryptedBytes) {
  TempDir dir;
  const auto root = dir.path() / "game";
  datapack::mount(std::make_shared<const Pack>(build_pack({{"sfx/tone.m4a", file_bytes(fixture("tone_stereo.m4a"))}})),
                  root);
  // A disk file where the pack has none is not used: the pack's root never falls back.
  dir.write("game/sfx/loose.wav", "RIFF");
  auto from_pack = decode(root / "sfx" / "tone.m4a");
  auto from_disk = decode(fixture("tone_stereo.m4a"));
  EXPECT_EQ(from_pack.channels, 2);
  EXPECT_TRUE(from_pack.samples == from_disk.samples);
  EXPECT_EQ(decode(root / "sfx" / "tone.m4a", true).samples, decode(fixture("tone_stereo.m4a"), true).samples);
  EXPECT_THROW(decode(root / "sfx" / "loose.wav"), FileNotFoundError);
  EXPECT_THROW(decode(root / "sfx" / "missing.m4a"), FileNotFoundError);
  // Outside the root the disk serves.
  EXPECT_EQ(decode(fixture("tone_mono.m4a")).channels, 1);
  datapack::unmount();
}

}  // namespace
}  // namespace vh2
