/*
 * Keeps the latest orientation and posts it through one gate, sample(), which both a request and a
 * rotation reach.
 */
#include "input/phone.h"

#include "core/message_names.h"

namespace vh2 {

Phone::Phone(MessageBus& bus) : bus_(bus, this) {
  bus_.subscribe(VGE_INPUT_CheckDeviceRotation, [this](auto, const Params&) {
    need_to_check_rotation_ = true;
    bus_.dispatch_async([this] { sample(); });
  });
}

void Phone::rotate(std::string_view orientation) {
  orientation_ = std::string(orientation);
  sample();
}

void Phone::sample() {
  // Nothing clears the flag, so after one request each later rotation is posted too.
  if (!need_to_check_rotation_ || !orientation_) return;
  bus_.post(VGE_INPUT_RotateDevice, Params{{"orientation", *orientation_}});
}

}  // namespace vh2
