// The level on game time: what loading builds and posts, the order of a tick,
// the inactivity hints, shutdown, freeing agents by name and disposal.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/sound.h"
#include "core/message_names.h"
#include "tests/world/level_rig.h"

namespace vh2 {
namespace {

using test::Heard;
using test::Json;
using test::LevelRig;
using test::MapBuilder;
using test::RecordingAgent;

// Gives the position of the first message with that name, or the list's size when none was heard.
// That size is larger than every valid index, so a missing message looks "later" than a heard one
// in a less-than check. A test that compares a chain of positions must therefore check the last of
// them against all.size() itself.
std::size_t index_of(const std::vector<Heard>& all, std::string_view name) {
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].name == name) return i;
  return all.size();
}

// Everything here is checked straight after the load and before any 10 ms step, so it comes from
// building the level and from the single delivery that ends the load. Floors and agents are
// numbered separately: the room and the first agent both have id 0.
TEST(LevelLoad, BuildsFloorsPathsAgentsAndPlayerAndAnnouncesTheLevel) {
  LevelRig rig;
  rig.use_recording_entities();
  auto map = MapBuilder(400, 300, {{"z", 2}, {"reverbRoomSize", 3.5}, {"reverbDampening", 20}})
                 .surface("a", 0, 0, 10, 10, {{"z", 4}})
                 .surface("b", 20, 0, 10, 10)
                 .path("route", {{0, 0}, {10, 5}, {20, -5}})
                 .agent("Sound", "door", 30, 40, {{"active", "YES"}})
                 .agent("Monster", "beast", -30, 40)
                 .player(-20, -30);
  Level& level = rig.load(map, "vh2_test");

  // The room is the first floor: id 0, its own z, the level's name, no level name of its own.
  ASSERT_EQ(level.floors().size(), 3u);
  EXPECT_EQ(level.floors()[0], &level);
  EXPECT_EQ(level.surface_id(), 0);
  EXPECT_EQ(level.z(), 2);
  EXPECT_EQ(level.name(), "vh2_test");
  EXPECT_EQ(level.level_name(), "");
  EXPECT_EQ(level.run_bpm, 180);
  EXPECT_EQ(level.trip_bpm, 280);
  EXPECT_EQ(level.floors()[1]->name(), "a");
  EXPECT_EQ(level.floors()[1]->surface_id(), 1);
  EXPECT_EQ(level.floors()[1]->z(), 4);
  EXPECT_EQ(level.floors()[1]->level_name(), "vh2_test");
  // Floor b states no tempo and gets 350, while the room, which states none either, has 280 above.
  // The defaults for a room and for a floor differ and must not be merged.
  EXPECT_EQ(level.floors()[2]->trip_bpm, 350);

  ASSERT_NE(level.path_with_name("route"), nullptr);
  EXPECT_EQ(level.path_with_name("route")->length(), 3u);
  EXPECT_EQ(level.path_with_name("route")->points[1], (Point{10, 5}));
  EXPECT_EQ(level.path_with_name("nowhere"), nullptr);

  ASSERT_EQ(level.agents().size(), 2u);
  RecordingAgent* door = rig.agent(0);
  RecordingAgent* beast = rig.agent(1);
  EXPECT_EQ(level.agent("beast"), beast);
  EXPECT_EQ(level.agent("ghost"), nullptr);
  EXPECT_EQ(door->agent_id, 0);
  EXPECT_EQ(beast->agent_id, 1);
  EXPECT_EQ(door->playlist_name, "vh2_test");
  // Active at once, then again at the first drain; the other only at the drain.
  EXPECT_EQ(door->activity, (std::vector<bool>{true, true}));
  EXPECT_EQ(beast->activity, (std::vector<bool>{false}));

  ASSERT_NE(rig.player(), nullptr);
  EXPECT_EQ(rig.player()->position(), (Point{-20, -30}));
  EXPECT_EQ(rig.player()->applied, 1);

  ASSERT_EQ(rig.reverb_calls.size(), 1u);
  EXPECT_EQ(std::get<0>(rig.reverb_calls[0]), 3.5);
  EXPECT_EQ(std::get<1>(rig.reverb_calls[0]), 20.0);
  // The map gives no reverb volume, yet loading passes 1.0 for it. A later settings message
  // behaves differently and leaves out a value it was not given.
  EXPECT_EQ(std::get<2>(rig.reverb_calls[0]), 1.0);

  for (const char* name : {"VGE_MESSAGE_SetControlSettingsToDefault", "VGE_MESSAGE_MovePlayerToPosition",
                           "VGE_MESSAGE_LevelInited"})
    ASSERT_EQ(rig.count(name), 1u) << name;
  const auto placed = rig.heard(VGE_MESSAGE_MovePlayerToPosition)[0];
  EXPECT_EQ(std::get<Point>(placed.params.get("position")), (Point{-20, -30}));
  const auto inited = rig.heard(VGE_MESSAGE_LevelInited)[0];
  // The parameter holds a TriggerHost pointer, and std::get throws when asked for a type other
  // than the one stored. The level's address is therefore cast to that base before the two are
  // compared.
  EXPECT_EQ(std::get<TriggerHost*>(inited.params.get("level")), static_cast<TriggerHost*>(&level));
  EXPECT_TRUE(level.can_walk());
}

