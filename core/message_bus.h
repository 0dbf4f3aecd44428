#pragma once
// The broadcast mechanism every level object talks through.
//
// No object calls another for gameplay: it posts a named message, every
// subscriber of that name hears it, and each decides from the parameters
// (`name`, `senderName`, "*") whether it is addressed. Three ways to deliver:
//   post        at once, synchronously, nested deliveries allowed;
//   enqueue     at the next drain;
//   post_after  after a delay of game time (`update` runs what fell due);
// and two ways to run code later: dispatch_async (at the next drain, ahead of
// queued messages) and call_after (after a delay).
//
// Order is behaviour: handlers run in subscription order (named list, then the
// catch-all list); delayed entries run in (due, seq) order; a delivery walks a
// snapshot of its list, so a handler added meanwhile does not hear the message
// and one removed meanwhile still does.
//
// Main thread only; `drain` and `update` are never called from a handler. The
// bus catches nothing: a failure in a handler ends the delivery and reaches
// whoever posted.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/params.h"

namespace vh2 {

// The object on whose behalf a handler or a delayed call runs; what `forget`
// and `cancel_owner` match. Null means no owner, which nothing matches.
using Owner = const void*;
// Identifies one group of subscriptions that is dropped together, in practice a
// level.
using ScopeKey = const void*;

using HandlerFn = std::function<void(std::string_view name, const Params& params)>;

struct HandlerRecord {
  HandlerFn fn;
  Owner owner = nullptr;
  // Set when the owner is destroyed: a delivery already under way skips it
  // instead of calling into a dead object.
  mutable bool retired = false;
};
// A subscribed handler. Its identity is what `unsubscribe` matches; the same
// handler may be subscribed several times and is then called once per entry.
using Handler = std::shared_ptr<const HandlerRecord>;

// What `cancel` matches, compared by value: an object's identity and a label,
// so that a later schedule can cancel the earlier one of the same purpose.
// The default token is null and matches nothing.
struct Token {
  const void* object = nullptr;
  std::string label;

  bool is_null() const { return object == nullptr && label.empty(); }
  friend bool operator==(const Token&, const Token&) = default;
};

// One delayed message (`name` set) or delayed call (`fn` set).
struct DelayedEntry {
  double due = 0.0;       // game time, seconds
  std::uint64_t seq = 0;  // schedule order; breaks ties between equal due times
  std::optional<std::string> name;
  Params params;
  Token token;
  bool cancelled = false;  // a cancelled entry never runs
  std::function<void()> fn;
  Owner owner = nullptr;
};
using DelayedHandle = std::shared_ptr<DelayedEntry>;

class MessageBus {
 public:
  // A drain stops taking new batches after this many deliveries, so that level
  // data whose triggers keep enqueuing one another cannot hang the game; what
  // is left waits for the next drain.
  static constexpr std::size_t DRAIN_LIMIT = 10000;

  MessageBus();
  ~MessageBus();
  MessageBus(const MessageBus&) = delete;
  MessageBus& operator=(const MessageBus&) = delete;

  // --- subscriptions -------------------------------------------------------

  // Appends a handler to the list of `name` (and to the open scope's record).
  Handler subscribe(std::string_view name, HandlerFn fn, Owner owner = nullptr);
  Handler subscribe(std::string_view name, Handler handler);
  // Appends a handler to the catch-all list, which hears every posted message
  // after the handlers of its name.
  Handler subscribe_any(HandlerFn fn, Owner owner = nullptr);
  Handler subscribe_any(Handler handler);

  // Removes the first occurrence of the handler from that list; true when found.
  bool unsubscribe(std::string_view name, const Handler& handler);
  bool unsubscribe_any(const Handler& handler);
  // Removes every occurrence from every list; the number removed.
  std::size_t unsubscribe_all(const Handler& handler);
  // Removes from every list every handler of the owner; the number removed.
  // Scope records stay (a later drop_scope skips what is gone).
  std::size_t forget(Owner owner);
  // For an owner that is going away: forget its handlers, skip them in any
  // delivery under way (also those already taken out of their lists by
  // forget, unsubscribe or drop_scope), cancel its delayed calls and drop its
  // blocks, the rest of a drain batch under way included. Returns the number of
  // handlers removed.
  std::size_t retire(Owner owner);

