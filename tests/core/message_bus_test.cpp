/*
 * Pins down how the message bus orders, bounds and cancels its work. A post reaches its handlers
 * at once, while queued messages and blocks wait for a drain, and delayed entries wait for an
 * update that runs those due and then drains. Most tests write what they hear into a log and
 * compare the whole sequence, so a missing, extra or misplaced call shows up alike. Handlers,
 * blocks and delayed calls can carry an owner address, and scopes group subscriptions under a key,
 * which is how whole groups are removed together. Time is whatever number a test passes to update.
 */
#include "core/message_bus.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bus_client.h"

namespace vh2 {
namespace {

using Log = std::vector<std::string>;

// A bus and a log that handlers write into.
class BusTest : public ::testing::Test {
 protected:
  // A handler that logs its tag and the message name.
  HandlerFn logger(std::string tag) {
    // The tag is captured by value because the parameter is gone by the time the bus calls the
    // handler.
    return [this, tag](std::string_view name, const Params&) { log.push_back(tag + ":" + std::string(name)); };
  }
  std::function<void()> call_logger(std::string tag) {
    return [this, tag] { log.push_back(tag); };
  }

  MessageBus bus;
  Log log;
};

// --- delivery order and snapshots ---------------------------------------------

TEST_F(BusTest, NamedHandlersInOrderThenCatchAllWithOneSharedMap) {
  // Addresses are kept, not copies, to prove that each handler receives the very map the poster
  // passed in.
  std::vector<const Params*> seen;
  const auto record = [&](std::string tag) {
    return [&, tag](std::string_view, const Params& p) {
      log.push_back(tag);
      seen.push_back(&p);
    };
  };
  bus.subscribe_any(record("any1"));
  bus.subscribe("A", record("a1"));
  bus.subscribe("B", record("b1"));
  bus.subscribe("A", record("a2"));
  bus.subscribe_any(record("any2"));
  const Params params{{"name", "door"}};
  bus.post("A", params);
  // Named handlers come first although any1 was subscribed before them all; within each group,
  // subscription order holds. b1 listens to another name and stays silent.
  EXPECT_EQ(log, (Log{"a1", "a2", "any1", "any2"}));
  for (const Params* p : seen) EXPECT_EQ(p, &params);
  log.clear();
  bus.post("C");
  EXPECT_EQ(log, (Log{"any1", "any2"}));
}

TEST_F(BusTest, ChangesDuringADeliveryApplyFromTheNextMessage) {
  // Filled only after the first handler is subscribed, which is why that handler captures it by
  // reference and reads it at delivery time.
  Handler removed;
  // When the post starts, the snapshot for "A" holds this handler and "removed". Taking "removed"
  // out therefore comes too late for this message, and "added" comes too late to join it. The
  // catch-all list is read only after the named handlers have run.
  bus.subscribe("A", [&](std::string_view, const Params&) {
    log.push_back("first");
    bus.subscribe("A", logger("added"));
    bus.unsubscribe("A", removed);
    // A catch-all handler added by a named handler hears this very message.
    bus.subscribe_any(logger("any-added"));
  });
  removed = bus.subscribe("A", logger("removed"));
  bus.post("A");
  EXPECT_EQ(log, (Log{"first", "removed:A", "any-added:A"}));
}

TEST_F(BusTest, CatchAllAddedByACatchAllHandlerWaitsForTheNextMessage) {
  // Without this flag, each later message would add one more "late" handler.
  bool added = false;
  bus.subscribe_any([&](std::string_view name, const Params&) {
    log.push_back("any:" + std::string(name));
    if (!added) {
      added = true;
      bus.subscribe_any(logger("late"));
    }
  });
  bus.post("A");
  bus.post("B");
  // The catch-all snapshot is already taken when "late" joins during A, so it first hears B.
  EXPECT_EQ(log, (Log{"any:A", "any:B", "late:B"}));
}

TEST_F(BusTest, NestedPostsAreDeliveredCompletelyFirst) {
  bus.subscribe("outer", [&](std::string_view, const Params&) {
    log.push_back("outer1-start");
    // A post returns only after all handlers of its message have run, so both inner handlers log
    // before "outer1-end", and outer2 waits for the whole nested delivery.
    bus.post("inner", {{"depth", std::int64_t{2}}});
    log.push_back("outer1-end");
  });
  bus.subscribe("outer", logger("outer2"));
  bus.subscribe("inner", [&](std::string_view, const Params& p) {
    log.push_back("inner1 depth=" + std::to_string(std::get<std::int64_t>(p.get("depth"))));
  });
  bus.subscribe("inner", logger("inner2"));
  bus.post("outer");
  EXPECT_EQ(log, (Log{"outer1-start", "inner1 depth=2", "inner2:inner", "outer1-end", "outer2:outer"}));
}

TEST_F(BusTest, AFailingHandlerEndsTheDeliveryAndReachesThePoster) {
  bus.subscribe("A", logger("before"));
  bus.subscribe("A", [](std::string_view, const Params&) { throw std::runtime_error("broken"); });
  bus.subscribe("A", logger("after"));
  // The exception passes through post to its caller and the handlers behind the failing one are
  // not reached, hence no "after" in the log.
  EXPECT_THROW(bus.post("A"), std::runtime_error);
  EXPECT_EQ(log, (Log{"before:A"}));
  // The lists are intact afterwards.
  log.clear();
  // Adds and removes a handler at once to show that the list can still be changed after an
  // interrupted delivery; the next post then behaves exactly like the first.
  bus.unsubscribe("A", bus.subscribe("A", logger("x")));
  EXPECT_THROW(bus.post("A"), std::runtime_error);
  EXPECT_EQ(log, (Log{"before:A"}));
}

TEST_F(BusTest, RepeatedSubscriptionAndItsRemovals) {
  struct Case {
    const char* what;
    // Each removal is wrapped to return a count so that all share one signature; the braces turn
    // the result of unsubscribe into a number.
    std::function<std::size_t(MessageBus&, const Handler&)> remove;
    std::size_t removed;
    int calls_after;
  };
  const int owner = 0;
  // The handler stands twice under "A" and once under "B", three entries in all. One unsubscribe
  // takes a single entry and leaves one call; unsubscribe_all and forget take all three; a null
  // owner matches nothing; removing the "B" entry leaves both calls for "A".
  const Case cases[] = {
      {"unsubscribe", [](MessageBus& b, const Handler& h) { return std::size_t{b.unsubscribe("A", h)}; }, 1, 1},
      {"unsubscribe_all", [](MessageBus& b, const Handler& h) { return b.unsubscribe_all(h); }, 3, 0},
      {"forget", [&](MessageBus& b, const Handler&) { return b.forget(&owner); }, 3, 0},
      {"forget(null)", [](MessageBus& b, const Handler&) { return b.forget(nullptr); }, 0, 2},
      {"unsubscribe other name", [](MessageBus& b, const Handler& h) { return std::size_t{b.unsubscribe("B", h)}; },
       1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MessageBus b;
    int calls = 0;
    // The owner is given only here, yet forget later counts the two further subscriptions as well,
    // because the owner goes with the handler and not with each entry.
    const Handler h = b.subscribe("A", [&](std::string_view, const Params&) { ++calls; }, &owner);
    b.subscribe("A", h);
    b.subscribe("B", h);
    b.post("A");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(c.remove(b, h), c.removed);
    calls = 0;
    b.post("A");
    EXPECT_EQ(calls, c.calls_after);
  }
}

// --- scopes ------------------------------------------------------------------------

TEST_F(BusTest, DropScopeRemovesWhatTheInnermostScopeRecorded) {
  // Only the addresses of these variables matter, as scope keys; their values are not read.
  int level1 = 1, level2 = 2;
  bus.subscribe("A", logger("outside"));
  {
    auto outer = bus.scope(&level1);
    bus.subscribe("A", logger("outer"));
    {
      auto inner = bus.scope(&level2);
      EXPECT_EQ(bus.current_scope(), &level2);
      bus.subscribe("A", logger("inner"));
      bus.subscribe_any(logger("inner-any"));
    }
    // Closing the inner scope makes the outer one current again, so "outer-again" is recorded
    // under level1.
    EXPECT_EQ(bus.current_scope(), &level1);
    bus.subscribe("A", logger("outer-again"));
  }
  EXPECT_FALSE(bus.current_scope().has_value());
  bus.subscribe("A", logger("outside-again"));

  // Closing a scope only stops the recording; the subscriptions live on until they are dropped by
  // key. Two go here, the named handler and the catch-all one, while those recorded by the
  // enclosing scope stay.
  EXPECT_EQ(bus.drop_scope(&level2), 2u);
  bus.post("A");
  EXPECT_EQ(log, (Log{"outside:A", "outer:A", "outer-again:A", "outside-again:A"}));
  EXPECT_EQ(bus.drop_scope(&level2), 0u);  // the record is gone

  log.clear();
  EXPECT_EQ(bus.drop_scope(&level1), 2u);
  bus.post("A");
  EXPECT_EQ(log, (Log{"outside:A", "outside-again:A"}));
}

TEST_F(BusTest, DropScopeSkipsWhatIsAlreadyGoneAndRemovesOneOccurrenceEach) {
  int level = 0, owner = 0;
  Handler twice;
  {
    auto s = bus.scope(&level);
    bus.subscribe("A", logger("forgotten"), &owner);
    twice = bus.subscribe("B", logger("twice"));
  }
  // "B" now holds the same handler twice, but the scope has recorded only the first of them.
  bus.subscribe("B", twice);  // outside the scope
  EXPECT_EQ(bus.forget(&owner), 1u);
  // Two subscriptions were recorded, but forget has already removed one, so just one is counted.
  // It takes a single occurrence of the repeated handler, and the one added outside the scope
  // still hears "B".
  EXPECT_EQ(bus.drop_scope(&level), 1u);
  bus.post("A");
  bus.post("B");
  EXPECT_EQ(log, (Log{"twice:B"}));
}

TEST_F(BusTest, AScopeIsRestoredWhenItsBlockFails) {
  int level = 0;
  try {
    // The guard ends during stack unwinding, which closes the scope before the catch block runs.
    // Its record survives, so subscriptions made before the failure can still be dropped by key.
    auto s = bus.scope(&level);
    bus.subscribe("A", logger("in"));
    throw std::runtime_error("load failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(bus.current_scope().has_value());
  bus.subscribe("A", logger("out"));
  EXPECT_EQ(bus.drop_scope(&level), 1u);
  bus.post("A");
  EXPECT_EQ(log, (Log{"out:A"}));
}

// --- queue, blocks and the drain -------------------------------------------------

TEST_F(BusTest, DrainRunsBlocksBeforeQueuedMessagesInBatches) {
  // Blocks go in batches until none is left, then one batch of messages runs, then blocks again.
  // So the block dispatched by A waits for B, which shares A's batch, but runs ahead of C, which A
  // queued before it.
  bus.subscribe("A", [&](std::string_view, const Params&) {
    log.push_back("A");
    bus.enqueue("C");                                    // same drain, after this batch
    bus.dispatch_async(call_logger("block-from-A"));     // before the next batch of messages
  });
  bus.subscribe("B", logger("B"));
  bus.subscribe("C", logger("C"));
  bus.enqueue("A");
  bus.enqueue("B");
  bus.dispatch_async([&] {
    log.push_back("block1");
    bus.dispatch_async(call_logger("block-from-block"));
  });
  bus.dispatch_async(call_logger("block2"));
  EXPECT_EQ(bus.pending(), 4u);
  // Four blocks and three messages, counting the work added while the drain was running.
  EXPECT_EQ(bus.drain(), 7u);
  EXPECT_EQ(log, (Log{"block1", "block2", "block-from-block", "A", "B:B", "block-from-A", "C:C"}));
  EXPECT_EQ(bus.pending(), 0u);
  EXPECT_EQ(bus.drain(), 0u);
}

TEST_F(BusTest, EnqueueKeepsACopyOfTheParameters) {
  std::string seen;
  bus.subscribe("A", [&](std::string_view, const Params& p) { seen = *p.find_text("name"); });
  Params params{{"name", "first"}};
  bus.enqueue("A", params);
  // Changes the caller's map after queuing; the delivery must still show the value from the moment
  // of the enqueue.
  params.set("name", "second");
  bus.drain();
  EXPECT_EQ(seen, "first");
}

TEST_F(BusTest, DrainLimitStopsACycleAndResumesNextTime) {
  struct Case {
    std::size_t cycle_width;  // messages in one batch, each re-enqueuing itself
    std::size_t limit;
    std::size_t first_drain;
    std::size_t block_width = 0;  // blocks in one batch, each dispatching itself again
  };
  // The limit is tested between batches, so a drain can overshoot it but does not cut a batch
  // short. With width 3 and limit 5, the count goes 3, 6 and stops at 6; with limit 6 it stops
  // there too, since reaching the limit is enough. A limit of 0 stops before the first batch.
  const Case cases[] = {
      {1, MessageBus::DRAIN_LIMIT, 10000},
      {7, MessageBus::DRAIN_LIMIT, 10003},  // 1429 batches of 7: the batch under way finishes
      {3, 5, 6},
      {3, 6, 6},
      {1, 0, 0},
      // Block batches of 2 until the limit is reached (6), then the queue batch
      // that follows is taken without a test (+3).
      {3, 5, 9, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cycle_width << " / " << c.limit << " / " << c.block_width);
    MessageBus b;
    std::size_t heard = 0;
    b.subscribe("loop", [&](std::string_view name, const Params&) {
      ++heard;
      b.enqueue(name);
    });
    // A std::function is needed because a lambda cannot name itself; it captures the variable by
    // reference and dispatches it again on each run.
    std::function<void()> block = [&] {
      ++heard;
      b.dispatch_async(block);
    };
    for (std::size_t i = 0; i < c.cycle_width; ++i) b.enqueue("loop");
    for (std::size_t i = 0; i < c.block_width; ++i) b.dispatch_async(block);
    EXPECT_EQ(b.drain(c.limit), c.first_drain);
    EXPECT_EQ(heard, c.first_drain);
    // Each delivery puts one replacement back, so the pending count equals the starting widths
    // however far the drain got.
    EXPECT_EQ(b.pending(), c.cycle_width + c.block_width);
    if (c.limit > 0) {
      // The count starts anew with each drain, so a second call goes just as far as the first.
      EXPECT_EQ(b.drain(c.limit), c.first_drain);
      EXPECT_EQ(heard, 2 * c.first_drain);
    }
    // The entries still waiting refer to locals of this loop pass, so they are dropped before
    // those end.
    b.clear();
  }
}

TEST_F(BusTest, ClearDropsTheRestOfTheBatchUnderWay) {
  // One rule for drains and updates: whatever was pending when clear was
  // called never runs, even when it belongs to the batch under way.
  struct Case {
    const char* where;
    std::function<void(MessageBus&, Log&)> set_up;
    Log expected;
  };
  // In each case the first entry to run clears the bus while others are pending: a block ahead of
  // a block and a message, a message ahead of one in its own batch, and a delayed call ahead of an
  // equally due message, a queued message and a block.
  const Case cases[] = {
      {"a block",
       [](MessageBus& b, Log& log) {
         b.dispatch_async([&b, &log] {
           log.push_back("clearing block");
           b.clear();
         });
         b.dispatch_async([&log] { log.push_back("later block"); });
         b.enqueue("M");
       },
       {"clearing block"}},
      {"a queued message",
       [](MessageBus& b, Log& log) {
         b.subscribe("C", [&b, &log](std::string_view, const Params&) {
           log.push_back("clearing message");
           b.clear();
         });
         b.enqueue("C");
         b.enqueue("M");
       },
       {"clearing message"}},
      {"a delayed call",
       [](MessageBus& b, Log& log) {
         b.call_after(0.0, [&b, &log] {
           log.push_back("clearing call");
           b.clear();
         });
         b.post_after(0.0, "M");
         b.enqueue("M");
         b.dispatch_async([&log] { log.push_back("block"); });
       },
       {"clearing call"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    MessageBus b;
    Log heard;
    b.subscribe("M", [&](std::string_view, const Params&) { heard.push_back("M"); });
    c.set_up(b, heard);
    // One update covers all three cases, because it runs the due delayed entries first and then
    // drains blocks and messages.
    b.update(0.0);
    EXPECT_EQ(heard, c.expected);
    EXPECT_EQ(b.pending(), 0u);
    EXPECT_EQ(b.scheduled(), 0u);
    // What is queued after the clear is delivered as usual.
    b.enqueue("M");
    // The count of 1 also shows that clear left nothing behind to run along with the new message.
    EXPECT_EQ(b.drain(), 1u);
  }
}

TEST_F(BusTest, DrainLimitAlsoBoundsBlocksThatKeepDispatching) {
  std::function<void()> again = [&] {
    log.push_back("b");
    bus.dispatch_async(again);
  };
  bus.dispatch_async(again);
  // Each batch holds a single block, so the drain stops exactly at 50 with the next one already
  // waiting.
  EXPECT_EQ(bus.drain(50), 50u);
  EXPECT_EQ(bus.pending(), 1u);
  // The waiting block refers to the local function above, so it must not stay in the bus after
  // this test body ends.
  bus.clear();
}

// --- delayed entries ------------------------------------------------------------

TEST_F(BusTest, DelayedEntriesRunInDueThenScheduleOrder) {
  bus.subscribe("M", [&](std::string_view, const Params& p) { log.push_back("M" + *p.find_text("n")); });
  bus.post_after(0.5, "M", {{"n", "1"}});
  bus.call_after(0.3, call_logger("call-0.3"));
  bus.call_after(0.5, call_logger("call-0.5"));
  bus.post_after(0.5, "M", {{"n", "2"}});
  bus.post_after(-4.0, "M", {{"n", "neg"}});  // counts as 0
  bus.call_after(0.0, call_logger("call-0"));
  EXPECT_EQ(bus.scheduled(), 6u);

  // The negative delay falls due at once and runs before "call-0" because it was scheduled
  // earlier. The result is 0 because due entries are not counted as drain deliveries.
  EXPECT_EQ(bus.update(0.0), 0u);
  EXPECT_EQ(log, (Log{"Mneg", "call-0"}));
  log.clear();
  bus.update(0.49);
  EXPECT_EQ(log, (Log{"call-0.3"}));
  log.clear();
  bus.update(0.5);
  // Messages and calls share one order: the three entries due at 0.5 run as they were scheduled,
  // whatever their kind.
  EXPECT_EQ(log, (Log{"M1", "call-0.5", "M2"}));
  EXPECT_EQ(bus.scheduled(), 0u);
}

TEST_F(BusTest, DelaysCountFromNowAndFallDueOnTheFirstStepThatReachesThem) {
  // Moves the bus clock to 2.0, so the delays below count from there and not from zero.
  bus.update(2.0);
  bus.post_after(-1.0, "neg");
  bus.post_after(0.05, "soon");
  bus.subscribe_any(logger("t"));
  double t = 2.0;
  std::vector<int> steps;
  for (int step = 1; step <= 10 && log.size() < 2; ++step) {
    t += 0.01;
    const auto before = log.size();
    bus.update(t);
    if (log.size() != before) steps.push_back(step);
  }
  EXPECT_EQ(log, (Log{"t:neg", "t:soon"}));
  // 2.0 plus five 0.01 steps reaches the due time 2.05 within double rounding;
  // whichever step it is, it is the first whose sum is not below it.
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0], 1);
  double sum = 2.0;
  int expected = 0;
  // Repeats the same additions as the loop above, so rounding affects both alike and no step
  // number has to be written down.
  while (sum < 2.0 + 0.05) {
    sum += 0.01;
    ++expected;
  }
  EXPECT_EQ(steps[1], expected);
}

TEST_F(BusTest, CancellingFromAnEarlierEntryOfTheSameUpdate) {
  struct Case {
    const char* what;
    std::function<std::size_t(MessageBus&)> cancel;
  };
  const int owner = 0;
  // All three entries must report 1 cancelled; clear gives no such count here, so its wrapper
  // supplies the 1 itself.
  const Case cases[] = {
      {"token", [](MessageBus& b) { return b.cancel(Token{nullptr, "later"}); }},
      {"name", [](MessageBus& b) { return b.cancel_name("later"); }},
      {"clear", [](MessageBus& b) { b.clear(); return std::size_t{1}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MessageBus b;
    Log heard;
    b.subscribe_any([&](std::string_view name, const Params&) { heard.push_back(std::string(name)); });
    // Scheduled first with the same due time, so it runs just before "later". That entry is
    // already due in this update, yet the cancellation must still stop it.
    b.call_after(1.0, [&] { EXPECT_EQ(c.cancel(b), 1u); }, {}, &owner);
    b.post_after(1.0, "later", {}, Token{nullptr, "later"});
    EXPECT_EQ(b.scheduled(), 2u);
    b.update(1.0);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(b.scheduled(), 0u);
  }
}

TEST_F(BusTest, ScheduledDuringAnUpdateRunsAtTheNextUpdate) {
  bus.subscribe("M", [&](std::string_view, const Params&) {
    log.push_back("handler");
    bus.call_after(0.0, call_logger("from-handler"));
  });
  bus.call_after(0.0, [&] {
    log.push_back("call");
    bus.call_after(0.0, call_logger("from-call"));
    bus.post_after(-1.0, "M");
  });
  bus.enqueue("M");
  bus.update(1.0);
  // The first update runs the due call and then drains the queued "M". Both schedule more work
  // with no delay, but it waits, although it is due at this very time; otherwise an entry that
  // reschedules itself would keep one update going forever.
  EXPECT_EQ(log, (Log{"call", "handler"}));
  EXPECT_EQ(bus.scheduled(), 3u);
  log.clear();
  bus.update(1.0);
  // In schedule order; the handler's new call waits again.
  EXPECT_EQ(log, (Log{"from-call", "handler", "from-handler"}));
  EXPECT_EQ(bus.scheduled(), 1u);
}

TEST_F(BusTest, UpdateReturnsTheDeliveriesOfItsDrain) {
  // The delayed "M" is delivered directly when due; its handler queues "N" in time for the drain
  // of the same update.
  bus.subscribe("M", [&](std::string_view, const Params&) { bus.enqueue("N"); });
  bus.post_after(0.1, "M");
  bus.call_after(0.1, [&] { bus.dispatch_async([] {}); });
  EXPECT_EQ(bus.update(0.1), 2u);  // the block and N; the due entries themselves are not drain deliveries
}

TEST_F(BusTest, CancelOperationsMatchTheirOwnKindOnly) {
  // Both hold the same value, so only their addresses can tell the owners apart.
  const int owner = 0, other = 0;
  const Token token{&owner, "state"};
  bus.post_after(1.0, "M", {}, token);
  bus.call_after(1.0, [] {}, token, &owner);
  bus.call_after(1.0, [] {}, {}, &owner);
  bus.call_after(1.0, [] {}, {}, &other);
  bus.post_after(1.0, "N");
  bus.call_after(1.0, [] {});  // no token, no owner
  // An empty token and a null owner match nothing, although entries without token or owner are
  // waiting.
  EXPECT_EQ(bus.cancel(Token{}), 0u);
  EXPECT_EQ(bus.cancel_owner(nullptr), 0u);
  // Removes the two calls made for this owner, with and without a token. An owner inside a token
  // does not make the entry owned, which is why the message remains.
  EXPECT_EQ(bus.cancel_owner(&owner), 2u);   // the delayed message with the owner's token stays
  EXPECT_EQ(bus.cancel(Token{&owner, "state"}), 1u);  // equal by value: only the message is left to cancel
  EXPECT_EQ(bus.cancel(token), 0u);
  // "M" was just cancelled by its token, so its name finds nothing more.
  EXPECT_EQ(bus.cancel_name("M"), 0u);
  EXPECT_EQ(bus.cancel_name("N"), 1u);
  // What remains is the call of the other owner and the call with no owner at all.
  EXPECT_EQ(bus.scheduled(), 2u);
}

TEST_F(BusTest, PostAfterKeepsACopyAndReturnsItsEntry) {
  Params params{{"v", std::int64_t{1}}};
  bus.update(3.0);
  const DelayedHandle entry = bus.post_after(0.25, "M", params, Token{nullptr, "t"});
  params.set("v", std::int64_t{2});
  // The clock stood at 3.0, so a delay of 0.25 falls due at 3.25; these values are exact in
  // binary, which permits a plain equality check.
  EXPECT_EQ(entry->due, 3.25);
  EXPECT_EQ(entry->name, "M");
  EXPECT_EQ(entry->params.get("v"), Param(std::int64_t{1}));
  const DelayedHandle call = bus.call_after(1.0, [] {});
  // Messages and calls draw from one sequence counter, which settles the order of entries due at
  // the same time.
  EXPECT_EQ(call->seq, entry->seq + 1);
  EXPECT_FALSE(call->name.has_value());
  // The handle shares the entry with the bus: setting the flag here is enough to take it out of
  // the scheduled count.
  call->cancelled = true;
  EXPECT_EQ(bus.scheduled(), 1u);
}

TEST_F(BusTest, ClearKeepsSubscriptions) {
  bus.subscribe("M", logger("m"));
  bus.enqueue("M");
  bus.dispatch_async(call_logger("block"));
  bus.post_after(0.0, "M");
  bus.call_after(0.0, call_logger("call"));
  bus.clear();
  EXPECT_EQ(bus.pending(), 0u);
  EXPECT_EQ(bus.scheduled(), 0u);
  // The clock is well past both due times, so anything that had survived the clear would have run
  // by now.
  EXPECT_EQ(bus.update(5.0), 0u);
  EXPECT_TRUE(log.empty());
  bus.post("M");
  EXPECT_EQ(log, (Log{"m:M"}));
}

// --- owners through a client -------------------------------------------------------

struct Listener {
  // The client is built with this listener as owner, so what it registers carries the listener's
  // address. The handler captures the same address, which means a listener must stay where it was
  // created; tests keep it as a local or behind a unique_ptr.
  Listener(MessageBus& bus, Log& log, std::string tag) : bus_(bus, this), log_(log), tag_(std::move(tag)) {
    bus_.subscribe("M", [this](std::string_view, const Params&) { log_.push_back(tag_); });
  }
  BusClient bus_;
  Log& log_;
  std::string tag_;
};

TEST_F(BusTest, AClientRecordsItsOwnerForForgetAndCancel) {
  Listener listener(bus, log, "listener");
  listener.bus_.call_after(1.0, call_logger("call"));
  listener.bus_.post_after(1.0, "M");
  // The delayed call belongs to the listener, but the delayed message does not. That message is
  // still posted by the update below, where the forgotten handler no longer hears it.
  EXPECT_EQ(bus.cancel_owner(&listener), 1u);
  EXPECT_EQ(bus.forget(&listener), 1u);
  bus.update(1.0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(listener.bus_.token("x"), (Token{&listener, "x"}));
}

TEST_F(BusTest, ADestroyedClientIsNeverCalledAgain) {
  auto doomed = std::make_unique<Listener>(bus, log, "doomed");
  // The order of the three subscriptions matters: doomed hears the message, this handler destroys
  // it, and survivor shows that the delivery carries on. When the handler runs again later,
  // resetting the empty pointer does nothing.
  bus.subscribe("M", [&](std::string_view, const Params&) { doomed.reset(); }, nullptr);
  Listener survivor(bus, log, "survivor");
  doomed->bus_.call_after(0.0, call_logger("doomed-call"));
  doomed->bus_.dispatch_async(call_logger("doomed-block"));
  doomed->bus_.post_after(0.0, "M");  // a message outlives its sender
  bus.post("M");  // doomed hears it first, then is destroyed by the next handler
  EXPECT_EQ(log, (Log{"doomed", "survivor"}));
  log.clear();
  // Destroying the owner has taken its block out of the queue and its call out of the schedule;
  // the one entry left is the message.
  EXPECT_EQ(bus.pending(), 0u);
  EXPECT_EQ(bus.scheduled(), 1u);
  bus.update(0.0);
  EXPECT_EQ(log, (Log{"survivor"}));
}

TEST_F(BusTest, ARetiredHandlerIsSkippedByTheDeliveryUnderWay) {
  std::unique_ptr<Listener> late;
  // Subscribed before "late" exists, so it runs first and destroys a listener that the current
  // snapshot still holds. An empty log shows that its handler was skipped.
  bus.subscribe("M", [&](std::string_view, const Params&) { late.reset(); });
  late = std::make_unique<Listener>(bus, log, "late");
  bus.post("M");
  EXPECT_TRUE(log.empty());
}

TEST_F(BusTest, AHandlerTakenOutBeforeItsOwnerEndsIsSkippedByTheDeliveryUnderWay) {
  // The handler is no longer in any list when its owner ends, but the delivery
  // under way still holds it in its snapshot.
  struct Case {
    const char* removal;
    std::function<void(MessageBus&, Listener&, ScopeKey)> take_out;
  };
  const Case cases[] = {
      {"forget", [](MessageBus& b, Listener& l, ScopeKey) { EXPECT_EQ(b.forget(&l), 1u); }},
      {"drop_scope", [](MessageBus& b, Listener&, ScopeKey level) { EXPECT_EQ(b.drop_scope(level), 1u); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removal);
    MessageBus b;
    Log heard;
    const int level = 0;
    std::unique_ptr<Listener> doomed;
    // Takes the handler out of the lists first and ends its owner second. In that order the
    // owner's end cannot find the handler in a list, so the delivery must learn by other means
    // that it is retired.
    b.subscribe("M", [&](std::string_view, const Params&) {
      c.take_out(b, *doomed, &level);
      doomed.reset();
    });
    {
      // Only doomed is created inside the scope, so drop_scope finds exactly one subscription and
      // leaves both this bus's first handler and survivor alone.
      auto scope = b.scope(&level);
      doomed = std::make_unique<Listener>(b, heard, "doomed");
    }
    Listener survivor(b, heard, "survivor");
    b.post("M");
    EXPECT_EQ(heard, (Log{"survivor"}));
  }
}

TEST_F(BusTest, ABlockOfAnOwnerThatAnEarlierBlockOfTheBatchEndsNeverRuns) {
  auto doomed = std::make_unique<Listener>(bus, log, "doomed");
  bus.dispatch_async([&] { doomed.reset(); });
  // Holds a raw pointer to its owner, which the block before it destroys; running it would read a
  // dead object. Both blocks are in the same batch, so the check has to come just before each
  // block runs.
  doomed->bus_.dispatch_async([&, who = doomed.get()] { log.push_back(who->tag_); });
  bus.dispatch_async(call_logger("survivor-block"));
  // Only blocks that really ran are counted, so the skipped one is missing from the total.
  EXPECT_EQ(bus.drain(), 2u);
  EXPECT_EQ(log, (Log{"survivor-block"}));
}

}  // namespace
}  // namespace vh2
