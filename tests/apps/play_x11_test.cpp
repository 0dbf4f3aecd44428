// A copy of build/play, installed in a folder of its own so that its progress
// goes to the test's data folder and never to a developer's, end to end under
// a private Xvfb, its sound written by OpenAL Soft's wave writer, driven by
// real key presses (xdotool): the splash, the main menu, into the Intro, its
// lesson played by keys until walking is allowed, a few steps, pause, back to
// the main menu, quit. The keys wait for what the game says where its timing
// is the game's own (the splash, the lines it speaks after). The game speaks
// through a speech-dispatcher server of its own starting, in a home of the
// test's, that cannot open any sound output: such a server stops answering
// after its first lines, and the game must play on regardless.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <numbers>
#include <thread>

#include "tests/audio/wav.h"
#include "tests/support/process.h"
#include "tests/support/ssip_stand_in.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server.h"
#include "util/settings.h"

#include <nlohmann/json.hpp>

namespace vh2 {
namespace {

constexpr int STEPS = 6;
constexpr double STEP_SECONDS = 0.6;  // a steady walk: no trip, no run

// What the game has printed so far, for waiting on a line.
class LiveOutput {
 public:
  void add(const std::string& piece) {
    std::lock_guard lock(mutex_);
    text_ += piece;
    changed_.notify_all();
  }
  // Waits until `line` has been printed, or `seconds` pass.
  bool wait_for(const std::string& line, double seconds) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [&] { return text_.find(line) != std::string::npos; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
};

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
  // Alternate feet at a walking pace; what the wave file held at each press.
  std::vector<std::uintmax_t> steps(int count) {
    std::vector<std::uintmax_t> written;
    for (int i = 0; i < count; ++i) {
      std::error_code ec;
      written.push_back(std::filesystem::file_size(wav_path, ec));
      key(i % 2 == 0 ? "a" : "d", STEP_SECONDS);
    }
    return written;
  }
  // Holds a key down: turning follows the frame clock while it is held.
  void hold(const std::string& name, double seconds, double then_wait) {
    xdotool({"keydown", "--window", window, name});
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    xdotool({"keyup", "--window", window, name});
    std::this_thread::sleep_for(std::chrono::duration<double>(then_wait));
  }

  // The game's environment: the display, its data folder, and a home and
  // runtime folder of the test's own, where the game starts its
  // speech-dispatcher server (which finds no sound server there).
  std::map<std::string, std::optional<std::string>> game_env(const std::string& display) {
    std::filesystem::create_directories(speech_home / "run");
    ::chmod((speech_home / "run").c_str(), 0700);
    return {{"DISPLAY", display},
            {"SDL_VIDEODRIVER", "x11"},
            {"VH2_AUDIO_OUTPUT", "wave:" + wav_path.string()},
            {"XDG_DATA_HOME", data.path().string()},
            {"VH2_SILENT", std::nullopt},
            {"HOME", speech_home.path().string()},
            {"XDG_RUNTIME_DIR", (speech_home / "run").string()},
            {"SPEECHD_ADDRESS", std::nullopt},
            {"PULSE_SERVER", "unix:" + (speech_home / "no-pulse").string()}};
  }
  // The speech server the game started outlives it: it is ended here.
  void TearDown() override {
    std::ifstream pid_file(speech_home / "run" / "speech-dispatcher" / "pid" / "speech-dispatcher.pid");
    pid_t pid = 0;
    if (pid_file >> pid && pid > 0) {
      ::kill(-pid, SIGKILL);  // its own session: the server and its voice modules
      ::kill(pid, SIGKILL);
    }
  }