TEST(LevelLoad, PlacesThePlayerBeforeAnnouncingAndFadesTheMenuAtmosphereFiveSecondsLater) {
  LevelRig rig;
  rig.use_recording_entities();
  rig.load(MapBuilder().player(0, 0));
  const auto& all = rig.all_heard();
  const std::size_t defaults = index_of(all, VGE_MESSAGE_SetControlSettingsToDefault);
  const std::size_t placed = index_of(all, VGE_MESSAGE_MovePlayerToPosition);
  const std::size_t inited = index_of(all, VGE_MESSAGE_LevelInited);
  ASSERT_LT(inited, all.size());
  EXPECT_LT(defaults, placed);
  EXPECT_LT(placed, inited);
  // Due on the first 10 ms step whose running sum reaches 5 s.
  rig.run(4.98);
  // run(4.98) makes 498 steps, so 4.98 s have passed and the fade is still waiting. The next three
  // steps bring the total to 501, one more than the 500 that make 5 s on paper, which leaves room
  // for rounding in the running sum.
  EXPECT_EQ(rig.count(VGE_MESSAGE_FadeOutMenuAtmos), 0u);
  rig.run(0.03);
  EXPECT_EQ(rig.count(VGE_MESSAGE_FadeOutMenuAtmos), 1u);
  EXPECT_EQ(rig.count(VGE_MESSAGE_RemoveFullScreenImage), 1u);
  EXPECT_LT(index_of(rig.all_heard(), VGE_MESSAGE_FadeOutMenuAtmos),
            index_of(rig.all_heard(), VGE_MESSAGE_RemoveFullScreenImage));
}

TEST(LevelLoad, BuildsOnlyAgentsWhoseClassHasAMaker) {
  LevelRig rig;
  // This is the one maker registered, so the two agents part ways: "Sound" maps to a class without
  // a maker and is dropped without an error, while "Fireworks" maps to GAME_AGENT_CLASS and is
  // built. No player maker is registered either, so the map's player yields a null player and no
  // placing message, but the level is still announced.
  rig.entities.agents[std::string(GAME_AGENT_CLASS)] = [](MessageBus& b, Level&, const LevelObject& o, Rng& r) {
    return std::make_unique<RecordingAgent>(b, o, r);
  };
  auto map = MapBuilder().agent("Sound", "line", 0, 0).agent("Fireworks", "rocket", 0, 0).player(0, 0);
  Level& level = rig.load(map);
  ASSERT_EQ(level.agents().size(), 1u);
  EXPECT_EQ(level.agents()[0]->name(), "rocket");
  EXPECT_EQ(level.player(), nullptr);
  EXPECT_EQ(rig.count(VGE_MESSAGE_MovePlayerToPosition), 0u);
  EXPECT_EQ(rig.count(VGE_MESSAGE_LevelInited), 1u);
}