  // While a Scope lives, every subscription is also recorded under its key.
  // Scopes nest; the previous scope is restored when the Scope ends, by a
  // failure too. A subscription is recorded under the innermost key only.
  class Scope {
   public:
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    friend class MessageBus;
    Scope(MessageBus& bus, ScopeKey key);
    MessageBus& bus_;
    std::optional<ScopeKey> previous_;
  };
  [[nodiscard]] Scope scope(ScopeKey key);
  std::optional<ScopeKey> current_scope() const { return scope_; }
  // Forgets the scope's record and removes one occurrence of each recorded
  // handler from its list, if still there; the number removed.
  std::size_t drop_scope(ScopeKey key);

  // --- delivery ------------------------------------------------------------

  // Immediate broadcast: the named list's handlers, then the catch-all list's.
  void post(std::string_view name, const Params& params = {});
  // Delivered at the next drain, with this copy of the parameters.
  void enqueue(std::string_view name, Params params = {});
  // Posted by the first update whose `now` reaches now + delay (a negative
  // delay counts as 0).
  DelayedHandle post_after(double delay, std::string_view name, Params params = {}, Token token = {});
  // Run at the next drain, before any queued message. The owner only matters to
  // `retire`.
  void dispatch_async(std::function<void()> fn, Owner owner = nullptr);
  // Called by the first update whose `now` reaches now + delay.
  DelayedHandle call_after(double delay, std::function<void()> fn, Token token = {}, Owner owner = nullptr);

  // Each marks pending, not yet cancelled delayed entries as cancelled and
  // returns how many: those with this (non-null) token; the delayed calls (never
  // messages) of this (non-null) owner; the delayed messages of this name.
  std::size_t cancel(const Token& token);
  std::size_t cancel_owner(Owner owner);
  std::size_t cancel_name(std::string_view name);

  // Drops queued messages, blocks and every delayed entry; subscriptions stay.
  // Called from inside a drain or an update, it also drops what is left of the
  // batch or the due entries under way: nothing pending when it was called runs
  // afterwards. Only the delivery under way (the handlers of the message being
  // posted) goes on to its end.
  void clear();

  // Runs blocks and queued messages in batches: all waiting blocks (and the
  // blocks they add) first, then the whole queue, again until both are empty or
  // `limit` deliveries were made. The limit is checked before each block batch
  // and before each round; the queue batch that follows the blocks is taken
  // without a check, and a batch once taken runs to its end (unless `clear`
  // drops it). Returns the deliveries made.
  std::size_t drain(std::size_t limit = DRAIN_LIMIT);
  // Sets `now`, runs every due delayed entry in (due, seq) order, then drains.
  // Entries scheduled meanwhile, due or not, wait for the next update.
  // Returns the deliveries of the drain.
  std::size_t update(double now);

  double now() const { return now_; }
  // Moves the clock without delivering: the game sets it at the start of each
  // 10 ms step, so that the level's tick reads the step's time.
  void set_now(double now) { now_ = now; }
  // Queued messages plus waiting blocks.
  std::size_t pending() const { return queue_.size() + blocks_.size(); }
  // Delayed entries not cancelled.
  std::size_t scheduled() const;

 private:
  using List = std::shared_ptr<std::vector<Handler>>;
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  struct Queued {
    std::string name;
    Params params;
  };
  struct Block {
    std::function<void()> fn;
    Owner owner = nullptr;
  };
  struct ScopeRecord {
    std::optional<std::string> name;  // null: the catch-all list
    Handler handler;
  };

  List* list_of(const std::optional<std::string>& name);
  void add(List& list, std::optional<std::string_view> name, Handler handler);
  DelayedHandle schedule(double delay, DelayedEntry entry);
  void deliver(const List& list, std::string_view name, const Params& params);
  template <class Pred>
  std::size_t cancel_where(Pred pred);

  std::unordered_map<std::string, List, StringHash, std::equal_to<>> lists_;
  List any_;
  std::vector<Queued> queue_;
  std::vector<Block> blocks_;
  // The batches of the drain under way, and the next entry of each to run.
  std::vector<Block> batch_blocks_;
  std::size_t block_next_ = 0;
  std::vector<Queued> batch_queue_;
  std::size_t queue_next_ = 0;
  // The snapshots that deliveries under way are walking, innermost last.
  std::vector<const std::vector<Handler>*> delivering_;
  std::vector<DelayedHandle> delayed_;
  // The due entries of the update under way, and the next one to run.
  std::vector<DelayedHandle> due_;
  std::size_t due_next_ = 0;
  std::uint64_t next_seq_ = 0;
  double now_ = 0.0;
  std::optional<ScopeKey> scope_;
  std::unordered_map<ScopeKey, std::vector<ScopeRecord>> scopes_;
};

}  // namespace vh2
