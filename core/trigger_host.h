#pragma once
// The base of every object that owns trigger statements: the level and its
// floors, every agent and the player.
//
// Firing a type sends each of its statements that its counts let through, as
// a message carrying the statement's parameters plus `senderName` and
// `position`. A statement never delivers inside the event that fired it: it is
// queued for the bus's next drain, or, with a delay, held on this object's own
// clock (`update_delays`), which runs only while the object counts down.
//
// Delays are single precision throughout, because level data is tuned to where
// 32-bit countdowns land: a 1 s delay counted down by 0.05 s is sent on the
// 20th countdown.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/message_bus.h"
#include "core/params.h"
#include "core/random.h"
#include "core/trigger.h"

namespace vh2 {

class TriggerHost {
 public:
  // 2^-31: turns rand() into a fraction from 0 to 1, both included.
  static constexpr float RAND_SCALE = 0x1p-31f;

  // A fired statement waiting on this object's clock.
  struct DelayedStatement {
    std::string trigger_type;
    std::string message;  // already mapped by message_name
    Params params;        // as they were when it fired
    float remaining = 0.0f;
  };

  TriggerHost(MessageBus& bus, std::string name, Point position, Rng& rng);
  virtual ~TriggerHost();
  TriggerHost(const TriggerHost&) = delete;
  TriggerHost& operator=(const TriggerHost&) = delete;

  MessageBus& bus() const { return bus_; }
  Rng& rng() const { return rng_; }
  // Sent as `senderName`.
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  // Sent as `position`.
  Point position() const { return position_; }
  void set_position(Point position) { position_ = position; }

  // Stores a copy; its counts start at the leading integers of `count` and
  // `afterCount` (0 for text without one), or are absent.
  void add_trigger(const Trigger& trigger);
  void add_triggers(std::span<const Trigger> triggers);
  // Whether a stored trigger has this type, compared without regard to case.
  bool has_trigger(std::string_view type) const;
  const std::vector<Trigger>& triggers() const { return triggers_; }
  // What is left of the after-count of the trigger at that index (counted
  // down by every firing of its type, so it goes below 0); none without one.
  std::optional<std::int64_t> after_count_left(std::size_t index) const { return counts_.at(index).after_count; }

  // A uniformly drawn integer from 0 to 2^31 - 1.
  std::int64_t rand();

  // Fires every stored statement of this type (any case) that its counts let
  // through; returns how many fired.
  std::size_t trigger(std::string_view type);
  // Counts every held statement down by dt (in single precision) and sends
  // those that went below 0, in the order they were fired; returns how many.
  // A delay that lands exactly on 0 waits one more countdown.
  std::size_t update_delays(double dt);
  // Throws every held statement away; returns how many.
  std::size_t clear_delays();
  const std::vector<DelayedStatement>& delayed() const { return delayed_; }

 protected:
  // Called after a firing put one or more statements on this object's clock,
  // however it was fired: an owner that skips idle objects in its countdown
  // wakes this one here.
  virtual void statements_held() {}

 private:
  struct Counts {
    std::optional<std::int64_t> count;        // what is left of `count`
    std::optional<std::int64_t> after_count;  // what is left of `afterCount`
  };

  bool pass_gates(Counts& counts);
  float delay_of(const Trigger& trigger);

  MessageBus& bus_;
  std::string name_;
  Point position_;
  Rng& rng_;
  std::vector<Trigger> triggers_;
  std::vector<Counts> counts_;  // one per trigger
  std::vector<DelayedStatement> delayed_;
};

}  // namespace vh2
