/*
 * Checks that version texts are read by their runs of digits, so a spoken date, a hyphenated tag
 * and a short number all compare by the same rules. The last test turns these functions on this
 * build's own version.
 */
#include "update/version.h"

#include <gtest/gtest.h>

namespace vh2::update {
namespace {

TEST(Version, ParseReadsEveryRunOfDigits) {
  EXPECT_EQ(parse("2026-09-26 number 2"), (std::vector<long long>{2026, 9, 26, 2}));
  EXPECT_EQ(parse("2026-09-26-2"), (std::vector<long long>{2026, 9, 26, 2}));
  EXPECT_TRUE(parse("").empty());
  EXPECT_TRUE(parse("unknown").empty());
  EXPECT_EQ(parse("v1.2"), (std::vector<long long>{1, 2}));
}

// Numbers are compared from the left and a missing one counts as 0: 2026-09-26 against 2026-09-26
// number 2 is 0 against 2 in the fourth place, so not newer. Fewer than three numbers on either
// side gives false, even for 2026-09 against 2025-01-01.
TEST(Version, IsNewerComparesNumbersPaddedWithZeros) {
  struct Case {
    const char* remote;
    const char* local;
    bool newer;
  };
  const Case cases[] = {
      {"2026-09-29", "2026-09-26 number 2", true},
      {"2026-09-26", "2026-09-26", false},
      {"2026-09-26 number 2", "2026-09-26", true},
      {"2026-09-26", "2026-09-26 number 2", false},
      {"2026-09-26-2", "2026-09-26 number 2", false},
      {"2026-10-01", "2026-09-30", true},
      {"2027-01-01", "2026-12-31 number 9", true},
      {"unknown", "2026-09-26", false},
      {"2026-09-26", "unknown", false},
      {"2026-09", "2025-01-01", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_newer(c.remote, c.local), c.newer) << c.remote << " vs " << c.local;
  }
}

TEST(Version, TagAndSpokenText) {
  // Month and day are padded to two digits and a fifth number is dropped. Without a full date, tag
  // gives an empty string but text gives "unknown".
  EXPECT_EQ(tag("2026-09-26 number 2"), "2026-09-26-2");
  EXPECT_EQ(tag("2026-9-6"), "2026-09-06");
  EXPECT_EQ(tag("2026-09-26-2-7"), "2026-09-26-2");
  EXPECT_EQ(tag("2026-09"), "");
  EXPECT_EQ(text("2026-09-26-2"), "2026-09-26 number 2");
  EXPECT_EQ(text("2026-09-26"), "2026-09-26");
  EXPECT_EQ(text("soon"), "unknown");
}

TEST(Version, ThisBuildHasADatedVersion) {
  // Holds only if the version begins with a zero-padded date of ten characters, since the rest is
  // compared with itself.
  EXPECT_EQ(current(), tag(current()).substr(0, 10) + current().substr(10));
  EXPECT_GE(parse(current()).size(), 3u);
  EXPECT_FALSE(is_newer(current(), current()));
}

}  // namespace
}  // namespace vh2::update
