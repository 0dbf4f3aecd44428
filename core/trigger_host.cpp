/*
 * Stores trigger statements and turns a fired event type into bus messages. A statement and its
 * counters share one index in triggers_ and counts_, so the two vectors must grow together. A
 * firing passes the gates, builds the parameters and then either enqueues the message or parks it
 * in delayed_, which update_delays later empties into the same bus queue.
 */
#include "core/trigger_host.h"

#include <algorithm>
#include <random>

#include "core/conversions.h"
#include "core/message_names.h"

namespace vh2 {

namespace {

bool same_type(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// An absent text stays absent and means no gate. A count of 0 blocks each firing, while an
// after-count of 0 blocks none.
std::optional<std::int64_t> leading_count(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return ns_int(*text);
}

float single(const std::optional<std::string>& text) { return text ? static_cast<float>(ns_float(*text)) : 0.0f; }

}  // namespace

TriggerHost::TriggerHost(MessageBus& bus, std::string name, Point position, Rng& rng)
    : bus_(bus), name_(std::move(name)), position_(position), rng_(rng) {}

TriggerHost::~TriggerHost() = default;

void TriggerHost::add_trigger(const Trigger& trigger) {
  triggers_.push_back(trigger.clone());
  counts_.push_back({leading_count(trigger.count), leading_count(trigger.after_count)});
}

void TriggerHost::add_triggers(std::span<const Trigger> triggers) {
  for (const Trigger& trigger : triggers) add_trigger(trigger);
}

bool TriggerHost::has_trigger(std::string_view type) const {
  return std::any_of(triggers_.begin(), triggers_.end(),
                     [&](const Trigger& t) { return same_type(t.trigger_type, type); });
}

std::int64_t TriggerHost::rand() {
  // The largest draw, 2147483647, rounds to 2^31 as a float, so scaling it gives exactly 1 and a
  // random delay can reach its upper end.
  std::uniform_int_distribution<std::int64_t> draw(0, (std::int64_t{1} << 31) - 1);
  return draw(rng_);
}

// Both gates count down on every firing of the type, also when the other
// gate, or this one, holds the statement back: `afterCount=N` first lets it
// through on the (N+1)th firing, `count=N` at most N times, and the two
// together use up the count while the after-count still holds it.
bool TriggerHost::pass_gates(Counts& counts) {
  // With count=2 and afterCount=1, the first firing is held but lowers them to 1 and 0, the second
  // passes, and the third finds the count at 0 and is blocked.
  bool pass = true;
  if (counts.count) {
    pass = *counts.count > 0;
    --*counts.count;
  }
  if (counts.after_count) {
    pass = pass && *counts.after_count < 1;
    --*counts.after_count;
  }
  return pass;
}

float TriggerHost::delay_of(const Trigger& trigger) {
  const float delay = single(trigger.after_delay);
  // A fixed delay wins over the random range. A negative one is returned as well, and trigger then
  // sends the message without holding it.
  if (delay != 0.0f) return delay;
  const float lo = single(trigger.min_delay);
  const float hi = single(trigger.max_delay);
  // The random range needs both ends to be non-zero: 0 and 2 give no delay at all.
  if (lo == 0.0f || hi == 0.0f) return 0.0f;
  // Every step rounded to single precision, as the level data expects.
  const float r = static_cast<float>(rand()) * RAND_SCALE;
  const float span = hi - lo;
  const float scaled = span * r;
  return lo + scaled;
}

std::size_t TriggerHost::trigger(std::string_view type) {
  std::size_t fired = 0;
  const std::size_t held_before = delayed_.size();
  for (std::size_t i = 0; i < triggers_.size(); ++i) {
    const Trigger& statement = triggers_[i];
    if (!same_type(statement.trigger_type, type)) continue;
    // The call itself counts the gates down, so it must run exactly once per matching statement
    // and firing.
    if (!pass_gates(counts_[i])) continue;

    Params params;
    params.reserve(statement.parameters.size() + 2);
    for (const auto& [key, value] : statement.parameters) params.set(key, value);
    // Set after the statement's own parameters, so these two values replace any the statement
    // wrote under the same keys.
    params.set("senderName", name_);
    params.set("position", point_text(position_));

    std::string message = message_name(statement.notification_name);
    const float delay = delay_of(statement);
    if (delay > 0.0f) {
      delayed_.push_back({statement.trigger_type, std::move(message), std::move(params), delay});
    } else {
      bus_.enqueue(message, std::move(params));
    }
    ++fired;
  }
  if (delayed_.size() > held_before) statements_held();
  return fired;
}

std::size_t TriggerHost::update_delays(double dt) {
  if (delayed_.empty()) return 0;
  const float step = static_cast<float>(dt);
  std::size_t sent = 0;
  for (DelayedStatement& entry : delayed_) {
    entry.remaining = entry.remaining - step;
    if (entry.remaining < 0.0f) {
      bus_.enqueue(entry.message, std::move(entry.params));
      ++sent;
    }
  }
  // Uses the same test as the loop, so exactly the entries whose parameters were moved out are
  // removed. Erasing inside the loop would shift the elements being walked.
  if (sent > 0) std::erase_if(delayed_, [](const DelayedStatement& e) { return e.remaining < 0.0f; });
  return sent;
}

std::size_t TriggerHost::clear_delays() {
  const std::size_t count = delayed_.size();
  delayed_.clear();
  return count;
}

}  // namespace vh2
