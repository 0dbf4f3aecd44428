#pragma once
// A game controller made with SDL's virtual joystick driver, driven the way a
// player's hands would drive a real one: buttons, axes at raw values, one hat.
#include <SDL.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace vh2::test {

class VirtualPad {
 public:
  enum class Kind { Known, Unknown };

  // A Known pad gets SDL's standard layout (buttons in SDL's controller button
  // order, axes leftx, lefty, rightx, righty, lefttrigger, righttrigger); an
  // Unknown one is only a raw joystick. with_rumble gives it motors; USB
  // vendor and product numbers make its GUID look like a real pad's.
  VirtualPad(Kind kind, const char* name, bool with_rumble = true, Uint16 vendor = 0, Uint16 product = 0) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = kind == Kind::Known ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 6;
    desc.nbuttons = kind == Kind::Known ? 15 : 12;
    desc.nhats = 1;
    desc.name = name;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.userdata = this;
    if (with_rumble) desc.Rumble = &VirtualPad::on_rumble;
    device_ = SDL_JoystickAttachVirtualEx(&desc);
    if (device_ >= 0) joystick_ = SDL_JoystickOpen(device_);
    // A resting trigger of a real pad reads the bottom of its axis.
    if (joystick_) {
      axis(4, -32768);
      axis(5, -32768);
    }
  }
  ~VirtualPad() { detach(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool ok() const { return joystick_ != nullptr; }
  void detach() {
    if (joystick_) SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
    device_ = -1;
  }

  void button(int index, bool down) { SDL_JoystickSetVirtualButton(joystick_, index, down ? 1 : 0); }
  void axis(int index, int raw) { SDL_JoystickSetVirtualAxis(joystick_, index, static_cast<Sint16>(raw)); }
  void hat(Uint8 value) { SDL_JoystickSetVirtualHat(joystick_, 0, value); }

  std::string guid() const {
    char text[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick_), text, sizeof text);
    return text;
  }

  // Every call SDL made to the motors: (low, high) strengths.
  const std::vector<std::pair<Uint16, Uint16>>& rumbles() const { return rumbles_; }

 private:
  static int on_rumble(void* self, Uint16 low, Uint16 high) {
    static_cast<VirtualPad*>(self)->rumbles_.emplace_back(low, high);
    return 0;
  }

  int device_ = -1;
  SDL_Joystick* joystick_ = nullptr;
  std::vector<std::pair<Uint16, Uint16>> rumbles_;
};

}  // namespace vh2::test