  test::PrivateXServer x;
  test::TempDir speech_home{"vh2-e2e-home"};
  test::TempDir data{"vh2-e2e"};
  test::TempDir unpacked{"vh2-e2e-game"};  // inside the temporary folder, like an unzipped download
  std::filesystem::path game_dir = unpacked.path() / "game";
  std::filesystem::path wav_path = data / "out.wav";  // the game's mix
  std::string window;
  LiveOutput live;
};

// The Intro as its map has it: the player starts at (60,120) facing 180 degrees
// (west; angles count anticlockwise from east, the map's y runs down); Odile
// stands at (220,168) and the first memory hums at (130,90).
double bearing(double x, double y) { return std::atan2(-(y - 120.0), x - 60.0) * 180.0 / std::numbers::pi; }
const double ODILE = bearing(220, 168);
const double HUM = bearing(130, 90);

// Seconds of the left turn key, at a fresh copy's turn rate, from one heading
// to another (a left turn adds degrees). A facing check allows about 23
// degrees either side, so the timing of a held key is ample.
double turn_seconds(double from, double to) {
  return std::fmod(to - from + 720.0, 360.0) / Settings::DEFAULT_TURN_RATE;
}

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

// The loudest 10 ms of sample-to-sample change (either ear) between two
// times: a footstep's click stands out of the level's steady loops there.
double hf_peak(const test::Wav& wav, double from, double to) {
  const auto block = static_cast<std::size_t>(wav.sample_rate / 100);
  const auto a = static_cast<std::size_t>(std::max(from, 0.0) * wav.sample_rate) + 1;
  const auto b = std::min(wav.frames(), static_cast<std::size_t>(to * wav.sample_rate));
  double top = 0;
  for (const auto& channel : wav.data) {
    for (std::size_t s = a; s + block <= b; s += block / 2) {
      double sum = 0;
      for (std::size_t i = s; i < s + block; ++i) sum += (channel[i] - channel[i - 1]) * (channel[i] - channel[i - 1]);
      top = std::max(top, std::sqrt(sum / static_cast<double>(block)));
    }
  }
  return top;
}

TEST_F(PlayOnX11, FromTheMainMenuIntoTheIntroAndOut) {
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  test::ProcessResult result;
  std::thread game([&] {
    test::ProcessOptions o;
    o.env = game_env(x.display());
    o.terminate_after = 120;  // a hung run still ends
    o.on_out = [&](const std::string& piece) { live.add(piece); };
    result = test::run_process({(game_dir / "play").string()}, o);
  });

  // An assertion that stops the test early closes the game's connection to
  // the X server, which ends it, rather than wait for its time to run out.
  struct Joiner {
    std::function<void()> end;
    ~Joiner() { end(); }
  } joiner{[&] {
    if (!game.joinable()) return;
    if (!live.wait_for("Goodbye.", 5) && !window.empty()) xdotool({"windowkill", window});
    game.join();
  }};

  auto found = xdotool({"search", "--sync", "--name", "^Vesper Hollow II$"});
  window = found.substr(0, found.find('\n'));
  ASSERT_FALSE(window.empty()) << "the game's window never showed";
  // No window manager runs: the test hands the window the keyboard itself.
  xdotool({"windowfocus", "--sync", window});
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // part of the splash
  key("Return", 0.8);  // ends the splash
  ASSERT_TRUE(live.wait_for("Vesper Hollow II. Start the game.", 20)) << "the main menu";
  key("Return", 0);  // "Start the game": the Intro
  // The Intro's lesson, by keys. Its opening line, which cannot be skipped,
  // ends with the keyboard's hint; then Odile speaks from behind the player.
  ASSERT_TRUE(live.wait_for("--- vh2_Intro: ", 20));
  ASSERT_TRUE(live.wait_for("On this computer: ", 40)) << "the Intro's opening line";
  // Her line started as the hint was said; Enter once the skip ping (a second
  // after) has sounded.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  key("Return", 0.6);  // skips her line: she waits to be faced
  // Feet before the lesson allows walking: no footstep.
  const auto still_presses = steps(2);
  // Her voice ahead: her next line, and its ping.
  hold("Left", turn_seconds(180.0, ODILE), 1.3);
  key("Return", 0.6);  // skips it
  hold("Left", turn_seconds(ODILE, HUM), 0);  // the hum ahead: walking allowed
  ASSERT_TRUE(live.wait_for("your feet are A key and D key. Press them", 15)) << "walking allowed, after her line";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // her line's last echo
  const auto walk_presses = steps(STEPS);
  key("Escape", 0.6);  // pause
  key("Down", 0.2);
  key("Down", 0.2);
  key("Down", 0.2);    // "Quit game"
  key("Return", 1.0);  // back to the main menu
  key("Up", 0.3);      // "Quit"
  key("Return", 0.1);
  ASSERT_TRUE(live.wait_for("Goodbye.", 20));
  game.join();

  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  // The server's log, which it writes in the private runtime folder as it
  // starts and keeps after it ends: its pid file is gone once it has left on
  // its own (a spawned server quits a few seconds after the game stopped
  // talking to it, as the game does with one too slow to answer).
  EXPECT_TRUE(std::filesystem::exists(speech_home / "run" / "speech-dispatcher" / "log" / "speech-dispatcher.log"))
      << "the game spoke through a speech-dispatcher server of its own starting";
  const auto& out = result.out;
  for (const char* line :
       {"Developed by Lantern Row", "  [Vesper Hollow II]", "Vesper Hollow II. Start the game.",
        "--- vh2_Intro: ", "  [Pause]", "Quit game", "Vesper Hollow II. Continue, ", "Quit", "Goodbye."}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  EXPECT_LT(out.find("Developed by Lantern Row"), out.find("--- vh2_Intro: "));
  EXPECT_LT(out.find("  [Pause]"), out.rfind("Goodbye."));

  auto wav = test::read_wav(wav_path);
  ASSERT_GT(wav.sample_rate, 0);
  EXPECT_GT(peak(wav, 0.0, 1.5), 0.01) << "the splash at the start";
  // Each press against the quarter second before it: a footstep is a click
  // several times the change of the courtyard's music and hum.
  const double frame_bytes = wav.channels * 4.0;  // the writer's float samples
  auto rise = [&](std::uintmax_t written) {
    const double at = static_cast<double>(written) / frame_bytes / wav.sample_rate;
    return hf_peak(wav, at, at + 0.25) / std::max(hf_peak(wav, at - 0.25, at), 1e-6);
  };
  for (std::size_t i = 0; i < still_presses.size(); ++i) {
    EXPECT_LT(rise(still_presses[i]), 2.0) << "a step before walking is allowed, press " << i;
  }
  for (std::size_t i = 0; i < walk_presses.size(); ++i) {
    EXPECT_GT(rise(walk_presses[i]), 3.0) << "no footstep after press " << i;
  }
}

// The display lost under a running game, in both ways it happens: the X
// server ends, or the window is destroyed from outside. The game ends at once
// with code 0, says why, and leaves no crash behind.
TEST_F(PlayOnX11, ALostDisplayEndsTheGameCleanly) {
  for (bool kill_server : {true, false}) {
    SCOPED_TRACE(kill_server ? "the X server ends" : "the window is killed");
    test::PrivateXServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    LiveOutput said;
    test::ProcessResult result;
    std::thread game([&] {
      test::ProcessOptions o;
      o.env = game_env(server.display());
      o.timeout = 60;
      o.on_out = [&](const std::string& piece) { said.add(piece); };
      result = test::run_process({(game_dir / "play").string()}, o);
    });
    test::ProcessOptions o;
    o.env = {{"DISPLAY", server.display()}};
    o.timeout = 30;
    auto found = test::run_process({"xdotool", "search", "--sync", "--name", "^Vesper Hollow II$"}, o).out;
    const std::string id = found.substr(0, found.find('\n'));
    EXPECT_FALSE(id.empty()) << "the game's window never showed";
    EXPECT_TRUE(said.wait_for("Developed by Lantern Row", 20));
    if (kill_server) {
      server.stop();
    } else if (!id.empty()) {
      test::run_process({"xdotool", "windowkill", id}, o);
    }
    game.join();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("The display went away, so the game has ended."), std::string::npos) << result.out;
    EXPECT_FALSE(std::filesystem::exists(data / "vesper-hollow-ii" / "crash.log"))
        << test::read_file(data / "vesper-hollow-ii" / "crash.log");
  }
}

// The system voice's rows in the real settings menu, the game speaking to a
// stand-in speech-dispatcher server: the rate goes to the server before the
// line that says it, the voice comes from the server's list, both are kept in
// settings.json, and the next run gives them to the server again as it
// connects, before its first line.
TEST_F(PlayOnX11, TheVoiceRowsSetTheServerAndTheNextRunSetsItAgain) {
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  test::TempDir sockets{"vh2-e2e-ssip"};
  test::SsipStandIn server(sockets / "speechd.sock", {});
  ASSERT_TRUE(server.listening());
  auto env = game_env(x.display());
  env["SPEECHD_ADDRESS"] = server.address();
  // The voices of the player's language come first in the list.
  env["LANG"] = "en_GB.UTF-8";
  env["LC_ALL"] = std::nullopt;
  env["LC_MESSAGES"] = std::nullopt;

  // Starts the game, hands its window the keyboard, ends the splash and waits
  // for the main menu; then runs `keys` and leaves by the main menu's Quit.
  auto run = [&](const std::function<void()>& keys) {
    LiveOutput out;
    test::ProcessResult result;
    std::thread game([&] {
      test::ProcessOptions o;
      o.env = env;
      o.terminate_after = 90;
      o.on_out = [&](const std::string& piece) { out.add(piece); };
      result = test::run_process({(game_dir / "play").string()}, o);
    });
    auto found = xdotool({"search", "--sync", "--name", "^Vesper Hollow II$"});
    window = found.substr(0, found.find('\n'));
    if (!window.empty()) {
      xdotool({"windowfocus", "--sync", window});
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      key("Return", 0.8);
      EXPECT_TRUE(out.wait_for("Vesper Hollow II. Start the game.", 20)) << "the main menu";
      keys();
      key("Up", 0.3);  // "Quit"
      key("Return", 0.1);
      EXPECT_TRUE(out.wait_for("Goodbye.", 20));
      if (!out.wait_for("Goodbye.", 0)) xdotool({"windowkill", window});
    }
    game.join();
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    return result.out;
  };

  const auto first = run([&] {
    key("Down", 0.2);
    key("Down", 0.2);  // "Settings"
    key("Return", 0.8);
    // Up from the first row wraps to Back, then Controller buttons, Keys,
    // Restore all, Voice, Speech volume, Speech pitch, Speech rate.
    for (int i = 0; i < 8; ++i) key("Up", 0.15);
    key("Right", 0.4);
    key("Down", 0.15);
    key("Down", 0.15);
    key("Down", 0.15);  // "Voice"
    key("Right", 0.4);
    key("Escape", 0.8);  // back to the main menu
  });
  for (const char* line : {"Speech rate, 0", "Speech rate, 10", "Voice, your speech server's default",
                           "Voice, Alan, 1 of 3"}) {
    EXPECT_NE(first.find(line), std::string::npos) << line << "\n" << first;
  }
  auto log = server.log();
  const auto set_rate = std::find(log.begin(), log.end(), "SET self RATE 10");
  const auto said_rate = std::find(log.begin(), log.end(), "SPEAK Speech rate, 10");
  ASSERT_NE(set_rate, log.end()) << testing::PrintToString(log);
  EXPECT_LT(set_rate, said_rate) << "the new rate is heard on its own line";
  EXPECT_NE(std::find(log.begin(), log.end(), "SET self SYNTHESIS_VOICE Alan"), log.end());
  const auto saved = nlohmann::json::parse(test::read_file(data / "vesper-hollow-ii" / "config" / "settings.json"));
  EXPECT_EQ(saved["speechRate"], 10);
  EXPECT_EQ(saved["speechVoice"], "Alan");
  EXPECT_EQ(saved["speechPitch"], nullptr) << "a setting left alone stays the server's own";

  const auto before = log.size();
  run([] {});
  log = server.log();
  ASSERT_GT(log.size(), before + 2);
  EXPECT_EQ(log[before], "SET self RATE 10") << testing::PrintToString(log);
  EXPECT_EQ(log[before + 1], "SET self SYNTHESIS_VOICE Alan") << testing::PrintToString(log);
}

}  // namespace
}  // namespace vh2
