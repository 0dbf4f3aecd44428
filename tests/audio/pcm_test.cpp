/*
 * Checks how interleaved 16-bit samples are folded to one channel, widened to two and measured.
 * Each case builds a Pcm from samples, channel count and rate, converts it and compares the
 * samples exactly, so a rounding slip of one step fails. The parameterized cases cover the
 * averaging fold; the plain tests cover the other policies, stereo and the byte layout.
 */
#include "audio/pcm.h"

#include <gtest/gtest.h>

namespace vh2 {
namespace {

struct FoldCase {
  std::vector<std::int16_t> frame;  // one frame, all channels
  std::int16_t average;
};

class AverageFold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(AverageFold, RoundsTheExactMeanHalfToEven) {
  const auto& c = GetParam();
  // The channel count is the length of the frame, so each case holds exactly one frame whatever
  // its width.
  Pcm pcm{c.frame, static_cast<int>(c.frame.size()), 44100};
  auto mono = to_mono(pcm);
  ASSERT_EQ(mono.channels, 1);
  ASSERT_EQ(mono.samples.size(), 1u);
  EXPECT_EQ(mono.samples[0], c.average);
}

// Ties tell the rounding modes apart: {2, 5} has mean 3.5 and gives 4, while {32767, 32766} has
// mean 32766.5 and gives 32766. The full-scale pairs need a sum wider than 16 bits, as 32767 +
// 32767 is 65534.
INSTANTIATE_TEST_SUITE_P(
    Cases, AverageFold,
    ::testing::Values(FoldCase{{3, 4}, 4}, FoldCase{{1, 2}, 2}, FoldCase{{-3, -4}, -4}, FoldCase{{5, 6}, 6},
                      FoldCase{{-1, 0}, 0}, FoldCase{{1, 0}, 0}, FoldCase{{-5, -6}, -6}, FoldCase{{2, 5}, 4},
                      FoldCase{{32767, 32767}, 32767}, FoldCase{{-32768, -32768}, -32768},
                      FoldCase{{32767, 32766}, 32766}, FoldCase{{-32768, 32767}, 0},
                      // three channels: 1/3 and 2/3 round to the nearest, not to even
                      FoldCase{{1, 0, 0}, 0}, FoldCase{{1, 1, 0}, 1}, FoldCase{{-1, -1, 0}, -1},
                      FoldCase{{100, 200, 300, 400, 500, 600}, 350}, FoldCase{{1, 2, 3, 4, 5, 6}, 4}));

TEST(Fold, FirstKeepsChannelZeroOfEveryFrame) {
  Pcm pcm{{10, -20, 30, -40, -32768, 32767}, 2, 22050};
  auto mono = to_mono(pcm, "first");
  EXPECT_EQ(mono.samples, (std::vector<std::int16_t>{10, 30, -32768}));
  EXPECT_EQ(mono.sample_rate, 22050);
}

TEST(Fold, OneChannelComesBackUnchangedWhateverThePolicy) {
  Pcm pcm{{1, -2, 3}, 1, 8000};
  for (auto policy : {"average", "first", "anything"}) {
    auto mono = to_mono(pcm, policy);
    EXPECT_EQ(mono.samples, pcm.samples) << policy;
    EXPECT_EQ(mono.sample_rate, 8000);
  }
}

TEST(Fold, UnknownPolicyAverages) {
  Pcm pcm{{3, 4, 10, 20}, 2, 44100};
  EXPECT_EQ(to_mono(pcm, "loudest").samples, (std::vector<std::int16_t>{4, 15}));
}

TEST(Stereo, DoublesOneChannelAndKeepsTheFirstTwoOfMany) {
  EXPECT_EQ(to_stereo(Pcm{{1, 2}, 1, 44100}).samples, (std::vector<std::int16_t>{1, 1, 2, 2}));
  // Two frames of six channels: the second starts at 7, so 7 and 8 follow 1 and 2.
  EXPECT_EQ(to_stereo(Pcm{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 6, 44100}).samples,
            (std::vector<std::int16_t>{1, 2, 7, 8}));
  EXPECT_EQ(to_stereo(Pcm{{5, 6, 7, 8}, 2, 44100}).samples, (std::vector<std::int16_t>{5, 6, 7, 8}));
}

TEST(PcmShape, DurationFramesAndLittleEndianBytes) {
  Pcm pcm;
  pcm.channels = 2;
  pcm.sample_rate = 44100;
  pcm.samples.assign(22050 * 2, 0);
  EXPECT_EQ(pcm.frames(), 22050u);
  EXPECT_DOUBLE_EQ(pcm.duration(), 0.5);

  // As 16 bits, -2 is 0xfffe, so its low byte 0xfe comes first.
  Pcm two{{0x0102, -2}, 1, 44100};
  EXPECT_EQ(two.bytes(), (std::vector<std::uint8_t>{0x02, 0x01, 0xfe, 0xff}));
  EXPECT_EQ(Pcm{}.duration(), 0.0);
}

}  // namespace
}  // namespace vh2
