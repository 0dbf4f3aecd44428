// vh2tool preview as a whole process over the episode: vh2_1 played with its
// winning route, the mix written on demand, the timeline printed; and routes
// that go wrong, named by their line.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/audio/wav.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;

test::ProcessResult preview(const std::string& level, const fs::path& route, const fs::path& out) {
  test::ProcessOptions options;
  options.timeout = 300;
  return test::run_process({VH2TOOL_EXE, "preview", level, route.string(), out.string(), "--bundle", EPISODE_BUNDLE,
                            "--texts", NARRATION_DIR},
                           options);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(Preview, Vh2_1WithItsWinningRouteWritesTheMixAndATimelineEndingInTheWin) {
  test::TempDir dir;
  const auto wav = dir.path() / "vh2_1.wav";
  const auto r = preview("vh2_1", fs::path(ROUTES_DIR) / "vh2_1.route", wav);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const auto lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 4u) << r.out;

  // The timeline: the opening line with its text, floors, triggers, the win last.
  EXPECT_NE(r.out.find("line    1_SPEECH_intro_UOS  \"Can you hear me?"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("sound   footwalk_gravel_"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" floor "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" trigger "), std::string::npos) << r.out;
  const std::string& win = lines[lines.size() - 2];
  EXPECT_NE(win.find("win"), std::string::npos) << r.out;
  EXPECT_NE(win.find("next level vh2_2"), std::string::npos) << r.out;
  // Game times never go back.
  double last = -1.0;
  for (const auto& line : lines) {
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(R"(^\s*([0-9.]+) s  )"))) continue;
    const double at = std::stod(m[1]);
    EXPECT_GE(at, last) << line;
    last = at;
  }

  // The mix lasts as long as the game time the route took.
  std::smatch m;
  const std::string& wrote = lines.back();
  ASSERT_TRUE(std::regex_search(wrote, m, std::regex(R"(wrote .*: ([0-9.]+) s of game time)"))) << r.out;
  const double took = std::stod(m[1]);
  EXPECT_GT(took, 30.0);
  EXPECT_NEAR(took, last, 0.02);
  const test::Wav mix = test::read_wav(wav);
  EXPECT_EQ(mix.channels, 2);
  EXPECT_NEAR(static_cast<double>(mix.frames()) / mix.sample_rate, took, 0.02);
}

TEST(Preview, ARouteThatGoesWrongIsNamedByItsLine) {
  test::TempDir dir;
  struct Case {
    std::string route;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{
           {"wait for line 1_SPEECH_intro_UOS to end\nwalk 1,2\n", "bad.route:2"},
           // Straight into the hedge north of the path: the steps stop moving the player.
           {"wait for line 1_SPEECH_intro_UOS to end\nwalk to 60,-400\n", "line 2 \"walk to 60,-400\""}}) {
    dir.write("bad.route", c.route);
    const auto r = preview("vh2_1", dir.path() / "bad.route", dir.path() / "bad.wav");
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    if (c.says.starts_with("line")) {
      EXPECT_NE(r.err.find("player at "), std::string::npos) << r.err;
      // What happened until then is printed first.
      EXPECT_NE(r.out.find("1_SPEECH_intro_UOS"), std::string::npos) << r.out;
    }
  }
}

}  // namespace
}  // namespace vh2
