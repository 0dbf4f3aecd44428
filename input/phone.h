#pragma once
// The simulated orientation of the handset the story talks about. There is no
// sensor: two actions set it (upright, on its side). Agents that need the phone
// held a certain way ask on the bus and hear the answer as a message; before
// the first such request nothing is ever said.
#include <optional>
#include <string>
#include <string_view>

#include "core/bus_client.h"
#include "core/message_bus.h"

namespace vh2 {

class Phone {
 public:
  static constexpr std::string_view PORTRAIT = "portrait";
  static constexpr std::string_view LANDSCAPE = "landscape";

  // Subscribes to the orientation requests.
  explicit Phone(MessageBus& bus);
  Phone(const Phone&) = delete;
  Phone& operator=(const Phone&) = delete;

  // The player holds the phone a new way; said at once once anyone has asked.
  void rotate(std::string_view orientation);

  // Absent while the phone lies flat (before the player first picks a way).
  const std::optional<std::string>& orientation() const { return orientation_; }
  bool need_to_check_rotation() const { return need_to_check_rotation_; }

 private:
  void sample();

  BusClient bus_;
  std::optional<std::string> orientation_;
  bool need_to_check_rotation_ = false;
};

}  // namespace vh2
