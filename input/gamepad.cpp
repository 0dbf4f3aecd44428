/*
 * Reads one pad through SDL and turns its buttons, hat and triggers into action events by way of
 * the pad map. open() settles on a controller or a raw joystick, and the readers test for the
 * controller first. Buttons and the hat arrive as SDL events in handle(), triggers have to be
 * polled with poll_triggers(), and the stick is read on demand. Presses and releases from both
 * routes end in report(), which also keeps the set of held actions. The rebinding calls change the
 * remembered hat, trigger and hold state without making events, so normal reading carries on from
 * there.
 */
#include "input/gamepad.h"

#include <algorithm>
#include <cmath>

namespace vh2 {

namespace {

// SDL axes run from -32768 to 32767, so full left divides to slightly less than -1; the readers
// clamp the result for that reason.
constexpr double AXIS_SCALE = 32767.0;

// Raw hat bits as (x to the right, y up).
std::pair<int, int> hat_position(Uint8 value) {
  int x = (value & SDL_HAT_RIGHT) ? 1 : (value & SDL_HAT_LEFT) ? -1 : 0;
  int y = (value & SDL_HAT_UP) ? 1 : (value & SDL_HAT_DOWN) ? -1 : 0;
  return {x, y};
}

// The names from the fallback table serve recognised controllers too; only the axis numbers beside
// them are for raw joysticks.
std::string_view trigger_name(size_t index) { return Gamepad::FALLBACK_TRIGGER_AXES[index].first; }

}  // namespace

std::optional<std::string_view> controller_button_name(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return "a";
    case SDL_CONTROLLER_BUTTON_B: return "b";
    case SDL_CONTROLLER_BUTTON_X: return "x";
    case SDL_CONTROLLER_BUTTON_Y: return "y";
    case SDL_CONTROLLER_BUTTON_BACK: return "back";
    case SDL_CONTROLLER_BUTTON_GUIDE: return "guide";
    case SDL_CONTROLLER_BUTTON_START: return "start";
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return "leftstick";
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return "rightstick";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "leftshoulder";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "rightshoulder";
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return "dpup";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "dpdown";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "dpleft";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "dpright";
    default: return std::nullopt;
  }
}

std::optional<std::string_view> fallback_button_name(int button) {
  static constexpr std::array<std::string_view, 10> names = {
      "a", "b", "x", "y", "leftshoulder", "rightshoulder", "back", "start", "leftstick", "rightstick"};
  if (button < 0 || button >= static_cast<int>(names.size())) return std::nullopt;
  return names[static_cast<size_t>(button)];
}

// The centre and the diagonals have no name, so rolling from left to up-left counts as letting go
// of left.
std::optional<std::string_view> fallback_hat_name(int x, int y) {
  if (x == -1 && y == 0) return "dpleft";
  if (x == 1 && y == 0) return "dpright";
  if (x == 0 && y == 1) return "dpup";
  if (x == 0 && y == -1) return "dpdown";
  return std::nullopt;
}

Gamepad::Gamepad(const PadMap& padmap) : padmap_(padmap) {}

Gamepad::~Gamepad() { close(); }

// A second call does nothing once the subsystem is up, even if no pad was found; close() clears
// that flag. If SDL fails to start the subsystem, the flag stays false and a later call tries
// again.
void Gamepad::open() {
  if (subsystem_) return;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
  subsystem_ = true;
  if (SDL_NumJoysticks() < 1) return;

  if (SDL_IsGameController(0)) {
    controller_ = SDL_GameControllerOpen(0);
    if (controller_) {
      const char* n = SDL_GameControllerName(controller_);
      name_ = (n && *n) ? n : "controller";
      instance_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_));
      return;
    }
  }
  // Also reached when SDL knows the pad but could not open it as a controller.
  joystick_ = SDL_JoystickOpen(0);
  if (joystick_) {
    const char* n = SDL_JoystickName(joystick_);
    name_ = n ? n : "";
    instance_ = SDL_JoystickInstanceID(joystick_);
  }
}

// The devices are closed before their subsystem is shut down. Clearing the pointers and the flag
// makes a repeated call harmless, which matters because the destructor calls this again.
void Gamepad::close() {
  if (controller_) SDL_GameControllerClose(controller_);
  if (joystick_) SDL_JoystickClose(joystick_);
  controller_ = nullptr;
  joystick_ = nullptr;
  instance_ = -1;
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  subsystem_ = false;
}

