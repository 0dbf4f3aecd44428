#include "core/message_bus.h"

#include <algorithm>
#include <utility>

namespace vh2 {

namespace {

// A list that a delivery is walking is shared with that delivery's snapshot;
// changing it then makes a private copy first, so the snapshot stays as it was.
std::vector<Handler>& writable(std::shared_ptr<std::vector<Handler>>& list) {
  if (!list) {
    list = std::make_shared<std::vector<Handler>>();
  } else if (list.use_count() > 1) {
    list = std::make_shared<std::vector<Handler>>(*list);
  }
  return *list;
}

bool remove_first(std::shared_ptr<std::vector<Handler>>& list, const Handler& handler) {
  if (!list) return false;
  const auto it = std::find(list->begin(), list->end(), handler);
  if (it == list->end()) return false;
  const auto index = it - list->begin();
  auto& items = writable(list);
  items.erase(items.begin() + index);
  return true;
}

template <class Pred>
std::size_t remove_if(std::shared_ptr<std::vector<Handler>>& list, Pred pred) {
  if (!list || std::none_of(list->begin(), list->end(), pred)) return 0;
  return std::erase_if(writable(list), pred);
}

}  // namespace

MessageBus::MessageBus() = default;
MessageBus::~MessageBus() = default;

// --- subscriptions -----------------------------------------------------------

void MessageBus::add(List& list, std::optional<std::string_view> name, Handler handler) {
  if (scope_) {
    scopes_[*scope_].push_back({name ? std::optional<std::string>(*name) : std::nullopt, handler});
  }
  writable(list).push_back(std::move(handler));
}

Handler MessageBus::subscribe(std::string_view name, HandlerFn fn, Owner owner) {
  return subscribe(name, std::make_shared<const HandlerRecord>(HandlerRecord{std::move(fn), owner}));
}

Handler MessageBus::subscribe(std::string_view name, Handler handler) {
  auto it = lists_.find(name);
  if (it == lists_.end()) it = lists_.emplace(std::string(name), nullptr).first;
  add(it->second, name, handler);
  return handler;
}

Handler MessageBus::subscribe_any(HandlerFn fn, Owner owner) {
  return subscribe_any(std::make_shared<const HandlerRecord>(HandlerRecord{std::move(fn), owner}));
}

Handler MessageBus::subscribe_any(Handler handler) {
  add(any_, std::nullopt, handler);
  return handler;
}

MessageBus::List* MessageBus::list_of(const std::optional<std::string>& name) {
  if (!name) return &any_;
  const auto it = lists_.find(*name);
  return it == lists_.end() ? nullptr : &it->second;
}

bool MessageBus::unsubscribe(std::string_view name, const Handler& handler) {
  const auto it = lists_.find(name);
  return it != lists_.end() && remove_first(it->second, handler);
}

bool MessageBus::unsubscribe_any(const Handler& handler) { return remove_first(any_, handler); }

std::size_t MessageBus::unsubscribe_all(const Handler& handler) {
  const auto same = [&](const Handler& h) { return h == handler; };
  std::size_t removed = remove_if(any_, same);
  for (auto& [name, list] : lists_) removed += remove_if(list, same);
  return removed;
}

std::size_t MessageBus::forget(Owner owner) {
  if (!owner) return 0;
  const auto owned = [&](const Handler& h) { return h->owner == owner; };
  std::size_t removed = remove_if(any_, owned);
  for (auto& [name, list] : lists_) removed += remove_if(list, owned);
  return removed;
}

std::size_t MessageBus::retire(Owner owner) {
  if (!owner) return 0;
  const auto mark = [&](const std::vector<Handler>* list) {
    if (!list) return;
    for (const Handler& h : *list) {
      if (h->owner == owner) h->retired = true;
    }
  };
  mark(any_.get());
  for (const auto& [name, list] : lists_) mark(list.get());
  // A delivery under way walks its own snapshot, which may still hold handlers
  // that forget, unsubscribe or drop_scope took out of the lists before now.
  for (const std::vector<Handler>* snapshot : delivering_) mark(snapshot);
  cancel_owner(owner);
  const auto owned = [&](const Block& b) { return b.owner == owner; };
  std::erase_if(blocks_, owned);
  // The rest of the block batch under way, which an earlier block of it may
  // have made this owner's last.
  batch_blocks_.erase(std::remove_if(batch_blocks_.begin() + static_cast<std::ptrdiff_t>(block_next_),
                                     batch_blocks_.end(), owned),
                      batch_blocks_.end());
  return forget(owner);
}

MessageBus::Scope::Scope(MessageBus& bus, ScopeKey key) : bus_(bus), previous_(bus.scope_) { bus.scope_ = key; }

MessageBus::Scope::~Scope() { bus_.scope_ = previous_; }

MessageBus::Scope MessageBus::scope(ScopeKey key) { return Scope(*this, key); }

std::size_t MessageBus::drop_scope(ScopeKey key) {
  const auto node = scopes_.extract(key);
  if (node.empty()) return 0;
  std::size_t removed = 0;
  for (const ScopeRecord& record : node.mapped()) {
    if (List* list = list_of(record.name); list && remove_first(*list, record.handler)) ++removed;
  }
  return removed;
}

// --- delivery ------------------------------------------------------------------

void MessageBus::deliver(const List& list, std::string_view name, const Params& params) {
  if (!list || list->empty()) return;
  // Holding the list keeps this delivery's view fixed: changes made by the
  // handlers copy it first (see writable). The snapshot is known to `retire`
  // while it is walked.
  const List snapshot = list;
  delivering_.push_back(snapshot.get());
  struct Pop {
    std::vector<const std::vector<Handler>*>& stack;
    ~Pop() { stack.pop_back(); }
  } pop{delivering_};
  for (const Handler& handler : *snapshot) {
    if (!handler->retired) handler->fn(name, params);
  }
}

void MessageBus::post(std::string_view name, const Params& params) {
  if (const auto it = lists_.find(name); it != lists_.end()) deliver(it->second, name, params);
  // The catch-all snapshot is taken only now, so a catch-all handler added by a
  // named handler of this message hears it.
  deliver(any_, name, params);
}

void MessageBus::enqueue(std::string_view name, Params params) {
  queue_.push_back({std::string(name), std::move(params)});
}

DelayedHandle MessageBus::schedule(double delay, DelayedEntry entry) {
  entry.due = now_ + std::max(delay, 0.0);
  entry.seq = next_seq_++;
  auto handle = std::make_shared<DelayedEntry>(std::move(entry));
  delayed_.push_back(handle);
  return handle;
}

DelayedHandle MessageBus::post_after(double delay, std::string_view name, Params params, Token token) {
  DelayedEntry entry;
  entry.name = std::string(name);
  entry.params = std::move(params);
  entry.token = std::move(token);
  return schedule(delay, std::move(entry));
}

void MessageBus::dispatch_async(std::function<void()> fn, Owner owner) { blocks_.push_back({std::move(fn), owner}); }

DelayedHandle MessageBus::call_after(double delay, std::function<void()> fn, Token token, Owner owner) {
  DelayedEntry entry;
  entry.fn = std::move(fn);
  entry.token = std::move(token);
  entry.owner = owner;
  return schedule(delay, std::move(entry));
}

template <class Pred>
std::size_t MessageBus::cancel_where(Pred pred) {
  std::size_t count = 0;
  const auto visit = [&](const DelayedHandle& entry) {
    if (!entry->cancelled && pred(*entry)) {
      entry->cancelled = true;
      ++count;
    }
  };
  for (const auto& entry : delayed_) visit(entry);
  // The due entries of an update under way that have not run yet are still
  // pending: cancelling one of them from an earlier one keeps it from running.
  for (std::size_t i = due_next_; i < due_.size(); ++i) visit(due_[i]);
  return count;
}

std::size_t MessageBus::cancel(const Token& token) {
  if (token.is_null()) return 0;
  return cancel_where([&](const DelayedEntry& e) { return e.token == token; });
}

std::size_t MessageBus::cancel_owner(Owner owner) {
  if (!owner) return 0;
  return cancel_where([&](const DelayedEntry& e) { return !e.name && e.owner == owner; });
}

std::size_t MessageBus::cancel_name(std::string_view name) {
  return cancel_where([&](const DelayedEntry& e) { return e.name && *e.name == name; });
}

void MessageBus::clear() {
  queue_.clear();
  blocks_.clear();
  // Cleared from inside a drain, the rest of the batch under way is dropped as
  // well: one rule for drains and updates, nothing of what is thrown away runs.
  batch_blocks_.erase(batch_blocks_.begin() + static_cast<std::ptrdiff_t>(block_next_), batch_blocks_.end());
  batch_queue_.erase(batch_queue_.begin() + static_cast<std::ptrdiff_t>(queue_next_), batch_queue_.end());
  // Cleared from inside an update, the rest of its due entries must not run
  // either: they belong to what is being thrown away.
  cancel_where([](const DelayedEntry&) { return true; });
  delayed_.clear();
}

std::size_t MessageBus::drain(std::size_t limit) {
  std::size_t count = 0;
  // The batches under way are the bus's own, so that `retire` and `clear` can
  // reach what is left of them.
  struct Reset {
    MessageBus& bus;
    ~Reset() {
      bus.batch_blocks_.clear();
      bus.batch_queue_.clear();
      bus.block_next_ = 0;
      bus.queue_next_ = 0;
    }
  } reset{*this};
  while ((!queue_.empty() || !blocks_.empty()) && count < limit) {
    // The limit is tested before each block batch; the queue batch that
    // follows is taken without a test, so one round can pass the limit by a
    // block batch and a queue batch.
    while (!blocks_.empty() && count < limit) {
      batch_blocks_.clear();
      block_next_ = 0;
      batch_blocks_.swap(blocks_);
      while (block_next_ < batch_blocks_.size()) {
        // Moved out, so that changes to the rest of the batch leave it alone.
        const std::function<void()> fn = std::move(batch_blocks_[block_next_++].fn);
        ++count;
        fn();
      }
    }
    if (!queue_.empty()) {
      batch_queue_.clear();
      queue_next_ = 0;
      batch_queue_.swap(queue_);
      while (queue_next_ < batch_queue_.size()) {
        const Queued message = std::move(batch_queue_[queue_next_++]);
        ++count;
        post(message.name, message.params);
      }
    }
  }
  return count;
}

std::size_t MessageBus::update(double now) {
  now_ = now;
  if (!delayed_.empty()) {
    for (const auto& entry : delayed_) {
      if (!entry->cancelled && entry->due <= now_) due_.push_back(entry);
    }
    if (due_.empty()) {
      std::erase_if(delayed_, [](const DelayedHandle& e) { return e->cancelled; });
    } else {
      std::sort(due_.begin(), due_.end(), [](const DelayedHandle& a, const DelayedHandle& b) {
        return a->due != b->due ? a->due < b->due : a->seq < b->seq;
      });
      // Entries scheduled by the due ones land in the remaining list and wait
      // for the next update, even with no delay.
      std::erase_if(delayed_, [&](const DelayedHandle& e) { return e->cancelled || e->due <= now_; });
      struct Reset {
        MessageBus& bus;
        ~Reset() {
          bus.due_.clear();
          bus.due_next_ = 0;
        }
      } reset{*this};
      while (due_next_ < due_.size()) {
        const DelayedHandle entry = due_[due_next_++];
        if (entry->cancelled) continue;  // cancelled by an earlier entry of this update
        if (entry->fn) {
          entry->fn();
        } else if (entry->name) {
          post(*entry->name, entry->params);
        }
      }
    }
  }
  return drain();
}

std::size_t MessageBus::scheduled() const {
  const auto live = [](const DelayedHandle& e) { return !e->cancelled; };
  return static_cast<std::size_t>(std::count_if(delayed_.begin(), delayed_.end(), live) +
                                  std::count_if(due_.begin() + static_cast<std::ptrdiff_t>(due_next_), due_.end(), live));
}

}  // namespace vh2