TEST(LevelLoad, AgentClassesByMapType) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"Sound", SOUND_AGENT_CLASS}, {"Collectible", COLLECTIBLE_CLASS}, {"Monster", ENEMY_CLASS},
      {"Follower", FOLLOWER_CLASS}, {"Fireworks", GAME_AGENT_CLASS},   {"", GAME_AGENT_CLASS},
  };
  // An unlisted type such as "Fireworks" and an empty type both give GAME_AGENT_CLASS, so a map
  // object without a type still gets a class.
  for (const auto& [type, cls] : cases) EXPECT_EQ(agent_class_for(type), cls) << type;
}

TEST(LevelLoad, AgentTweaksAreSetRightAfterConstruction) {
  LevelRig rig;
  rig.use_recording_entities(false);
  rig.load(MapBuilder().agent("Monster", "can", 0, 0).agent("Sound", "explosions", 0, 0).agent("Sound", "other", 0, 0),
           "vh2_14");
  using Tweaks = std::vector<std::pair<std::string, TweakValue>>;
  // The comparison covers order and value type as well as the numbers: 10.0 must arrive as a
  // double and true as a bool. The agents "explosions" and "other" have the same map type but
  // different results, so a tweak depends on more than the type.
  EXPECT_EQ(rig.agent(0)->tweaks,
            (Tweaks{{"beat_radius", 80.0}, {"beat_dot_prod", 0.8}, {"close_reach", 10.0}}));
  EXPECT_EQ(rig.agent(1)->tweaks, (Tweaks{{"chase_during_intro", true}, {"intro_lead", 1.5}}));
  EXPECT_TRUE(rig.agent(2)->tweaks.empty());
}

TEST(LevelTick, AgentsFloorsAndThePlayerInTheirOrder) {
  LevelRig rig;
  rig.use_recording_entities();
  rig.load(MapBuilder().agent("Sound", "one", 0, 0).player(0, 0));
  auto* player = rig.player();
  auto* one = rig.agent(0);
  ASSERT_TRUE(player->updates.empty());
  rig.steps(5);
  // The player moves on the first tick, then on every second one.
  ASSERT_EQ(player->updates.size(), 1u);
  // The player moves on every second tick with twice the tick's length, 0.1 s, so its total keeps
  // up with the agent's 0.05 s per tick. Over the six ticks of this test it moves on ticks 1, 3
  // and 5.
  EXPECT_EQ(player->updates[0].second, 0.1);
  EXPECT_EQ(one->updates, (std::vector<double>{0.05}));
  rig.steps(5 * 5);
  EXPECT_EQ(player->updates.size(), 3u);
  EXPECT_EQ(one->updates.size(), 6u);
  EXPECT_NEAR(player->updates[1].first - player->updates[0].first, 0.1, 1e-9);
  // The underwater duration grows on all six ticks, not just on the three that move the player,
  // and by 0.05 s each time.
  EXPECT_NEAR(player->underwater_time, 6 * 0.05, 1e-9);
}

TEST(LevelTick, TheRoomCountsDownTwiceAsFastAsAFloor) {
  LevelRig rig;
  // Both statements wait 1 s. The room takes two updates of 0.05 s per tick, so it is done after 1
  // / 0.1 = 10 ticks; the pad takes one and needs 1 / 0.05 = 20. A statement named RoomLater in
  // the map is heard on the bus with the VGE_MESSAGE_ prefix.
  rig.load(MapBuilder(400, 300, {{"OnEnter", "RoomLater:afterDelay=1"}})
               .surface("pad", 50, 50, 20, 20, {{"z", 1}, {"OnEnter", "PadLater:afterDelay=1"}}));
  // (0, 0) lies off the pad and enters the room; (55, 55) lies on the pad, whose z of 1 puts it
  // above the room. No step runs between the two reports, so both delays start at the same moment.
  // The room's delay also has to survive the player moving on to the pad.
  rig.move_player(0, 0);
  rig.move_player(55, 55);
  int room_tick = 0, pad_tick = 0;
  for (int t = 1; t <= 30; ++t) {
    rig.steps(5);
    if (!room_tick && rig.count("VGE_MESSAGE_RoomLater")) room_tick = t;
    if (!pad_tick && rig.count("VGE_MESSAGE_PadLater")) pad_tick = t;
  }
  EXPECT_EQ(room_tick, 10);  // 0.5 s of game time
  EXPECT_EQ(pad_tick, 20);
}

