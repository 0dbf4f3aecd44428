// The keys that act on speech during play, through the whole App: SDL key
// events on the dummy video driver, the system voice's backend talking to a
// stand-in speech-dispatcher server, OpenAL Soft's null output.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "accessibility/speechd_speech.h"
#include "apps/app.h"
#include "apps/flow.h"
#include "tests/input/sdl_session.h"
#include "tests/support/ssip_stand_in.h"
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
    reporter = std::make_unique<Reporter>(std::make_unique<SpeechdSpeech>());
    AppOptions options;
    options.bundle = dir.path();
    options.config_dir = dir / "config";
    options.engine.config_file = dir / "alsoft.ini";
    options.engine.volume_file = dir / "audio.json";
    options.engine.want_reverb = false;
    app = std::make_unique<App>(*reporter, options);
    app->engine_->set_master_volume(1.0, false);
  }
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
  const auto log = play_with({SDLK_f, SDLK_r});
  EXPECT_EQ(log, (Lines{"CANCEL", "SPEAK vh2_a", "SPEAK No voice has spoken yet.", "SPEAK vh2_a"}));
}

}  // namespace
}  // namespace vh2
