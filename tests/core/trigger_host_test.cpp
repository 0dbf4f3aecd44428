/*
 * Checks how a trigger host turns parsed statements into messages on a real bus. Statements are
 * added to the host, trigger() fires those of one type and returns how many fired, and their
 * messages wait on the bus until drain() hands them to the subscribers. A delayed statement waits
 * in the host instead, until enough update_delays() calls have counted it down. The count and
 * delay tables build a fresh host for each row, because spent counts and held statements would
 * otherwise carry over into the next one.
 */
#include "core/trigger_host.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/message_names.h"
#include "core/trigger_keys.h"

namespace vh2 {
namespace {

struct Sent {
  std::string name;
  Params params;
};

// A host on a real bus, with a catch-all handler recording what the bus delivers.
class HostTest : public ::testing::Test {
 protected:
  HostTest() : rng(12345), host(bus, "door", Point{12.0, 0.1}, rng) {
    // The name arrives as a view, so it is copied into a string that can be kept after the handler
    // returns.
    bus.subscribe_any([this](std::string_view name, const Params& p) { sent.push_back({std::string(name), p}); });
  }

  // A text that does not parse fails the test with that text, then yields an empty Trigger, so the
  // caller never dereferences an empty optional.
  static Trigger statement(const char* type, const char* text) {
    auto t = parse_trigger_statement(type, text);
    EXPECT_TRUE(t.has_value()) << text;
    return t.value_or(Trigger{});
  }

  // Delivers what the host queued and returns the names, in order.
  std::vector<std::string> delivered() {
    // Emptied first, so the result holds only what this drain delivers and nothing from an earlier
    // one.
    sent.clear();
    bus.drain();
    std::vector<std::string> names;
    for (const auto& s : sent) names.push_back(s.name);
    return names;
  }