TEST(LevelTick, TheTrackerClockAddsInSinglePrecision) {
  LevelRig rig;
  Level& level = rig.load(MapBuilder());
  float clock = 0;
  // The level writes through this pointer on its ticks, so the variable it points to must stay
  // alive for as long as the rig is stepped.
  level.tracker_clock = &clock;
  rig.steps(5 * 20);
  float expected = 0;
  for (int i = 0; i < 20; ++i) expected = expected + 0.05f;
  EXPECT_EQ(clock, expected);
  // Twenty single-precision additions of 0.05 do not land on exactly 1. This check keeps the test
  // meaningful: it shows that the rounding is visible, so a clock that added in double precision
  // or multiplied instead would not pass unnoticed.
  EXPECT_NE(static_cast<double>(clock), 1.0);
}

class Hints : public ::testing::Test {
 protected:
  void load(Json room) {
    rig.use_recording_entities();
    rig.add_sound("hint_a", 0.2, false);
    rig.add_sound("hint_b", 0.2, false);
    level = &rig.load(MapBuilder(400, 300, std::move(room)).agent("Sound", "line", 0, 0).player(0, 0));
    level->on_line_ended = [this](const std::string& name) { ended.emplace_back(name, rig.now()); };
  }
  // Runs until the hint index moves on; returns the game time it did, or -1.
  double until_next_hint(double limit) {
    // The index moves when a hint starts, not when it ends, so after a successful return
    // inactivity_sound() is the hint that has just begun. Steps are made one at a time to get the
    // start to within 10 ms. Game time is not negative, so -1 can't be mistaken for a result.
    const std::size_t index = level->current_inactivity_sound();
    for (int i = 0; i < static_cast<int>(limit * 100); ++i) {
      rig.steps(1);
      if (level->current_inactivity_sound() != index) return rig.now();
    }
    return -1;
  }
  // Runs until the playing hint has played out; returns the time of the last
  // tick that found it playing (the level's last activity from then on).
  double until_hint_ends() {
    // Counting the ends already reported makes the wait respond to a new one only. It goes through
    // run_until because a hint plays in real time: plain steps would race through game time while
    // the 0.2 s sound hardly advanced. On a timeout the last activity is still returned, so
    // callers check the list of ended sounds too.
    const std::size_t reported = ended.size();
    rig.run_until([&] { return ended.size() > reported; }, 30);
    return level->last_activity();
  }

  LevelRig rig;
  Level* level = nullptr;
  std::vector<std::pair<std::string, double>> ended;
};

TEST_F(Hints, DefaultModePlaysEachHintOnceThirtySecondsAfterTheLastActivity) {
  load({{"inactivitySounds", "hint_a&hint_b"}});
  ASSERT_EQ(level->inactivity_sounds(), (std::vector<std::string>{"hint_a", "hint_b"}));
  ASSERT_TRUE(level->can_walk());
  const double start = level->last_activity();
  const double first = until_next_hint(40);
  ASSERT_GT(first, 0);
  EXPECT_GT(first - start, 30.0);
  // The hint needs more than 30 s of silence and is looked at once per tick, so it starts at most
  // one tick, 0.05 s, after the limit. The tiny addition absorbs rounding.
  EXPECT_LE(first - start, 30.05 + 1e-9);
  EXPECT_EQ(level->inactivity_sound()->name(), "hint_a");
  EXPECT_FALSE(level->inactivity_sound()->spatialized());

  const double first_end = until_hint_ends();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].first, "hint_a");
  const double second = until_next_hint(40);
  ASSERT_GT(second, 0);
  EXPECT_GT(second - first_end, 30.0);
  EXPECT_LE(second - first_end, 30.1);
  EXPECT_EQ(level->inactivity_sound()->name(), "hint_b");
  // The second hint has to play out before the silent stretch below, because the final count of
  // two ended sounds includes it.
  until_hint_ends();

  // None after that.
  EXPECT_LT(until_next_hint(100), 0);
  EXPECT_EQ(ended.size(), 2u);
}

