// The keys that act on speech during play, through the whole App: SDL key
// events on the dummy video driver, the system voice's backend talking to a
// stand-in speech-dispatcher server (or the screen reader's, talking to a
// stand-in of its client library), OpenAL Soft's null output. Also the
// captions of recorded lines, which go to the console and the braille display.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "accessibility/nvda_speech.h"
#include "accessibility/speechd_speech.h"
#include "apps/app.h"
#include "apps/flow.h"
#include "tests/input/sdl_session.h"
#include "tests/support/ssip_stand_in.h"
#include "tests/audio/wav.h"
#include "tests/support/temp_dir.h"
#include "tests/world/level_rig.h"

namespace vh2 {
namespace {

using Lines = std::vector<std::string>;

class SpeechKeys : public test::SdlSession {
 protected:
  void SetUp() override {
    SdlSession::SetUp();
    setenv("VH2_AUDIO_OUTPUT", "null", 1);
    unsetenv("VH2_SILENT");
    dir.write("levels/vesperhollow2/vh2_a.json", test::MapBuilder().text());
    server = std::make_unique<test::SsipStandIn>(dir / "speechd.sock", test::SsipStandIn::Behaviour{});
    ASSERT_TRUE(server->listening());
    setenv("SPEECHD_ADDRESS", server->address().c_str(), 1);
  }
  // The App over the data root, speaking through the backend (the system
  // voice unless the test gives another).
  void start(std::unique_ptr<SpeechBackend> backend = nullptr) {
    reporter = std::make_unique<Reporter>(backend ? std::move(backend) : std::make_unique<SpeechdSpeech>());
    AppOptions options;
    options.bundle = dir.path();
    options.config_dir = dir / "config";
    options.engine.config_file = dir / "alsoft.ini";
    options.engine.volume_file = dir / "audio.json";
    options.engine.want_reverb = false;
    app = std::make_unique<App>(*reporter, options);
    app->engine_->set_master_volume(1.0, false);
  }
  // A level whose narrator starts a recorded line as it loads, and the
  // data's words for it; captions switched on or off in the settings file.
  void with_line(bool captions) {
    dir.write("levels/vesperhollow2/vh2_a.json",
              test::MapBuilder().agent("Sound", "narrator", 0, 0, {{"active", true}, {"soundList", "1_SPEECH_hello"}}).text());
    dir.write("meta/AURPlayListModel/vh2_a.AURPlayListModel#0.sexp",
              R"((playlist (name "vh2_a") (sound (bundle (path "sounds") (name "1_SPEECH_hello") (extension "wav")))))");
    std::filesystem::create_directories(dir / "sounds");
    test::write_wav16(dir / "sounds/1_SPEECH_hello.wav", 1, 44100, std::vector<std::int16_t>(44100 / 4, 800));
    dir.write("meta/sounds.json", std::string(R"({"kinds": {"1_SPEECH_hello": "speech"}, "captions": {"1_SPEECH_hello": ")") +
                                      CAPTION + "\"}}");
    dir.write("config/settings.json", std::string("{\"captions\": ") + (captions ? "true" : "false") + "}");
  }
  static constexpr const char* CAPTION = "Hello, love. Mind the step.";
  void TearDown() override {
    app.reset();
    reporter.reset();
    unsetenv("SPEECHD_ADDRESS");
    SdlSession::TearDown();
  }

  // Plays the level while the keys are pressed a little apart, then quits;
  // what reached the server, once every queued line has.
  Lines play_with(std::vector<SDL_Keycode> keys) {
    test::Later presses(
        [keys] {
          for (auto key : keys) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (key == SDLK_UNKNOWN) continue;  // a pause
            test::push_key(key, true);
            test::push_key(key, false);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(150));
          test::push_quit();
        },
        0.2);
    play(*app, "vh2_a");
    reporter->backend().close();
    return server->log();
  }
  // The lines the log beside the save holds, without their times.
  Lines logged() {
    std::istringstream in(test::read_file(dir / "config" / SpokenHistory::LOG_NAME));
    Lines out;
    const std::regex line(R"((\d\d:\d\d\.\d)  (.*))");
    for (std::string text; std::getline(in, text);) {
      std::smatch m;
      EXPECT_TRUE(std::regex_match(text, m, line)) << text;
      out.push_back(m[2]);
    }
    return out;
  }

