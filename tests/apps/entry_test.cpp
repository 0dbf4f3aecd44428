// The game's entry as a whole process: a copy of build/play in an installed
// layout of its own, speaking through the NVDA stand-in, which logs every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/audio/wav.h"
#include "tests/support/process.h"
#include "tests/support/ssip_stand_in.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

class Entry : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(game / "nvda");
    fs::copy_file(PLAY_EXE, game / "play");
    fs::copy_file(NVDA_DOUBLE_LIB, game / "nvda" / "libnvdaControllerClient.so");
    // An installed copy carries the HRTF data set beside the program.
    fs::copy(HRTF_DIR, game / "hrtf", fs::copy_options::recursive);
  }
  enum class Output { Pipe, Closed, Terminal };
  test::ProcessResult play(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> env = {},
                           Output output = Output::Pipe, double close_after = 0) {
    args.insert(args.begin(), (game / "play").string());
    test::ProcessOptions o;
    o.env = {{"XDG_DATA_HOME", data.path().string()},
             {"VH2_NVDA_RUNNING", "1"},
             {"VH2_NVDA_LOG", (data / "speech.log").string()},
             {"VH2_SILENT", std::nullopt},
             // No display and no sound card needed: SDL's dummy video driver, OpenAL Soft's null output.
             {"SDL_VIDEODRIVER", "dummy"},
             {"VH2_AUDIO_OUTPUT", "null"},
             {"ALSOFT_DRIVERS", std::nullopt}};
    for (auto& [k, v] : env) o.env[k] = v;
    o.close_stdout = output == Output::Closed;
    o.terminal = output == Output::Terminal;
    // The menus wait for the player: a close request (SIGTERM) ends a plain run.
    o.terminate_after = close_after;
    // A run that waits for input it will never get fails instead of hanging.
    o.timeout = 60;
    return test::run_process(args, o);
  }
  std::string speech() const { return test::read_file(data / "speech.log"); }
  fs::path writable() const { return data.path() / "vesper-hollow-ii"; }
  fs::path crash_log() const { return writable() / "crash.log"; }
  fs::path wav() const { return writable() / "selftest.wav"; }
  static double peak(const test::Wav& w) {
    double p = 0;
    for (const auto& channel : w.data)
      for (double v : channel) p = std::max(p, std::abs(v));
    return p;
  }

  TempDir unpacked{"vh2-entry"};  // inside the temporary folder, like an unzipped download
  fs::path game = unpacked.path() / "game";
  TempDir data{"vh2-data"};
};

TEST_F(Entry, MissingStartLevelEndsInTheCrashPath) {
  auto r = play({"vh2_nosuch"}, {}, Output::Terminal);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("std::runtime_error: There is no level named vh2_nosuch."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("This stopped with an error: There is no level named vh2_nosuch."), std::string::npos);
  // The message names the levels there are.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("There is no level named vh2_nosuch\\. The levels are: "
                                                  "[^\n]*vh2_Intro[^\n]*\\.\n")))
      << r.out;
  auto log = test::read_file(crash_log());
  EXPECT_TRUE(std::regex_search(log, std::regex("^--- \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n"))) << log;
  auto said = speech();
  EXPECT_NE(said.find("speak(You are running the game from inside the zip file"), std::string::npos) << said;
  // The error queues after the warning before it rather than cutting it off.
  EXPECT_TRUE(std::regex_search(said, std::regex("speak\\(You are running the game from inside the zip file[^\n]*\n"
                                                 "speak\\(This stopped with an error: There is no level named "
                                                 "vh2_nosuch\\. The levels are: ")))
      << said;
  // With a console, the path of the details is not read out.
  EXPECT_EQ(said.find("The details were written to"), std::string::npos);
}

TEST_F(Entry, WithoutAConsoleThePathOfTheDetailsIsSpoken) {
  // No output at all, or output that goes into a pipe or a file: no one reads it.
  for (Output output : {Output::Closed, Output::Pipe}) {
    SCOPED_TRACE(output == Output::Closed ? "closed" : "pipe");
    fs::remove(data / "speech.log");
    auto r = play({"vh2_nosuch"}, {}, output);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(speech().find("speak(The details were written to " + crash_log().string() + ")"), std::string::npos)
        << speech();
  }
}

