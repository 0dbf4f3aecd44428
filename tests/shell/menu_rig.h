#pragma once
// The menus' host for tests: a real input source on SDL's dummy video driver,
// bindings and settings in a temporary folder, and a record of everything said
// and every interface sound. A test that would wait forever is ended by a quit
// request after a few seconds of frames, and fails.
#include <SDL.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "accessibility/voice_control.h"
#include "audio/audio_engine.h"
#include "input/input_source.h"
#include "shell/menu_host.h"
#include "tests/input/sdl_session.h"
#include "tests/support/temp_dir.h"
#include "util/reporter.h"
#include "util/settings.h"

namespace vh2::test {

// What a speech backend hears: a line that cuts off the one before is marked "!".
class HeardLines : public SpeechBackend {
 public:
  explicit HeardLines(std::vector<std::string>& heard) : heard_(heard) {}
  bool speak(const std::string& text, bool interrupt) override {
    heard_.push_back((interrupt ? "!" : "") + text);
    return true;
  }

 private:
  std::vector<std::string>& heard_;
};

class MenuRig : public SdlSession, public MenuHost {
 protected:
  static constexpr int FRAME_LIMIT = 600;  // about six seconds of frames

  void SetUp() override {
    SdlSession::SetUp();
    keymap.load(dir / "keys.json");
    padmap.load(dir / "controller.json");
    store = std::make_unique<Settings>(dir / "settings.json");
    source = std::make_unique<InputSource>(keymap, "Vesper Hollow II", padmap);
  }
  void TearDown() override {
    source.reset();
    SdlSession::TearDown();
  }

  // An engine that never opens a device: only its master volume is used.
  void with_engine() {
    setenv("VH2_AUDIO_OUTPUT", "null", 1);
    EngineOptions o;
    o.config_file = dir / "alsoft.ini";
    o.volume_file = dir / "audio.json";
    audio = std::make_unique<AudioEngine>(o);
  }

  std::vector<InputEvent> pump() override {
    if (++frames == FRAME_LIMIT) {
      ADD_FAILURE() << "the menu did not end";
      push_quit();
    }
    if (!script.empty()) {
      tap(script.front());
      script.pop_front();
    }
    SDL_Delay(2);
    return source->poll();
  }
  void say(const std::string& text) override {
    said.push_back(text);
    reporter.say(text);
  }
  void notify(const std::string& text) override {
    said.push_back(text);
    reporter.notify(text);
  }
  void show(const std::string& text) override { shown.push_back(text); }
  void stop_speech() override { ++stops; }
  void ui(const std::string& name) override { sounds.push_back(name); }
  InputSource& input() override { return *source; }
  Settings& settings() override { return *store; }
  AudioEngine* engine() override { return audio.get(); }
  VoiceControl* voice() override { return system_voice; }
  void rebuild_hints() override { ++hint_rebuilds; }

  // Presses and releases a key.
  static void tap(SDL_Keycode key) {
    push_key(key, true);
    push_key(key, false);
  }
  std::string last_said() const { return said.empty() ? "" : said.back(); }

  TempDir dir{"vh2shell"};
  KeyMap keymap;
  PadMap padmap;
  std::unique_ptr<Settings> store;
  std::unique_ptr<AudioEngine> audio;
  std::unique_ptr<InputSource> source;
  std::vector<std::string> said, shown, sounds;
  // Everything said, as the reporter hands it to the speech backend.
  std::vector<std::string> heard;
  Reporter reporter{std::make_unique<HeardLines>(heard)};
  // The system voice's settings, when a test gives the menus one.
  VoiceControl* system_voice = nullptr;
  // Keys pressed one per frame, the way a player's presses arrive.
  std::deque<SDL_Keycode> script;
  int frames = 0;
  int hint_rebuilds = 0;
  int stops = 0;
};

}  // namespace vh2::test
