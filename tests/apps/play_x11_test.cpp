// A copy of build/play, installed in a folder of its own so that its progress
// goes to the test's data folder and never to a developer's, end to end under a private Xvfb, its sound written by OpenAL
// Soft's wave writer, driven by real key presses (xdotool): the splash, the
// main menu, into the Intro, a few steps, pause, back to the main menu, quit.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "tests/audio/wav.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server.h"

namespace vh2 {
namespace {

class PlayOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    // build/play itself keeps its progress in the source tree: a save left by
    // an earlier hand run would turn "Start the game" into "Continue".
    std::filesystem::create_directories(game_dir);
    std::filesystem::copy_file(PLAY_EXE, game_dir / "play");
    std::filesystem::copy(HRTF_DIR, game_dir / "hrtf", std::filesystem::copy_options::recursive);
  }
  std::string xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    test::ProcessOptions o;
    o.env = {{"DISPLAY", x.display()}};
    o.timeout = 30;  // a window that never shows fails the test instead of hanging it
    auto r = test::run_process(argv, o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }
  void key(const std::string& name, double then_wait = 0.4) {
    xdotool({"key", "--window", window, name});
    std::this_thread::sleep_for(std::chrono::duration<double>(then_wait));
  }

  test::PrivateXServer x;
  test::TempDir data{"vh2-e2e"};
  test::TempDir unpacked{"vh2-e2e-game"};  // inside the temporary folder, like an unzipped download
  std::filesystem::path game_dir = unpacked.path() / "game";
  std::string window;
};

// The loudest sample (either ear) between two times.
double peak(const test::Wav& wav, double from, double to) {
  double top = 0;
  const auto a = static_cast<std::size_t>(from * wav.sample_rate);
  const auto b = std::min(wav.frames(), static_cast<std::size_t>(to * wav.sample_rate));
  for (const auto& channel : wav.data) {
    for (std::size_t i = a; i < b; ++i) top = std::max(top, std::abs(channel[i]));
  }
  return top;
}

TEST_F(PlayOnX11, FromTheMainMenuIntoTheIntroAndOut) {
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  const auto wav_path = data / "out.wav";
  test::ProcessResult result;
  std::thread game([&] {
    test::ProcessOptions o;
    o.env = {{"DISPLAY", x.display()},
             {"SDL_VIDEODRIVER", "x11"},
             {"VH2_AUDIO_OUTPUT", "wave:" + wav_path.string()},
             {"XDG_DATA_HOME", data.path().string()},
             {"VH2_SILENT", std::nullopt}};
    o.terminate_after = 60;  // a hung run still ends
    result = test::run_process({(game_dir / "play").string()}, o);
  });

  auto found = xdotool({"search", "--sync", "--name", "^Vesper Hollow II$"});
  window = found.substr(0, found.find('\n'));
  if (window.empty()) {
    game.join();  // the game ends by itself within its close request's time
    FAIL() << "the game's window never showed\n" << result.out << result.err;
  }
  // No window manager runs: the test hands the window the keyboard itself.
  xdotool({"windowfocus", "--sync", window});
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // part of the splash
  key("Return", 0.8);    // ends the splash
  key("Return", 2.0);    // "Start the game": the Intro
  for (int i = 0; i < 3; ++i) {
    key("a", 0.35);
    key("d", 0.35);
  }
  key("Escape", 0.6);    // pause
  key("Down", 0.2);
  key("Down", 0.2);
  key("Down", 0.2);      // "Quit game"
  key("Return", 1.0);    // back to the main menu
  key("Up", 0.3);        // "Quit"
  key("Return", 0.1);
  game.join();

  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  const auto& out = result.out;
  for (const char* line : {"Developed by Lantern Row", "  [Vesper Hollow II]", "Vesper Hollow II. Start the game.",
                           "--- vh2_Intro: ", "  [Pause]", "Quit game", "Vesper Hollow II. Continue, ", "Quit",
                           "Goodbye."}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  EXPECT_LT(out.find("Developed by Lantern Row"), out.find("--- vh2_Intro: "));
  EXPECT_LT(out.find("  [Pause]"), out.rfind("Goodbye."));

  auto wav = test::read_wav(wav_path);
  EXPECT_GT(peak(wav, 0.0, 1.5), 0.01) << "the splash at the start";
  EXPECT_GT(peak(wav, 3.5, wav.frames() / static_cast<double>(wav.sample_rate)), 0.01) << "the level's sound";
}

}  // namespace
}  // namespace vh2
