#include "input/input_source.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

#include "input/display_loss.h"
#include "input/key_names.h"

namespace vh2 {

namespace {

// SDL's offscreen and dummy drivers run without any display: nobody can press
// a key into their window. SDL falls back to them by itself when no display is
// there, so they count as a display only when SDL_VIDEODRIVER asks for them
// (tests and the headless self-test do).
bool without_display(const char* driver) {
  if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return false;
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return !asked || !std::strstr(asked, driver);
}

bool is_quit(const SDL_Event& event) {
  return event.type == SDL_QUIT ||
         (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
}

}  // namespace

InputSource::InputSource(KeyMap& keymap, const std::string& title, PadMap& padmap)
    : keymap_(keymap), padmap_(padmap), pad_(padmap) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw NoDisplay(std::string("Could not start the input window: ") + SDL_GetError());
  }
  if (const char* driver = SDL_GetCurrentVideoDriver(); without_display(driver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw NoDisplay(std::string("No display: SDL chose its ") + driver + " video driver");
  }
  video_ = true;
  watch_display(SDL_GetCurrentVideoDriver());
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOW_WIDTH,
                             WINDOW_HEIGHT, 0);
  if (!window_) {
    std::string error = SDL_GetError();
    close();
    throw std::runtime_error("Could not open the input window: " + error);
  }
  // Keys are actions here, not text: no input method may hold them back.
  SDL_StopTextInput();
  pad_.open();
}

InputSource::~InputSource() { close(); }

void InputSource::close() {
  pad_.close();
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_ = false;
}

std::vector<InputEvent> InputSource::poll() {
  std::vector<InputEvent> out;
  typed_.clear();
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    double now = monotonic_seconds();
    if (is_quit(event)) {
      quit_requested_ = true;
    } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
      // Holding a key gives one "down" and one "up": the system's key repeat is dropped.
      if (event.key.repeat) continue;
      bool down = event.type == SDL_KEYDOWN;
      const auto name = key_name(event.key.keysym.sym);
      if (down && name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) typed_.push_back(name);
      for (auto& action : keymap_.actions_for(name)) {
        if (down) held_.insert(action);
        else held_.erase(action);
        out.push_back(InputEvent{std::move(action), std::string(down ? PHASE_DOWN : PHASE_UP), now});
      }
    } else {
      auto pad_events = pad_.handle(event, now);
      out.insert(out.end(), pad_events.begin(), pad_events.end());
    }
  }
  auto triggers = pad_.poll_triggers(monotonic_seconds());
  out.insert(out.end(), triggers.begin(), triggers.end());
  return out;
}

bool InputSource::is_held(ActionRef action) const {
  return held_.count(std::string(action.value())) > 0 || pad_.is_held(action);
}

bool InputSource::note_while_capturing(const SDL_Event& event) {
  if (is_quit(event)) {
    quit_requested_ = true;
    return true;
  }
  // A key or button let go while a capture waits still ends its hold, so that
  // a turn key held into the rebinding screen does not keep turning afterwards.
  if (event.type == SDL_KEYUP) {
    for (const auto& action : keymap_.actions_for(key_name(event.key.keysym.sym))) held_.erase(action);
  } else {
    pad_.release_while_capturing(event);
  }
  return false;
}

void InputSource::empty_queue() {
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PollEvent(&event)) note_while_capturing(event);
}

std::optional<std::string> InputSource::capture_key(double timeout) {
  empty_queue();
  // A quit already asked for ends the wait at once, like every other loop.
  if (quit_requested_) return std::nullopt;
  double deadline = monotonic_seconds() + timeout;
  while (true) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (note_while_capturing(event)) return std::nullopt;
      if (event.type == SDL_KEYDOWN && !event.key.repeat) {
        if (event.key.keysym.sym == SDLK_ESCAPE) return std::nullopt;
        auto name = key_name(event.key.keysym.sym);
        if (!name.empty()) return name;
      }
    }
    if (monotonic_seconds() >= deadline) return std::nullopt;
    SDL_Delay(10);
  }
}

std::optional<std::string> InputSource::capture_button(double timeout) {
  empty_queue();
  // A quit already asked for ends the wait at once, like every other loop.
  if (quit_requested_) return std::nullopt;
  double deadline = monotonic_seconds() + timeout;
  while (true) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (note_while_capturing(event)) return std::nullopt;
      if (event.type == SDL_KEYDOWN) {
        if (event.key.keysym.sym == SDLK_ESCAPE && !event.key.repeat) return std::nullopt;
        continue;
      }
      if (auto name = pad_.captured_button(event)) return name;
    }
    if (auto trigger = pad_.pressed_trigger()) return trigger;
    if (monotonic_seconds() >= deadline) return std::nullopt;
    SDL_Delay(10);
  }
}

}  // namespace vh2