  test::TempDir dir{"vh2keys"};
  std::unique_ptr<test::SsipStandIn> server;
  std::unique_ptr<Reporter> reporter;
  std::unique_ptr<App> app;
};

TEST_F(SpeechKeys, RepeatQueuesReviewStepsAndShiftCancels) {
  start();
  // Page Up and Page Down say two lines; R repeats the last behind whatever
  // is spoken; Z four times goes back to the top; X forward; A (a foot) ends
  // the review, so Z starts again from the newest; Shift cancels.
  const auto log = play_with({SDLK_PAGEUP, SDLK_PAGEDOWN, SDLK_r, SDLK_z, SDLK_z, SDLK_z, SDLK_z, SDLK_x, SDLK_a,
                              SDLK_z, SDLK_LSHIFT});
  const Lines said = logged();
  ASSERT_EQ(said.size(), 3u) << "repeats and review steps are not logged again";
  const auto& title = said[0];
  const auto& up = said[1];
  const auto& down = said[2];
  EXPECT_EQ(title, "vh2_a");
  EXPECT_NE(up, down);
  EXPECT_EQ(log, (Lines{"CANCEL", "SPEAK " + title, "CANCEL", "SPEAK " + up, "CANCEL", "SPEAK " + down,
                        "SPEAK " + down,  // the repeat cuts nothing off
                        "CANCEL", "SPEAK " + down, "CANCEL", "SPEAK " + up, "CANCEL", "SPEAK " + title, "CANCEL",
                        "SPEAK Top. " + title, "CANCEL", "SPEAK " + up, "CANCEL", "SPEAK " + down, "CANCEL"}));
}

TEST_F(SpeechKeys, NothingToRepeatOrReplayIsSaid) {
  start();
  const auto log = play_with({SDLK_f, SDLK_r});
  EXPECT_EQ(log, (Lines{"CANCEL", "SPEAK vh2_a", "SPEAK No voice has spoken yet.", "SPEAK vh2_a"}));
}

// The screen reader's client (a stand-in that logs its calls): with captions
// on, the line's words go to the braille display as the line starts, and
// again when F plays the line again; R speaks them, since they are the last
// line shown, and the log beside the save keeps them. The voice never speaks
// them by itself. With captions off nothing of the line is shown.
TEST_F(SpeechKeys, CaptionsGoToTheBrailleDisplayAndTheHistoryNotTheVoice) {
  setenv("VH2_NVDA_RUNNING", "1", 1);
  const auto calls = dir / "nvda.log";
  setenv("VH2_NVDA_LOG", calls.c_str(), 1);
  const std::string caption = CAPTION;
  struct Case {
    bool captions;
    Lines calls;
    Lines logged;
  };
  const Case cases[] = {
      {true,
       {"cancel", "speak(vh2_a)", "braille(" + caption + ")", "speak(" + caption + ")", "braille(" + caption + ")"},
       {"vh2_a", caption, caption}},
      {false, {"cancel", "speak(vh2_a)", "speak(vh2_a)"}, {"vh2_a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.captions ? "captions on" : "captions off");
    with_line(c.captions);
    std::filesystem::remove(calls);
    start(std::make_unique<NvdaSpeech>(std::vector<std::filesystem::path>{NVDA_DOUBLE_DIR}));
    std::filesystem::remove(calls);  // the check that the reader runs
    testing::internal::CaptureStdout();
    // R once the line has started; F once it has ended.
    play_with({SDLK_r, SDLK_UNKNOWN, SDLK_f});
    const std::string console = testing::internal::GetCapturedStdout();
    std::istringstream in(test::read_file(calls));
    Lines got;
    for (std::string line; std::getline(in, line);) got.push_back(line);
    EXPECT_EQ(got, c.calls);
    EXPECT_EQ(logged(), c.logged);
    EXPECT_EQ(console.find(caption) != std::string::npos, c.captions) << console;
    app.reset();
    reporter.reset();
  }
  unsetenv("VH2_NVDA_RUNNING");
  unsetenv("VH2_NVDA_LOG");
}

// speech-dispatcher has no braille: a caption is printed to the console, and
// the system voice says nothing of it until the player asks with R.
TEST_F(SpeechKeys, WithTheSystemVoiceACaptionIsOnlyPrinted) {
  with_line(true);
  start();
  testing::internal::CaptureStdout();
  const auto log = play_with({SDLK_UNKNOWN, SDLK_r});
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find(std::string(CAPTION) + "\n"), std::string::npos) << console;
  EXPECT_EQ(log, (Lines{"CANCEL", "SPEAK vh2_a", std::string("SPEAK ") + CAPTION}));
}

}  // namespace
}  // namespace vh2