// A button bound to several actions makes one event for each, in binding order. The held set must
// take its copy before the action's string is moved into the event.
void Gamepad::report(std::string_view button, std::string_view phase, double time, std::vector<InputEvent>& out) {
  for (auto& action : padmap_.actions_for(button)) {
    if (phase == PHASE_DOWN) held_.insert(action);
    else held_.erase(action);
    out.push_back(InputEvent{std::move(action), std::string(phase), time});
  }
}

void Gamepad::end_hold(std::string_view button) {
  for (const auto& action : padmap_.actions_for(button)) held_.erase(action);
}

void Gamepad::release_while_capturing(const SDL_Event& event) {
  if (controller_) {
    if (event.type == SDL_CONTROLLERBUTTONUP && is_mine(event.cbutton.which)) {
      if (auto name = controller_button_name(event.cbutton.button)) end_hold(*name);
    }
    return;
  }
  if (!joystick_) return;
  if (event.type == SDL_JOYBUTTONUP && is_mine(event.jbutton.which)) {
    if (auto name = fallback_button_name(event.jbutton.button)) end_hold(*name);
  } else if (event.type == SDL_JOYHATMOTION && is_mine(event.jhat.which) && event.jhat.hat == 0) {
    const auto pos = hat_position(event.jhat.value);
    const auto old_name = fallback_hat_name(hat_.first, hat_.second);
    // Only leaving a named direction ends a hold. captured_button() overwrites hat_ with a named
    // position, so once it has seen the same move the old direction can no longer be found here.
    if (old_name && old_name != fallback_hat_name(pos.first, pos.second)) end_hold(*old_name);
    hat_ = pos;
  }
}

std::vector<InputEvent> Gamepad::handle(const SDL_Event& event, double time) {
  std::vector<InputEvent> out;
  if (controller_) {
    if ((event.type == SDL_CONTROLLERBUTTONDOWN || event.type == SDL_CONTROLLERBUTTONUP) &&
        is_mine(event.cbutton.which)) {
      if (auto name = controller_button_name(event.cbutton.button)) {
        report(*name, event.type == SDL_CONTROLLERBUTTONDOWN ? PHASE_DOWN : PHASE_UP, time, out);
      }
    }
    // The raw joystick events of a known pad repeat what its controller events
    // already said, under the pad's own numbering: they are not ours to read.
    return out;
  }
  if (!joystick_) return out;
  if ((event.type == SDL_JOYBUTTONDOWN || event.type == SDL_JOYBUTTONUP) && is_mine(event.jbutton.which)) {
    if (auto name = fallback_button_name(event.jbutton.button)) {
      report(*name, event.type == SDL_JOYBUTTONDOWN ? PHASE_DOWN : PHASE_UP, time, out);
    }
  } else if (event.type == SDL_JOYHATMOTION && is_mine(event.jhat.which) && event.jhat.hat == 0) {
    auto old_pos = hat_;
    auto new_pos = hat_position(event.jhat.value);
    hat_ = new_pos;
    auto old_name = fallback_hat_name(old_pos.first, old_pos.second);
    auto new_name = fallback_hat_name(new_pos.first, new_pos.second);
    // The release goes out before the new press. From left straight to up this gives dpleft up,
    // then dpup down, so an action bound to both directions ends up held, not dropped.
    if (old_name && old_name != new_name) report(*old_name, PHASE_UP, time, out);
    if (new_name && new_name != old_name) report(*new_name, PHASE_DOWN, time, out);
  }
  return out;
}

// A controller trigger reads 0 to 1, a raw axis -1 to 1. A missing raw axis or no pad reads 0,
// which is below both thresholds and so counts as released.
double Gamepad::trigger_reading(size_t index) const {
  if (controller_) {
    auto axis = index == 0 ? SDL_CONTROLLER_AXIS_TRIGGERLEFT : SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    return std::clamp(SDL_GameControllerGetAxis(controller_, axis) / AXIS_SCALE, 0.0, 1.0);
  }
  if (joystick_) {
    int axis = FALLBACK_TRIGGER_AXES[index].second;
    if (axis >= SDL_JoystickNumAxes(joystick_)) return 0.0;
    return std::clamp(SDL_JoystickGetAxis(joystick_, axis) / AXIS_SCALE, -1.0, 1.0);
  }
  return 0.0;
}

