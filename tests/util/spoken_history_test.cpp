/*
 * Drives the spoken-line history through its two jobs: stepping back and forward over recent
 * lines, and logging lines with their game times. A step yields nothing on an empty history;
 * otherwise it gives a line and a flag that is set when it could go no further.
 */
#include "util/spoken_history.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

TEST(SpokenHistory, KeepsTheLastFiftyAndStepsThroughThemWithStopsAtBothEnds) {
  SpokenHistory history;
  EXPECT_FALSE(history.back());
  EXPECT_FALSE(history.forward());
  for (int i = 1; i <= 60; ++i) history.add("line " + std::to_string(i), i * 0.5);
  EXPECT_EQ(history.size(), SpokenHistory::LIMIT);
  EXPECT_EQ(history.last()->text, "line 60");

  auto step = history.back();
  EXPECT_EQ(step->line->text, "line 60");
  EXPECT_FALSE(step->at_end);
  // Sixty lines with room for fifty leave 11 to 60; the first step gave 60, so 49 more reach 11.
  for (int i = 0; i < 49; ++i) step = history.back();
  EXPECT_EQ(step->line->text, "line 11");
  EXPECT_FALSE(step->at_end);
  step = history.back();
  EXPECT_EQ(step->line->text, "line 11");
  EXPECT_TRUE(step->at_end) << "the oldest kept line is the top";
  EXPECT_EQ(history.forward()->line->text, "line 12");

  // A new line ends the review: the next step back starts from it.
  history.add("line 61", 31);
  EXPECT_FALSE(history.reviewing());
  EXPECT_EQ(history.back()->line->text, "line 61");
  step = history.forward();
  EXPECT_EQ(step->line->text, "line 61");
  EXPECT_TRUE(step->at_end);
  history.end_review();
  EXPECT_EQ(history.back()->line->text, "line 61");
}

TEST(SpokenHistory, TheLogHoldsThisRunsLinesWithTheirGameTimes) {
  test::TempDir dir{"vh2history"};
  const auto log = dir / "saves" / SpokenHistory::LOG_NAME;
  {
    SpokenHistory earlier(log);
    earlier.add("From the run before.", 1);
  }
  // Opening the same log again drops the earlier run's line.
  SpokenHistory history(log);
  history.add("Level 1: The Orchard", 0);
  // 75.26 seconds is one minute and 15.26 seconds, logged as 01:15.3.
  history.add("Volume +2 decibels.", 75.26);
  // Written as it goes: a crash keeps what was said before it.
  EXPECT_EQ(test::read_file(log), "00:00.0  Level 1: The Orchard\n01:15.3  Volume +2 decibels.\n");
  // Minutes do not roll over into hours, and a negative time shows as zero.
  EXPECT_EQ(game_clock(3600.04), "60:00.0");
  EXPECT_EQ(game_clock(-1), "00:00.0");
}

}  // namespace
}  // namespace vh2