TEST_F(Hints, StepsAndPlayingLinesPutTheHintsOff) {
  load({{"inactivitySounds", "hint_a"}});
  rig.run(25);
  // Fifty seconds pass in all, well beyond the 30 s limit, but the step in the middle leaves no
  // more than 25 s without activity at a time.
  rig.move_player(3, 3, true);  // a step is activity
  rig.run(25);
  EXPECT_EQ(level->current_inactivity_sound(), 0u);
  // A skippable line playing is narration: no hint while it plays.
  rig.add_sound("speech", 60, false);
  auto* line = rig.agent(0);
  line->active = true;
  line->skippable = true;
  line->sound = rig.bank->sound("speech");
  line->sound->play();
  rig.run(40);
  EXPECT_EQ(level->current_inactivity_sound(), 0u);
  line->sound->stop();
  // The wait starts over from the last tick that found the line playing, so the hint comes about
  // 30 s after the stop; the limit of 31 leaves a little slack.
  EXPECT_GT(until_next_hint(31), 0);
}

TEST_F(Hints, ASetTimeCyclesTheHintsWithoutEnd) {
  load({{"inactivitySounds", "hint_a&hint_b"}});
  rig.post(VGE_MESSAGE_ChangeInactivityTime, Params{{"value", std::string("2")}});
  std::vector<std::string> played;
  for (int i = 0; i < 3; ++i) {
    // The limit of 10 s is far below the default wait of 30, so a hint found here proves that the
    // posted time of 2 s, given as text, is in force. The index goes 0, 1, 0, 1, which
    // until_next_hint sees as a change each time.
    ASSERT_GT(until_next_hint(10), 0);
    played.push_back(level->inactivity_sound()->name());
    until_hint_ends();
  }
  EXPECT_EQ(played, (std::vector<std::string>{"hint_a", "hint_b", "hint_a"}));
}

TEST_F(Hints, AHintMissingFromTheBankIsTriedAgainWithoutMovingOn) {
  load({{"inactivitySounds", "no_such_hint&hint_b"}});
  rig.run(35);
  // After 35 s the wait is over, but the sound can't be found, so the index stays at 0 and hint_b
  // behind it is not reached either.
  EXPECT_EQ(level->current_inactivity_sound(), 0u);
  EXPECT_FALSE(level->inactivity_sound());
  rig.post(VGE_MESSAGE_ChangeInactivitySoundList, Params{{"soundList", std::string("hint_b")}});
  // Replacing the list does not restart the wait: the silence built up so far still counts, so the
  // new hint starts within a second instead of after another 30.
  EXPECT_GT(until_next_hint(1), 0);
}