TEST_F(Entry, HelpAndVersionPrintTheUsageAndTheLevelsAndExitWithZero) {
  for (const char* flag : {"--help", "-h", "--version"}) {
    SCOPED_TRACE(flag);
    auto r = play({flag});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // The version the About screen and the updater go by.
    EXPECT_NE(r.out.find("Vesper Hollow II " BUILD_VERSION "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Usage: play [LEVEL | --selftest [LEVEL] | --selftest-update | --reset-keys | "
                         "--reset-buttons | --help | --version]\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  --reset-keys "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  --reset-buttons "), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nLevels: vh2_[^\n]*vh2_Intro"))) << r.out;
    EXPECT_EQ(r.out.find("There is no level"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(crash_log()));
    EXPECT_EQ(speech().find("stopped with an error"), std::string::npos) << speech();
  }
}

TEST_F(Entry, ATerminalRunEndsWithoutHoldingTheTerminal) {
  // The terminal stays open when the program ends: nothing to hold it for, and
  // a silenced run must never sit waiting without a word.
  const std::map<std::string, std::optional<std::string>> envs[] = {{}, {{"VH2_SILENT", "1"}}};
  for (const auto& env : envs) {
    SCOPED_TRACE(env.empty() ? "speaking" : "silent");
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"vh2_nosuch"}}) {
      SCOPED_TRACE(args.empty() ? "plain run" : "crash path");
      auto r = play(args, env, Output::Terminal, args.empty() ? 3.0 : 0.0);
      EXPECT_FALSE(r.timed_out) << r.out;
      EXPECT_EQ(r.exit_code, args.empty() ? 0 : 1) << r.out << r.err;
      EXPECT_EQ(r.out.find("Press Enter"), std::string::npos) << r.out;
    }
  }
}