  // The host is constructed from bus and rng, so both must stay declared above it: members are
  // built in declaration order and destroyed in reverse.
  MessageBus bus;
  Rng rng;
  TriggerHost host;
  std::vector<Sent> sent;
};

TEST_F(HostTest, AFiredStatementIsQueuedWithSenderAndPosition) {
  // The statement brings its own senderName and position to show that the host's values replace
  // them, while its name parameter goes through untouched.
  host.add_trigger(statement("OnActivate", "ActivateAgentWithName:name=keep_going;senderName=x;position=y"));
  EXPECT_EQ(host.trigger("OnActivate"), 1u);
  EXPECT_EQ(bus.pending(), 1u);
  EXPECT_TRUE(sent.empty());  // never inside the event that fired it
  bus.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, VGE_MESSAGE_ActivateAgentWithName);
  // The fixture's y of 0.1 has no exact binary form, so 17 digits show it as 0.10000000000000001,
  // while 12 stays short.
  const Params expected{{"name", "keep_going"}, {"senderName", "door"}, {"position", "{12, 0.10000000000000001}"}};
  EXPECT_EQ(sent[0].params, expected);
}

TEST_F(HostTest, PositionIsWrittenWithUpTo17SignificantDigits) {
  const struct {
    Point position;
    const char* text;
  } cases[] = {
      {{12.0, 12.5}, "{12, 12.5}"},
      {{0.1, -3.0}, "{0.10000000000000001, -3}"},
      {{1e20, 0.0}, "{1e+20, 0}"},
      {{-70.25, 1.0 / 3.0}, "{-70.25, 0.33333333333333331}"},
  };
  // One statement without count or delay serves all rows, since it can fire again after each
  // change of position.
  host.add_trigger(statement("OnStep", "Moved"));
  for (const auto& c : cases) {
    host.set_position(c.position);
    host.trigger("OnStep");
    bus.drain();
    ASSERT_FALSE(sent.empty());
    // Nothing clears the record between rows, so the newest message is the last one.
    EXPECT_EQ(sent.back().params.get("position"), Param(std::string(c.text)));
  }
}

// An action name is not in the message family, so it gets the prefix in front of its whole text.
// An empty statement is still a statement and sends the bare prefix.
TEST_F(HostTest, MessageNamesArePrefixedUnlessAlreadyMessages) {
  host.add_trigger(statement("OnLoad", "DisableWalk"));
  host.add_trigger(statement("OnLoad", "VGE_MESSAGE_DisableWalk"));
  host.add_trigger(statement("OnLoad", "VGE_ACTION_Shake"));
  host.add_trigger(statement("OnLoad", ""));
  host.trigger("OnLoad");
  const std::string prefix(MESSAGE_PREFIX);
  EXPECT_EQ(delivered(), (std::vector<std::string>{std::string(VGE_MESSAGE_DisableWalk),
                                                   std::string(VGE_MESSAGE_DisableWalk),
                                                   prefix + std::string(VGE_ACTION_Shake), prefix}));
}

TEST_F(HostTest, FiringIgnoresCaseAndKeepsFileOrder) {
  // The ordered JSON type keeps OnActivate_2 ahead of OnActivate, so Second must be sent before
  // First although its key has the higher suffix.
  const auto parsed = parse_triggers("Monster", nlohmann::ordered_json::parse(R"({
      "OnActivate_2": "Second", "OnActivate": "First", "OnActivateLater": "NotATrigger", "OnClap": "Clap"})"));
  host.add_triggers(parsed.triggers);
  EXPECT_TRUE(host.has_trigger("ONACTIVATE"));
  EXPECT_TRUE(host.has_trigger("onclap"));
  // Case is ignored, but the whole type must match: a shortened name finds nothing, and neither
  // does a key with its suffix, because statements are found by type.
  EXPECT_FALSE(host.has_trigger("OnActivat"));
  EXPECT_FALSE(host.has_trigger("OnActivate_2"));
  EXPECT_EQ(host.trigger("onactivate"), 2u);
  EXPECT_EQ(delivered(), (std::vector<std::string>{message_name("Second"), message_name("First")}));
  EXPECT_EQ(host.trigger("OnActivat"), 0u);
  EXPECT_EQ(host.trigger("OnShake"), 0u);
  EXPECT_EQ(bus.pending(), 0u);
}

TEST(TriggerHostCounts, CountAndAfterCountGates) {
  struct Case {
    const char* options;
    const char* pattern;  // one character per firing: 1 fired, 0 held back
  };
  // Each firing uses up a count even while the after-count holds it back. With
  // count=5;afterCount=2 the first two firings are held but spend two counts, which leaves three
  // that fire: 0011100. Numbers are read from the leading part of the text, so " 2x" and "2.9" act
  // as 2 and "abc" as 0. A count of zero or less never fires, while an after-count of zero or less
  // holds nothing back.
  const Case cases[] = {
      {"", "1111"},
      {"count=3", "1110000"},
      {"count=1;afterCount=2", "000000"},  // the count is spent while the after-count holds
      {"afterCount=7", "0000000111"},
      {"count=2;afterCount=1", "0100"},
      {"count=5;afterCount=2", "0011100"},
      {"count=0", "000"},
      {"count=abc", "000"},
      {"count=-1", "000"},
      {"count= 2x", "1100"},
      {"count=2.9", "1100"},
      {"afterCount=0", "111"},
      {"afterCount=-3", "111"},
      {"afterCount=1.9", "0111"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    MessageBus bus;
    Rng rng(1);
    TriggerHost host(bus, "h", {}, rng);
    // The colon is added only when there are options, because a statement that ends in a bare
    // colon is dropped by the parser and there would be no trigger to dereference.
    const std::string text = std::string("Hit") + (*c.options ? ":" : "") + c.options;
    host.add_trigger(*parse_trigger_statement("OnShake", text));
    std::string pattern;
    // The length of the expected pattern decides how often the host is triggered.
    for (std::size_t i = 0; c.pattern[i]; ++i) pattern += host.trigger("OnShake") == 1 ? '1' : '0';
    EXPECT_EQ(pattern, c.pattern);
    // A firing that is held back must leave nothing on the bus.
    EXPECT_EQ(bus.pending(), static_cast<std::size_t>(std::count(pattern.begin(), pattern.end(), '1')));
  }
}

TEST(TriggerHostCounts, EachStatementKeepsItsOwnCounts) {
  MessageBus bus;
  Rng rng(1);
  TriggerHost host(bus, "h", {}, rng);
  host.add_trigger(*parse_trigger_statement("OnClap", "Once:count=1"));
  host.add_trigger(*parse_trigger_statement("OnClap", "Later:afterCount=1"));
  host.add_trigger(*parse_trigger_statement("OnStep", "Other:count=1"));
  // The first OnClap fires Once and holds Later; from the second on, Once is spent and Later
  // fires. Each call therefore returns 1, but for a different statement.
  EXPECT_EQ(host.trigger("OnClap"), 1u);
  EXPECT_EQ(host.trigger("OnClap"), 1u);
  EXPECT_EQ(host.trigger("OnClap"), 1u);
  EXPECT_EQ(host.trigger("OnStep"), 1u);  // untouched by the OnClap firings
}

TEST_F(HostTest, SinglePrecisionCountdownLandsWhereLevelDataExpects) {
  const struct {
    const char* after_delay;
    int sent_on;  // the countdown of 0.05 s that sends it
  } cases[] = {
      {"0.05", 2}, {"0.1", 3}, {"0.5", 10}, {"1", 20}, {"1.5", 31}, {"2", 41}, {"5", 100}, {"8", 160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after_delay);
    TriggerHost h(bus, "timer", {}, rng);
    h.add_trigger(*parse_trigger_statement("OnActivate", std::string("Go:afterDelay=") + c.after_delay));
    // A delayed statement counts as fired at once, although nothing has reached the bus yet.
    EXPECT_EQ(h.trigger("OnActivate"), 1u);
    EXPECT_EQ(bus.pending(), 0u);
    int countdowns = 0;
    // The limit of 1000 ends the loop if the statement is never sent.
    while (bus.pending() == 0 && countdowns < 1000) {
      ++countdowns;
      const std::size_t sent_now = h.update_delays(0.05);
      EXPECT_EQ(sent_now, bus.pending());
    }
    EXPECT_EQ(countdowns, c.sent_on);
    EXPECT_TRUE(h.delayed().empty());
    // The next row waits for the first pending message, so this one has to go.
    bus.clear();
  }
}

TEST_F(HostTest, DelayedStatementCarriesWhatItFiredWith) {
  host.add_trigger(statement("OnActivate", "ActivateAgentWithName:name=keep_going;count=1;afterDelay=0.5"));
  EXPECT_EQ(host.trigger("OnActivate"), 1u);
  // The count is spent when the statement fires, not when its delay runs out.
  EXPECT_EQ(host.trigger("OnActivate"), 0u);  // at most once
  // Moving the host during the delay must not show in the message, which keeps the position of the
  // firing.
  host.set_position({1.0, 2.0});
  // Nine countdowns take off 0.45 of the 0.5 seconds; the tenth sends it.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(host.update_delays(0.05), 0u);
  EXPECT_EQ(host.update_delays(0.05), 1u);
  bus.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, VGE_MESSAGE_ActivateAgentWithName);
  EXPECT_EQ(sent[0].params.get("name"), Param(std::string("keep_going")));
  EXPECT_EQ(sent[0].params.get("position"), Param(std::string("{12, 0.10000000000000001}")));
}

TEST_F(HostTest, DelayOptions) {
  struct Case {
    const char* options;
    bool at_once;
    float lo, hi;  // bounds of the held delay when not at once
  };
  // A positive afterDelay is used as it stands and beats the range. At zero it gives way to the
  // range, which needs both ends above zero, and below zero the message goes out at once even with
  // a valid range. Reversed ends work too: minDelay=2;maxDelay=1 draws between 1 and 2.
  const Case cases[] = {
      {"afterDelay=0;minDelay=1", true, 0, 0},
      {"minDelay=1", true, 0, 0},
      {"maxDelay=2", true, 0, 0},
      {"minDelay=0;maxDelay=2", true, 0, 0},
      {"afterDelay=-1;minDelay=1;maxDelay=2", true, 0, 0},
      {"afterDelay=abc", true, 0, 0},
      {"afterDelay=0.5;minDelay=3;maxDelay=4", false, 0.5f, 0.5f},
      {"minDelay=1;maxDelay=2", false, 1.0f, 2.0f},
      {"afterDelay=0;minDelay=2;maxDelay=3", false, 2.0f, 3.0f},
      {"minDelay=2;maxDelay=1", false, 1.0f, 2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    TriggerHost h(bus, "h", {}, rng);
    h.add_trigger(*parse_trigger_statement("OnLoad", std::string("Go:") + c.options));
    // No count is set, so all twenty firings go through and each makes its own draw.
    for (int i = 0; i < 20; ++i) h.trigger("OnLoad");
    if (c.at_once) {
      EXPECT_EQ(bus.pending(), 20u);
      EXPECT_TRUE(h.delayed().empty());
    } else {
      EXPECT_EQ(bus.pending(), 0u);
      ASSERT_EQ(h.delayed().size(), 20u);
      std::set<float> seen;
      for (const auto& d : h.delayed()) {
        EXPECT_GE(d.remaining, c.lo);
        EXPECT_LE(d.remaining, c.hi);
        seen.insert(d.remaining);
      }
      // A random range draws different delays.
      EXPECT_EQ(seen.size() > 1, c.lo != c.hi);
      EXPECT_EQ(h.clear_delays(), 20u);
    }
    bus.clear();
  }
}

TEST_F(HostTest, CountdownSendsInFiringOrderAndClearThrowsAway) {
  host.add_trigger(statement("OnEnter", "Slow:afterDelay=0.2"));
  host.add_trigger(statement("OnEnter", "Fast:afterDelay=0.1"));
  host.add_trigger(statement("OnEnter", "Same:afterDelay=0.2"));
  host.trigger("OnEnter");
  // After 0.1 s Fast has used up its delay but is not sent yet; it goes out on the next countdown.
  // Slow and Same follow together on the third, in the order they fired.
  EXPECT_EQ(host.update_delays(0.1), 0u);
  EXPECT_EQ(host.update_delays(0.1), 1u);
  EXPECT_EQ(delivered(), (std::vector<std::string>{message_name("Fast")}));
  EXPECT_EQ(host.update_delays(0.1), 2u);
  EXPECT_EQ(delivered(), (std::vector<std::string>{message_name("Slow"), message_name("Same")}));

  host.trigger("OnEnter");
  EXPECT_EQ(host.clear_delays(), 3u);
  // A countdown far longer than any of the delays shows that the cleared statements are really
  // gone.
  EXPECT_EQ(host.update_delays(10.0), 0u);
  EXPECT_EQ(bus.pending(), 0u);
}

TEST_F(HostTest, RandIsUniformOver31Bits) {
  // Both start at the opposite end of the range, so the draws move them inward to the true
  // extremes.
  std::int64_t lo = INT64_MAX, hi = 0;
  for (int i = 0; i < 10000; ++i) {
    const auto v = host.rand();
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_GE(lo, 0);
  EXPECT_LT(hi, std::int64_t{1} << 31);
  // 10,000 draws span nearly the whole range.
  EXPECT_LT(lo, std::int64_t{1} << 22);
  // A margin of 2^22 is 1/512 of the range, so about twenty of the 10,000 draws are expected in it
  // at each end.
  EXPECT_GT(hi, (std::int64_t{1} << 31) - (std::int64_t{1} << 22));
}

}  // namespace
}  // namespace vh2