std::vector<InputEvent> Gamepad::poll_triggers(double time) {
  std::vector<InputEvent> out;
  if (!connected()) return out;
  for (size_t i = 0; i < trigger_pressed_.size(); ++i) {
    double reading = trigger_reading(i);
    if (!trigger_pressed_[i] && reading >= TRIGGER_PRESS) {
      trigger_pressed_[i] = true;
      report(trigger_name(i), PHASE_DOWN, time, out);
    } else if (trigger_pressed_[i] && reading <= TRIGGER_RELEASE) {
      trigger_pressed_[i] = false;
      report(trigger_name(i), PHASE_UP, time, out);
    }
  }
  return out;
}

// This looks at the present reading only, so a trigger that stays pulled is returned on every
// call. Setting the flag stops poll_triggers() from reporting the same pull as a press.
std::optional<std::string> Gamepad::pressed_trigger() {
  if (!connected()) return std::nullopt;
  for (size_t i = 0; i < trigger_pressed_.size(); ++i) {
    if (trigger_reading(i) >= TRIGGER_PRESS) {
      trigger_pressed_[i] = true;
      return std::string(trigger_name(i));
    }
  }
  return std::nullopt;
}

std::optional<std::string> Gamepad::captured_button(const SDL_Event& event) {
  if (controller_) {
    if (event.type == SDL_CONTROLLERBUTTONDOWN && is_mine(event.cbutton.which)) {
      if (auto name = controller_button_name(event.cbutton.button)) return std::string(*name);
    }
    return std::nullopt;
  }
  if (!joystick_) return std::nullopt;
  if (event.type == SDL_JOYBUTTONDOWN && is_mine(event.jbutton.which)) {
    if (auto name = fallback_button_name(event.jbutton.button)) return std::string(*name);
  } else if (event.type == SDL_JOYHATMOTION && is_mine(event.jhat.which) && event.jhat.hat == 0) {
    auto pos = hat_position(event.jhat.value);
    if (auto name = fallback_hat_name(pos.first, pos.second)) {
      // Stored only for a named position; handle() then sees no change until the hat leaves it.
      hat_ = pos;
      return std::string(*name);
    }
  }
  return std::nullopt;
}

double Gamepad::turn_rate() const {
  double x = 0.0;
  if (controller_) {
    x = std::clamp(SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTX) / AXIS_SCALE, -1.0, 1.0);
  } else if (joystick_) {
    int axes = SDL_JoystickNumAxes(joystick_);
    for (int axis : FALLBACK_LEFT_X_AXES) {
      if (axis >= axes) continue;
      double v = std::clamp(SDL_JoystickGetAxis(joystick_, axis) / AXIS_SCALE, -1.0, 1.0);
      // The axis pushed furthest from the centre wins, whatever its direction.
      if (std::fabs(v) > std::fabs(x)) x = v;
    }
  }
  double magnitude = std::fabs(x);
  if (magnitude < DEAD_ZONE) return 0.0;
  // What lies beyond the dead zone is stretched over the full range, so turning starts from 0 at
  // its edge without a jump: a deflection of 0.625 gives (0.625 - 0.25) / 0.75 = 0.5.
  double rate = std::min(1.0, (magnitude - DEAD_ZONE) / (1.0 - DEAD_ZONE));
  return x < 0 ? -rate : rate;
}

bool Gamepad::rumble(double strength, double seconds) {
  if (!controller_) return false;
  // Clamping does not remove a NaN, and rounding one to an integer has no defined value, so such
  // input is refused first.
  if (!std::isfinite(strength) || !std::isfinite(seconds)) return false;
  auto motor = static_cast<Uint16>(std::lround(std::clamp(strength, 0.0, 1.0) * 0xFFFF));
  // The upper limit keeps the milliseconds within 32 bits: 4294967 seconds make 4294967000, just
  // under the maximum of 4294967295. A negative time becomes 0.
  auto ms = static_cast<Uint32>(std::llround(std::clamp(seconds, 0.0, 4294967.0) * 1000.0));
  return SDL_GameControllerRumble(controller_, motor, motor, ms) == 0;
}

}  // namespace vh2