TEST(LevelMessages, ShutDownSilencesAllButTheSenderAndSwitchesFloorsOff) {
  LevelRig rig;
  rig.use_recording_entities();
  auto map = MapBuilder(400, 300, {{"inactivitySounds", "x&y"}, {"OnDeactivate", "RoomOff"}})
                 .surface("f", 0, 0, 10, 10, {{"z", 1}, {"OnDeactivate", "FloorOff"}})
                 .agent("Sound", "narrator", 0, 0, {{"OnActivate", "Hello:afterDelay=5"}})
                 .agent("Sound", "drowner", 0, 0)
                 .player(0, 0);
  Level& level = rig.load(map);
  auto* narrator = rig.agent(0);
  // Firing the statement by hand leaves a 5 s delay pending on the narrator, which the shutdown
  // has to drop along with the agent's sound.
  narrator->trigger("OnActivate");
  ASSERT_EQ(narrator->delayed().size(), 1u);
  rig.post(VGE_MESSAGE_ShutDownLevel, Params{{"senderName", std::string("drowner")}});
  EXPECT_EQ(narrator->silenced, 1);
  EXPECT_TRUE(narrator->delayed().empty());
  EXPECT_EQ(rig.agent(1)->silenced, 0);
  // The list includes the room, so the level's own surface is switched off too and fires its
  // OnDeactivate once, like the floor's.
  for (Surface* s : level.floors()) EXPECT_FALSE(s->active());
  EXPECT_EQ(rig.count("VGE_MESSAGE_RoomOff"), 1u);
  EXPECT_EQ(rig.count("VGE_MESSAGE_FloorOff"), 1u);
  EXPECT_TRUE(level.inactivity_sounds().empty());
  for (const char* name : {"VGE_MESSAGE_DisableHands", "VGE_MESSAGE_DisableWalk", "VGE_MESSAGE_DisableRotation"})
    EXPECT_EQ(rig.count(name), 1u) << name;
  // Without a sender every agent falls silent.
  rig.post(VGE_MESSAGE_ShutDownLevel);
  EXPECT_EQ(rig.agent(1)->silenced, 1);
}

TEST(LevelMessages, DeallocOfASharedNameRemovesOnlyTheLaterAgent) {
  LevelRig rig;
  rig.use_recording_entities(false);
  rig.load(MapBuilder().agent("Sound", "twin", 0, 0).agent("Sound", "solo", 0, 0).agent("Sound", "twin", 5, 5));
  Level& level = rig.level();
  auto* first = rig.agent(0);
  // This pointer is read again after the agent has been removed, so the level must keep a removed
  // agent's object alive for the rest of the test and merely leave it out of agents().
  auto* later = rig.agent(2);
  int later_heard = 0;
  rig.bus.subscribe(VGE_ACTION_Jump, [&](std::string_view, const Params&) { ++later_heard; }, later->owner());
  // Both ways of reaching the agent raise the same counter and carry its owner, which is how the
  // bus can drop them together. The delay of 1 s falls within the 2 s run further down, so a call
  // left behind would show.
  rig.bus.call_after(1.0, [&] { ++later_heard; }, {}, later->owner());
  const auto ticks_before = later->updates.size();

  rig.post(VGE_MESSAGE_DeallocAgentWithName, Params{{"name", std::string("twin")}});
  // Both bearers of the name are silenced, although just the later one leaves the list. The lookup
  // by name then finds the first.
  EXPECT_EQ(first->silenced, 1);
  EXPECT_EQ(later->silenced, 1);
  ASSERT_EQ(level.agents().size(), 2u);
  EXPECT_EQ(level.agents()[0], first);
  EXPECT_EQ(level.agents()[1]->name(), "solo");
  EXPECT_EQ(level.agent("twin"), first);
  // The freed agent hears nothing, its delayed calls are cancelled, and ticks pass it by.
  rig.post(VGE_ACTION_Jump);
  rig.run(2);
  EXPECT_EQ(later_heard, 0);
  EXPECT_EQ(later->updates.size(), ticks_before);

  // The remaining twin no longer shares its name, so the same message now removes it.
  rig.post(VGE_MESSAGE_DeallocAgentWithName, Params{{"name", std::string("twin")}});
  EXPECT_EQ(level.agents().size(), 1u);
  EXPECT_EQ(level.agent("twin"), nullptr);
  // A name no agent bears changes nothing.
  rig.post(VGE_MESSAGE_DeallocAgentWithName, Params{{"name", std::string("ghost")}});
  EXPECT_EQ(level.agents().size(), 1u);
}

