#pragma once
// How an object talks to the bus on its own behalf.
//
// An object that listens or schedules calls keeps one BusClient made with its
// own identity; every subscription and delayed call it makes through the client
// records that owner, so `forget` and `cancel_owner` find them without each call
// site naming the owner again:
//
//   class Door {
//     BusClient bus_;
//    public:
//     Door(MessageBus& bus) : bus_(bus, this) {
//       bus_.subscribe(VGE_MESSAGE_ActivateAgentWithName, [this](auto, const Params& p) { ... });
//     }
//   };
//
// When the client ends (with its object) the owner is retired from the bus: its
// handlers are removed and skipped by any delivery under way, its delayed calls
// are cancelled and its waiting blocks dropped, so nothing calls into the dead
// object. The bus must therefore outlive its clients.
#include <functional>
#include <string>
#include <string_view>

#include "core/message_bus.h"

namespace vh2 {

class BusClient {
 public:
  BusClient(MessageBus& bus, Owner owner) : bus_(bus), owner_(owner) {}
  ~BusClient() { bus_.retire(owner_); }
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  MessageBus& bus() const { return bus_; }
  Owner owner() const { return owner_; }

  Handler subscribe(std::string_view name, HandlerFn fn) const { return bus_.subscribe(name, std::move(fn), owner_); }
  Handler subscribe_any(HandlerFn fn) const { return bus_.subscribe_any(std::move(fn), owner_); }
  DelayedHandle call_after(double delay, std::function<void()> fn, Token token = {}) const {
    return bus_.call_after(delay, std::move(fn), std::move(token), owner_);
  }
  void dispatch_async(std::function<void()> fn) const { bus_.dispatch_async(std::move(fn), owner_); }

  void post(std::string_view name, const Params& params = {}) const { bus_.post(name, params); }
  void enqueue(std::string_view name, Params params = {}) const { bus_.enqueue(name, std::move(params)); }
  DelayedHandle post_after(double delay, std::string_view name, Params params = {}, Token token = {}) const {
    return bus_.post_after(delay, name, std::move(params), std::move(token));
  }

  // A token of this object for one purpose: a later schedule of the same
  // purpose can cancel the earlier one.
  Token token(std::string label) const { return Token{owner_, std::move(label)}; }
  std::size_t cancel(std::string label) const { return bus_.cancel(token(std::move(label))); }

  std::size_t forget() const { return bus_.forget(owner_); }
  std::size_t cancel_owner() const { return bus_.cancel_owner(owner_); }

 private:
  MessageBus& bus_;
  Owner owner_;
};

}  // namespace vh2