TEST_F(Entry, SilentRunSaysNothingButStillShowsTheTrace) {
  auto r = play({"vh2_nosuch"}, {{"VH2_SILENT", "1"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.find("This stopped with an error"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("There is no level named vh2_nosuch."), std::string::npos) << r.out;
  EXPECT_EQ(speech().find("speak("), std::string::npos) << speech();
  EXPECT_TRUE(fs::exists(crash_log()));
}

TEST_F(Entry, PlainRunClosedFromOutsideSaysGoodbyeAndExitsWithZero) {
  auto r = play({}, {}, Output::Pipe, 3.0);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(std::string(46, '=')), std::string::npos);
  EXPECT_NE(speech().find("speak(Goodbye.)"), std::string::npos);
  EXPECT_FALSE(fs::exists(crash_log()));
  // Linux is a ported platform: no warning.
  EXPECT_EQ(r.err.find("has not been ported"), std::string::npos);
  EXPECT_NE(r.out.find("output device : "), std::string::npos) << r.out;
  EXPECT_NE(speech().find("speak(Developed by Lantern Row)"), std::string::npos) << speech();
  EXPECT_NE(speech().find("speak(Vesper Hollow II. Start the game.)"), std::string::npos) << speech();
}

// Output into a pipe whose reader is gone (play | head) ends nothing: the run
// goes on without a console, logs what it would and exits with its own code.
TEST_F(Entry, APipeWithoutAReaderEndsNothing) {
  struct Case {
    const char* args;
    int exit_code;
    bool crash_logged;
  };
  const Case cases[] = {{"--help", 0, false}, {"vh2_nosuch", 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(writable());
    test::ProcessOptions o;
    o.env = {{"XDG_DATA_HOME", data.path().string()}, {"VH2_NVDA_RUNNING", "1"},
             {"VH2_NVDA_LOG", (data / "speech.log").string()}, {"VH2_SILENT", std::nullopt},
             {"SDL_VIDEODRIVER", "dummy"}, {"VH2_AUDIO_OUTPUT", "null"}, {"ALSOFT_DRIVERS", std::nullopt}};
    o.timeout = 60;
    // The reader ends at once, long before the game prints its first line.
    auto r = test::run_process(
        {"bash", "-c", "\"$0\" \"$1\" | true; exit \"${PIPESTATUS[0]}\"", (game / "play").string(), c.args}, o);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(fs::exists(crash_log()), c.crash_logged);
  }
}

// A settings file the game cannot read is kept aside, and the player hears where.
TEST_F(Entry, AnUnreadableSettingsFileIsKeptAsideAndSaid) {
  fs::create_directories(writable() / "config");
  std::ofstream(writable() / "config" / "settings.json") << "{\"turnRateDegreesPerSecond\": 195,";
  auto r = play({"vh2_nosuch"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  const std::string said = speech();
  const auto at = said.find("speak(Your settings could not be read, so the defaults apply; the old file was kept as " +
                            (writable() / "config" / "settings.json.unreadable-").string());
  EXPECT_NE(at, std::string::npos) << said;
  EXPECT_LT(at, said.find("speak(This stopped with an error")) << said;
}

TEST_F(Entry, MissingDisplayOrAudioOutputSaysSoAndRunsTheSelftestIntoAWavFile) {
  struct Case {
    std::map<std::string, std::optional<std::string>> env;
    std::string sentence;
  };
  const Case cases[] = {
      {{{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
       "No display was found: the game listens to the keyboard through a window, so start it from a desktop "
       "session."},
      // No driver named: SDL falls back to its offscreen driver, whose window
      // no key can reach.
      {{{"SDL_VIDEODRIVER", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
       "No display was found: the game listens to the keyboard through a window, so start it from a desktop "
       "session."},
      // No backend OpenAL Soft knows: as on a machine without a sound card.
      {{{"VH2_AUDIO_OUTPUT", std::nullopt}, {"ALSOFT_DRIVERS", "none"}},
       "No audio output was found: the game is played by ear, so it needs a sound card or headphones to start."},
      // ALSA with no device it knows of ("Unknown PCM default"), whatever the
      // machine has: ALSA and OpenAL Soft complain, into their log files.
      {{{"VH2_AUDIO_OUTPUT", std::nullopt}, {"ALSOFT_DRIVERS", "alsa"},
        {"ALSA_CONFIG_PATH", (data / "empty-asound.conf").string()}},
       "No audio output was found: the game is played by ear, so it needs a sound card or headphones to start."},
  };
  data.write("empty-asound.conf", "");
  for (auto c : cases) {
    SCOPED_TRACE(c.sentence);
    fs::remove(wav());
    c.env["VH2_SELFTEST_SECONDS"] = "1";
    auto r = play({}, c.env);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(c.sentence), std::string::npos) << r.out;
    EXPECT_NE(speech().find("speak(" + c.sentence + ")"), std::string::npos) << speech();
    EXPECT_EQ(r.out.find("This stopped with an error"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(crash_log()));
    // The report, where it is kept, the sound file, and how to play.
    EXPECT_NE(r.out.find("\nlevel: vh2_Intro, agents "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("passed; the report is in " + (writable() / "selftest.txt").string() + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("The binaural mix of the self-test is in " + wav().string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("To play, start the game from a desktop session"), std::string::npos) << r.out;
    // The terminal holds the game's own lines only.
    for (const char* library : {"ALSA lib", "AL lib"}) {
      EXPECT_EQ((r.out + r.err).find(library), std::string::npos) << r.out << r.err;
    }
    auto mix = test::read_wav(wav());
    ASSERT_EQ(mix.channels, 2);
    EXPECT_GT(mix.frames(), 44100u / 2);
    EXPECT_GT(peak(mix), 0.01) << "the WAV holds sound";
  }
}

TEST_F(Entry, AHeadlessSelftestThatCannotWriteItsSoundFileSaysSoAndFails) {
  // OpenAL Soft's configuration cannot name a file whose path holds a "#".
  TempDir odd{"vh2-odd#data"};
  odd.write("vesper-hollow-ii/selftest.wav", "left by an earlier run");
  auto r = play({}, {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                     {"XDG_DATA_HOME", odd.path().string()}, {"VH2_SELFTEST_SECONDS", "1"}});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("The self-test wrote no sound file."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("The binaural mix of the self-test is in"), std::string::npos) << r.out;
}

TEST_F(Entry, SelftestPassesWithTheHrtfDataSetAndFailsWithoutIt) {
  for (bool with_hrtf : {true, false}) {
    SCOPED_TRACE(with_hrtf ? "with the data set" : "without it");
    if (!with_hrtf) fs::remove_all(game / "hrtf");
    // No level after --selftest: the first level.
    auto r = play({"--selftest"}, {{"VH2_SELFTEST_SECONDS", "1"}});
    EXPECT_EQ(r.exit_code, with_hrtf ? 0 : 1) << r.out << r.err;
    auto report = test::read_file(writable() / "selftest.txt");
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(^device: [^\n]+\nhrtf: [^\n]*\nspeech: nvda\n)"
                                                     R"(game time: 1\.\d s\nlevel: vh2_Intro, agents \d+\n)"
                                                     R"(enemies: [^\n]*\nplayed: [^\n]+\n)"
                                                     R"(requested sounds: 2 of 2 \([^\n]*\)\n$)")))
        << report;
    EXPECT_EQ(report.find("'vesper_ircam_1050'") != std::string::npos, with_hrtf) << report;
    EXPECT_FALSE(fs::exists(crash_log()));
  }
}

TEST_F(Entry, SelftestOfAMissingLevelEndsInTheCrashPath) {
  auto r = play({"--selftest", "vh2_nosuch"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_TRUE(fs::exists(crash_log()));
  EXPECT_FALSE(fs::exists(writable() / "selftest.txt"));
  // The level is named as typed, not as a file inside the data pack.
  EXPECT_NE(speech().find("speak(This stopped with an error: There is no level named vh2_nosuch. The levels are: "),
            std::string::npos)
      << speech();
  EXPECT_EQ(speech().find("levels/"), std::string::npos) << speech();
}

TEST_F(Entry, AnUnknownOptionPrintsTheUsageAndExitsWithTwo) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--foo"},
                                              std::vector<std::string>{"vh2_Intro", "-x"},
                                              std::vector<std::string>{"--selftest", "--fast"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto r = play(args);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_NE(r.out.find("play: unknown option " + args.back() + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Usage: play ["), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(crash_log()));
    EXPECT_EQ(speech().find("stopped with an error"), std::string::npos) << speech();
    EXPECT_FALSE(fs::exists(writable() / "selftest.txt"));
  }
}

// The way out when the bindings lock the menus: no menu needed.
TEST_F(Entry, ResetKeysAndButtonsPutTheDefaultsBackWithoutStartingTheGame) {
  struct Case {
    const char* flag;
    const char* file;
    const char* broken;
    const char* said;
  };
  const Case cases[] = {
      {"--reset-keys", "keys.json", R"({"_version": 1, "menu_down": ["up"], "menu_up": ["up"]})",
       "speak(Every key is back to its default.)"},
      {"--reset-buttons", "controller.json", R"({"_version": 1, "menu_down": ["dpup"], "confirm": []})",
       "speak(Every controller button is back to its default.)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    const auto file = writable() / "config" / c.file;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << c.broken;
    auto r = play({c.flag});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const auto text = test::read_file(file);
    EXPECT_EQ(text.find(c.broken), std::string::npos);
    EXPECT_NE(text.find(std::string(c.file) == "keys.json" ? R"("menu_down": [
    "down"
  ])"
                                                         : R"("menu_down": [
    "dpdown"
  ])"),
              std::string::npos)
        << text;
    EXPECT_NE(speech().find(c.said), std::string::npos) << speech();
    EXPECT_EQ(speech().find("Developed by"), std::string::npos) << "the game does not start";
  }
}

TEST_F(Entry, SelftestUpdateFromATemporaryFolderSaysItCannotUpdateAndExitsWithZero) {
  // --selftest-update wins over --selftest, in either order. The service's
  // address answers nothing: any request would show as a problem.
  const std::vector<std::string> calls[] = {
      {"--selftest-update"}, {"--selftest", "--selftest-update"}, {"--selftest-update", "--selftest"}};
  for (const auto& args : calls) {
    SCOPED_TRACE(testing::PrintToString(args));
    auto r = play(args, {{"VH2_UPDATE_API", "https://127.0.0.1:1/repos/x/y/releases/latest"}});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(test::read_file(writable() / "selftest-update.txt"),
              "version: " BUILD_VERSION
              "\ncan update: False the game is running from inside the zip or from a temporary folder. Extract it "
              "to a folder of its own first\n");
    EXPECT_FALSE(fs::exists(writable() / "selftest.txt"));
  }
}

// Speaking through a stand-in speech-dispatcher server instead of the screen
// reader: NVDA is not running.
class EntryWithSpeechd : public Entry {
 protected:
  test::ProcessResult play_with(test::SsipStandIn::Behaviour behaviour, std::vector<std::string> args,
                                std::map<std::string, std::optional<std::string>> env, Output output,
                                double close_after = 0) {
    server.reset();  // the one before removes its socket as it goes
    server = std::make_unique<test::SsipStandIn>(data / "speechd.sock", behaviour);
    env["VH2_NVDA_RUNNING"] = "0";
    env["SPEECHD_ADDRESS"] = server->address();
    return play(std::move(args), std::move(env), output, close_after);
  }
  std::unique_ptr<test::SsipStandIn> server;
};

// A line that follows from the one before (its detail, the start after a
// warning) queues after it: no CANCEL comes between them.
TEST_F(EntryWithSpeechd, ALineThatFollowsTheOneBeforeQueuesBehindIt) {
  const std::map<std::string, std::optional<std::string>> no_display = {
      {"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
      {"VH2_SELFTEST_SECONDS", "1"}};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> env;
    double close_after;
    std::string first, then;  // then: empty for whatever line comes next
    bool broken_settings = false;
  } cases[] = {
      {"an error and where its details are", {"vh2_nosuch"}, {}, 0, "This stopped with an error: There is no level",
       "The details were written to "},
      {"the throwaway folder's warning and the splash", {}, {}, 3, "You are running the game from inside the zip",
       "Developed by Lantern Row"},
      {"a missing display and the self-test instead", {}, no_display, 0, "No display was found",
       "Running the self-test of vh2_Intro instead"},
      {"a settings file kept aside and the start", {}, {}, 3, "Your settings could not be read", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(writable() / "config");
    if (c.broken_settings) {
      fs::create_directories(writable() / "config");
      std::ofstream(writable() / "config" / "settings.json") << "{\"turnRateDegreesPerSecond\": 195,";
    }
    auto r = play_with({}, c.args, c.env, Output::Pipe, c.close_after);
    EXPECT_FALSE(r.timed_out);
    const auto log = server->log();
    auto starts = [](const std::string& text) {
      return [text](const std::string& entry) { return entry.rfind("SPEAK " + text, 0) == 0; };
    };
    const auto first = std::find_if(log.begin(), log.end(), starts(c.first));
    ASSERT_NE(first, log.end()) << testing::PrintToString(log);
    ASSERT_NE(first + 1, log.end()) << testing::PrintToString(log);
    EXPECT_TRUE(starts(c.then)(*(first + 1))) << testing::PrintToString(log);
  }
}

// A server that takes the first line and then never answers again (as one
// whose sound output cannot open does): the game still closes on request,
// says its goodbye on the console, and names the silent server once.
TEST_F(EntryWithSpeechd, ASpeechServerThatStopsAnsweringNeverHoldsTheGame) {
  // Eight answers: the introduction (two), the server's own voice settings
  // (four questions), the first line's cancel and the line.
  auto r = play_with({std::chrono::milliseconds(0), 8}, {}, {}, Output::Pipe, 3.0);
  EXPECT_FALSE(r.timed_out) << r.out;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Goodbye."), std::string::npos) << r.out;
  const std::string note = "The speech server stopped answering, so from now on lines are only printed.";
  const auto at = r.out.find(note);
  EXPECT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(note, at + 1), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(crash_log()));
}

}  // namespace
}  // namespace vh2