TEST(LevelMessages, ReverbChangesPassOnlyTheValuesGiven) {
  LevelRig rig;
  rig.load(MapBuilder());
  rig.post(VGE_MESSAGE_ChangeReverbSettings,
           Params{{"reverbRoomSize", std::string("2.5x")}, {"reverbVolume", std::int64_t{0}}});
  ASSERT_EQ(rig.reverb_calls.size(), 2u);
  // The leading number of the text "2.5x" is used and the rest ignored. A volume of 0 is a real
  // value and is passed on as 0.0, while the dampening, which the message lacks, stays empty
  // instead of becoming a default.
  EXPECT_EQ(std::get<0>(rig.reverb_calls[1]), 2.5);
  EXPECT_FALSE(std::get<1>(rig.reverb_calls[1]).has_value());
  EXPECT_EQ(std::get<2>(rig.reverb_calls[1]), 0.0);
}

TEST(LevelMessages, HighestPriorityCountsOnlyActiveAgentsWithPlayingSounds) {
  LevelRig rig;
  rig.use_recording_entities(false);
  rig.add_sound("s1", 30);
  rig.add_sound("s2", 30);
  rig.add_sound("s3", 30);
  Level& level = rig.load(MapBuilder().agent("Sound", "a", 0, 0).agent("Sound", "b", 0, 0).agent("Sound", "c", 0, 0));
  EXPECT_EQ(level.highest_priority_playing_sound(), 0);
  // Priority and active flag for a, b and c. The highest number belongs to the inactive b, so the
  // answer is c's 3, and a's 2 once c's sound stops.
  const std::pair<std::int64_t, bool> setup[] = {{2, true}, {5, false}, {3, true}};
  for (std::size_t i = 0; i < 3; ++i) {
    auto* a = rig.agent(i);
    a->priority = setup[i].first;
    a->active = setup[i].second;
    a->sound = rig.bank->sound("s" + std::to_string(i + 1));
    a->sound->play();
  }
  EXPECT_EQ(level.highest_priority_playing_sound(), 3);  // b is inactive
  rig.agent(2)->sound->stop();
  EXPECT_EQ(level.highest_priority_playing_sound(), 2);
}

TEST(LevelDispose, ADisposedLevelHearsNothing) {
  LevelRig rig;
  rig.use_recording_entities();
  rig.add_sound("loop", 5);
  auto map = MapBuilder(400, 300, {{"OnEnter", "RoomIn"}, {"OnActivate", "RoomOn"}})
                 .surface("pad", 0, 0, 10, 10, {{"z", 1}, {"OnEnter", "PadIn"}, {"sound", "loop"}})
                 .agent("Sound", "voice", 0, 0)
                 .player(-50, -50);
  Level& level = rig.load(map, "vh2_test");
  rig.agent(0)->sound = rig.bank->sound("loop");
  rig.agent(0)->sound->play();
  const auto player_updates = rig.player()->updates.size();
  level.dispose();
  EXPECT_TRUE(level.shut_down());
  EXPECT_FALSE(rig.agent(0)->sound->playing());
  EXPECT_EQ(level.monitors().size(), 0u);

  // Loading and disposing may have posted messages of their own, so the list is emptied to let the
  // counts below cover just what follows.
  rig.clear_heard();
  rig.move_player(5, 5);
  // The name is the level's own, which addresses the room. On a live level this would fire RoomOn,
  // and the move to (5, 5) just before would enter the pad and report the walked surface.
  rig.post(VGE_MESSAGE_ActivateAgentWithName, Params{{"name", std::string("vh2_test")}});
  rig.post(VGE_MESSAGE_EnableWalk);
  rig.run(1);
  EXPECT_EQ(rig.count("VGE_MESSAGE_RoomIn"), 0u);
  EXPECT_EQ(rig.count("VGE_MESSAGE_PadIn"), 0u);
  EXPECT_EQ(rig.count("VGE_MESSAGE_RoomOn"), 0u);
  EXPECT_EQ(rig.count(VGE_MESSAGE_PlayerWalkedOnSurfaceWithId), 0u);
  EXPECT_EQ(rig.player()->updates.size(), player_updates);
  EXPECT_EQ(level.current_floor(), nullptr);
}

}  // namespace
}  // namespace vh2
