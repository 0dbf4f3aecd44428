// Enemies on real levels with the real player in front of them: heard steps
// and trips, chases, attacks, deaths by gun and knife, homing and the timed
// state changes, with their sounds played by OpenAL Soft's null output.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/sound.h"
#include "entities/enemy.h"
#include "entities/register_entities.h"
#include "save/game_tracker.h"
#include "tests/entities/agent_rig.h"
#include "tests/entities/player_rig.h"

namespace vh2 {
namespace {

using test::AgentRig;
using test::Json;
using test::MapBuilder;
using test::marks;
using test::PlayerRig;

// The player's start in the tests that load through Hunt. Creatures are placed as offsets from it,
// so their distances can be read from the map lines: Y + 40 is 40 pixels away, and X + 150, Y +
// 100 is about 180.
constexpr double X = -150;
constexpr double Y = 20;

// Casts the named agent to Enemy. A name the level doesn't hold and an agent of another class both
// end as a null pointer here, and both throw. It throws because gtest's ASSERT macros can't be
// used in a function that returns a value; gtest reports the exception as a failure of the running
// test.
Enemy& enemy(test::LevelRig& rig, const std::string& name) {
  auto* found = dynamic_cast<Enemy*>(rig.level().agent(name));
  if (!found) throw std::runtime_error("no enemy " + name);
  return *found;
}

// Counts a creature's triggers through the Vibrate messages they send, matching both the sender
// and the event name. It takes the LevelRig base, so it also works on the rig inside Hunt.
std::size_t events_of(const test::LevelRig& rig, const std::string& agent, const std::string& type) {
  std::size_t n = 0;
  for (const test::Heard& h : rig.heard(VGE_MESSAGE_Vibrate)) {
    const std::string* sender = h.params.find_text("senderName");
    const std::string* event = h.params.find_text("event");
    // The pointers are tested before they are read, so a Vibrate message lacking either parameter
    // adds 0 instead of dereferencing null.
    n += sender && event && *sender == agent && *event == type;
  }
  return n;
}

// Builds an enemy's properties: a mark for each trigger the tests count, then the defaults, then
// the caller's values.
Json monster(Json more = Json::object()) {
  Json props = marks({"OnChase", "OnCollide", "OnShoot", "OnStab", "OnShotSoundEnd", "OnBeatenSoundEnd",
                      "OnPlayerLastPosition", "OnDeactivate"},
                     Json{{"active", true}, {"chaseSound", "growl"}, {"attackSound", "bite"}});
  // Later values win, key by key: passing {"active", false} replaces the default true. Passing one
  // of the marked triggers here would replace its mark, and events_of would no longer count it.
  for (auto& [key, value] : more.items()) props[key] = value;
  return props;
}

// The real player and the real entity classes, with the kill counters wired
// as the game wires them.
struct Hunt {
  // The classes must be registered before load() builds a level from them. Both members are
  // already constructed when this body runs.
  Hunt() { register_agent_classes(r.rig.entities); }
  // The counters are attached after r.load(), because they are set on the level it has just
  // loaded. The level keeps plain pointers to members of this Hunt, so the Hunt has to outlive its
  // use. The short run lets the level settle before a test acts.
  void load(const MapBuilder& map) {
    r.load(map);
    r.rig.level().progress = &r.progress;
    r.rig.level().tracker = &tracker;
    r.rig.run(0.2);
  }
  PlayerRig r;
  // Built from the bus inside r, so it must stay declared after r: members are initialised in
  // declaration order.
  GameTracker tracker{r.rig.bus};
};

// The lengths matter to the tests: the 0.3 second shout sets how long an alerted enemy waits
// before it chases, and the 0.3 second death sounds set how long a killed one stays active.
void add_creature_sounds(test::LevelRig& rig) {
  rig.add_sound("hey_SPA_1", 0.3);
  rig.add_sound("growl", 1.0);
  rig.add_sound("bite", 1.0);
  rig.add_sound("agony_SPA_1", 0.3);
  rig.add_sound("stab_and_death_1", 0.3);
  rig.add_sound("lost", 0.3);
}

// One creature at (100, 0), the player 200 pixels west of it, a tick later.
Enemy& lone_beast(AgentRig& rig, Json more = Json::object(), double player_x = -100) {
  add_creature_sounds(rig);
  rig.load(MapBuilder().agent("Monster", "beast", 100, 0, monster(std::move(more))));
  // The default puts the player 200 pixels away, far enough for a second of chasing without
  // contact. A test that needs the beast to arrive soon passes a nearer x, such as 60 for 40
  // pixels.
  rig.move_player(player_x, 1);
  rig.run(0.1);
  return enemy(rig, "beast");
}

// Two enemies stand on either side of the hearing radius, and one step must wake the nearer and
// leave the other still. The nearer one is then followed through shout, walk and attack.
TEST(EnemyHearing, AStepWithinTheRadiusAlertsTheEnemyWhichComesAndAttacks) {
  Hunt h;
  add_creature_sounds(h.r.rig);
  h.r.add_sounds({"footwalk_grass_1"});
  h.load(MapBuilder(400, 300, {{"footstepsPrefix", "grass"}})
             .agent("Monster", "near", X, Y + 40, monster(Json{{"collideRadius", 15}}))
             .agent("Monster", "far", X, Y - 60, monster())
             .player(X, Y));
  // 50 lies between the two distances: "near" is 40 pixels from the player and "far" is 60.
  h.r.rig.post(VGE_MESSAGE_ApplyProximityRadiusToPlayer, Params{{"value", 50}});
  Enemy& near = enemy(h.r.rig, "near");
  Enemy& far = enemy(h.r.rig, "far");
  ASSERT_EQ(near.state, Enemy::STILL);

  // One step is enough, and the alert is handled at once: the states below are read before the rig
  // runs again.
  ASSERT_TRUE(h.r.foot("L"));
  EXPECT_EQ(h.r.rig.count(VGE_MESSAGE_AlertAllEnemies), 1u);
  EXPECT_EQ(near.state, Enemy::ALERTED_TO_PLACE);
  EXPECT_EQ(events_of(h.r.rig, "near", "OnChase"), 1u);
  EXPECT_EQ(far.state, Enemy::STILL);
  EXPECT_EQ(events_of(h.r.rig, "far", "OnChase"), 0u);

  // It shouts, then walks to where it heard the player, who stands there.
  h.r.rig.run(0.1);
  EXPECT_EQ(near.state, Enemy::WAITING);
  ASSERT_TRUE(near.sound);
  EXPECT_EQ(near.sound->name(), "hey_SPA_1");
  // It has to cover about 25 pixels, from 40 down to its collide radius of 15, after the 0.3
  // second shout. The five seconds are a ceiling, not an expected time.
  ASSERT_TRUE(h.r.rig.run_until([&] { return near.state == Enemy::ATTACKING; }, 5));
  EXPECT_EQ(events_of(h.r.rig, "near", "OnCollide"), 1u);
  h.r.rig.run(0.1);
  EXPECT_DOUBLE_EQ(near.speed, 0.0);
  EXPECT_EQ(near.sound->name(), "bite");
  EXPECT_TRUE(near.sound->playing());
  const Point at = h.r.player().position();
  // The enemy stopped inside its own collideRadius of 15, which is what set off the attack.
  EXPECT_LT(std::hypot(near.position().x - at.x, near.position().y - at.y), 15.0);
  EXPECT_EQ(far.state, Enemy::STILL);
  // Two enemies are on the level, but the tracker counts the one that was really alerted.
  EXPECT_EQ(h.tracker.enemies_alerted, 1);
}

// The beast stands about 180 pixels away and no proximity radius is posted, so it is the trip that
// reaches it. The alert must come Player::TRIP_ALERT_DELAY after the trip, not with it.
TEST(EnemyHearing, ATripAlertsEveryEnemyAfterTheDelay) {
  Hunt h;
  add_creature_sounds(h.r.rig);
  h.r.add_sounds({"footwalk_grass_1", "trip_grass"});
  h.load(MapBuilder(400, 300, {{"footstepsPrefix", "grass"}})
             .agent("Monster", "beast", X + 150, Y + 100, monster())
             .player(X, Y));
  Enemy& beast = enemy(h.r.rig, "beast");
  // -1 means no trip yet. The callback records the time when it first sees the trip message, and
  // the ASSERT_GE below fails the test if the walk ended without one.
  double tripped_at = -1;
  h.r.walk(4, 0.25, [&](int) {
    if (tripped_at < 0 && h.r.rig.count(VGE_MESSAGE_PlayerDidTrip) > 0) tripped_at = h.r.rig.now();
  });
  ASSERT_GE(tripped_at, 0.0);
  // Still unaware after the walk: the delay has not run out yet.
  EXPECT_EQ(beast.state, Enemy::STILL);
  ASSERT_TRUE(h.r.rig.run_until([&] { return events_of(h.r.rig, "beast", "OnChase") == 1; }, 1));
  EXPECT_NEAR(h.r.rig.now() - tripped_at, Player::TRIP_ALERT_DELAY, 0.011);
  EXPECT_EQ(beast.state, Enemy::ALERTED_TO_PLACE);
  // It goes to the place, passes it, finds nobody, grumbles and stands.
  h.r.rig.run(0.1);
  // The test ends once the beast has set out. Arriving, finding nobody and grumbling are checked
  // in AnEnemyAlertedToAPlaceWithNobodyThereGrumblesAndStands.
  ASSERT_TRUE(h.r.rig.run_until([&] { return beast.state == Enemy::GOING_TO_GOAL; }, 1));
}

struct DeathCase {
  const char* label;
  bool invincible;
  const char* hand_action;
  // Also picks how far the test goes: a case that does not die returns early, before end_trigger
  // is read, so its end_trigger can be null.
  bool dies;
  // Fired by the hit itself, so it is expected even when the creature survives.
  const char* hit_trigger;
  const char* end_trigger;  // after the death sound
};

class EnemyDeath : public ::testing::TestWithParam<DeathCase> {};

// The beast stands 20 pixels east of a player who faces it, so one setup serves both the gun and
// the knife. The right hand's action alone decides which is used.
TEST_P(EnemyDeath, ShotsAndStabsKillAndCountAndInvincibilityOnlyStopsTheGun) {
  const DeathCase& c = GetParam();
  Hunt h;
  add_creature_sounds(h.r.rig);
  h.load(MapBuilder()
             .agent("Monster", "beast", X + 20, Y, monster(Json{{"invincible", c.invincible}}))
             .player(X, Y, {{"rightHandAction", c.hand_action}, {"startAngle", 0}}));  // facing it
  Enemy& beast = enemy(h.r.rig, "beast");
  // The knife needs this. Checking it first shows a bad placement here instead of as a missing
  // kill further down.
  ASSERT_TRUE(beast.is_in_beating_range);
  ASSERT_TRUE(h.r.hand("R"));

  EXPECT_EQ(events_of(h.r.rig, "beast", c.hit_trigger), 1u);
  EXPECT_EQ(beast.dead, c.dies);
  // The gun counts a kill even on an invincible creature; the tracker counts deaths.
  EXPECT_EQ(h.r.progress.total_kills(), 1);
  EXPECT_EQ(h.tracker.nb_enemies_killed, c.dies ? 1 : 0);
  EXPECT_EQ(h.r.rig.count(VGE_MESSAGE_AgentDidDie), c.dies ? 1u : 0u);
  if (!c.dies) {
    // Longer than the 0.3 second death sounds, so a creature that was dying after all would have
    // deactivated by the time active is read.
    h.r.rig.run(1.0);
    EXPECT_TRUE(beast.active);
    return;
  }
  EXPECT_TRUE(beast.active);  // until its death sound ends
  ASSERT_TRUE(h.r.rig.run_until([&] { return !beast.active; }, 5));
  EXPECT_EQ(events_of(h.r.rig, "beast", c.end_trigger), 1u);
  EXPECT_EQ(beast.state, Enemy::DEACTIVATED);
  // A dead creature takes no second kill.
  h.r.rig.run(1.5);
  // Whether the hand acted is not checked; what counts is that the total stays at the 1 from the
  // first hit.
  h.r.hand("R");
  EXPECT_EQ(h.r.progress.total_kills(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnemyDeath,
    ::testing::Values(DeathCase{"Shot", false, "shoot", true, "OnShoot", "OnShotSoundEnd"},
                      DeathCase{"Stabbed", false, "stab", true, "OnStab", "OnBeatenSoundEnd"},
                      DeathCase{"InvincibleShot", true, "shoot", false, "OnShoot", nullptr},
                      DeathCase{"InvincibleStabbed", true, "stab", true, "OnStab", "OnBeatenSoundEnd"}),
    [](const ::testing::TestParamInfo<DeathCase>& info) { return std::string(info.param.label); });

// A plain TEST can share the name of the parameterised suite, because gtest runs those tests under
// the prefixed name Cases/EnemyDeath.
TEST(EnemyDeath, MovingItCannotBeHurtWhenInvincibleWhileMoving) {
  AgentRig rig;
  Enemy& ghost = lone_beast(rig, Json{{"invincibleWhenMoving", true}});
  rig.post(VGE_MESSAGE_AlertAllEnemies, Params{{"to", "player"}});
  ASSERT_TRUE(rig.run_until([&] { return ghost.state == Enemy::CHASING; }, 2));
  ghost.was_shot();
  ghost.was_beaten();
  EXPECT_FALSE(ghost.dead);
  // Both hits were refused outright: the sum is 0 only if neither trigger fired.
  EXPECT_EQ(rig.events_of("beast", "OnShoot") + rig.events_of("beast", "OnStab"), 0u);
  // Walking home ends in STILL, and there the same shot kills. The protection belongs to the
  // movement, not to the creature.
  rig.post(VGE_MESSAGE_SendAgentToInitialPosition, Params{{"name", "beast"}});
  ASSERT_TRUE(rig.run_until([&] { return ghost.state == Enemy::STILL; }, 10));
  ghost.was_shot();
  EXPECT_TRUE(ghost.dead);
}

TEST(EnemyAlert, AnAlertToThePlayerShoutsThenChasesAndASecondIsIgnored) {
  AgentRig rig;
  Enemy& beast = lone_beast(rig);
  rig.post(VGE_MESSAGE_AlertAllEnemies, Params{{"to", "player"}});
  // The post alone sets this state. The shout and the change to WAITING come with the ticks that
  // follow.
  EXPECT_EQ(beast.state, Enemy::ALERTED_TO_PLAYER);
  rig.run(0.05);
  EXPECT_EQ(beast.state, Enemy::WAITING);
  const double shouted = rig.now();
  ASSERT_TRUE(rig.run_until([&] { return beast.state == Enemy::CHASING; }, 2));
  // The clock is read 0.05 seconds after the alert, so the 0.3 second shout may already be that
  // far along. A measured wait of 0.25 is therefore right, and the 0.06 tolerance covers it.
  EXPECT_NEAR(rig.now() - shouted, 0.3, 0.06);
  rig.post(VGE_MESSAGE_AlertAllEnemies, Params{{"to", "player"}});
  rig.post(VGE_MESSAGE_AlertAllEnemies, Params{{"to", "position"}});
  // Still the one from the first alert: neither kind of alert restarts an enemy that is already
  // chasing.
  EXPECT_EQ(rig.events_of("beast", "OnChase"), 1u);
  const double x0 = beast.position().x;
  rig.run(1.0);
  EXPECT_EQ(beast.sound->name(), "growl");
  EXPECT_NEAR(x0 - beast.position().x, 15.0, 1.0);  // chase speed, towards the player
}

// A guard walking north along x = 100, the player 200 pixels to its west:
// the shout is given on the move, along the patrol's heading at chase speed,
// and only then does it turn on the player.
TEST(EnemyAlert, APatrollingEnemyShoutsOnTheMoveThenTurnsToChase) {
  AgentRig rig;
  add_creature_sounds(rig);
  rig.add_sound("pad_1", 1.0);
  // The path runs along the beast's own x of 100, towards y = 300 first. Until it turns on the
  // player its x must not change at all, which is why x is compared exactly below.
  rig.load(MapBuilder()
               .path("round", {{100, 300}, {100, -300}})
               .agent("Monster", "beast", 100, 0,
                      monster(Json{{"patrolSound", "pad_"}, {"OnActivate", "FollowPathWithName:name=round"}})));
  rig.move_player(-100, 1);
  Enemy& beast = enemy(rig, "beast");
  rig.run(1.0);
  ASSERT_EQ(beast.state, Enemy::PATROLLING);
  EXPECT_EQ(beast.sound->name(), "pad_1");
  EXPECT_DOUBLE_EQ(beast.position().x, 100.0);
  EXPECT_NEAR(beast.position().y, 10.0, 0.6);  // patrol speed

  rig.post(VGE_MESSAGE_AlertAllEnemies, Params{{"to", "player"}});
  rig.run(0.05);
  ASSERT_EQ(beast.state, Enemy::WAITING);
  EXPECT_EQ(beast.sound->name(), "hey_SPA_1");
  const Point shouted = beast.position();
  rig.run(0.2);
  ASSERT_EQ(beast.state, Enemy::WAITING);
  EXPECT_DOUBLE_EQ(beast.position().x, 100.0);            // still along the path's heading
  // 0.2 seconds at the chase speed of 15 gives 3.0 pixels. The patrol speed of 10 would give 2.0,
  // outside the tolerance, so this tells the two speeds apart.
  EXPECT_NEAR(beast.position().y - shouted.y, 3.0, 0.4);  // at chase speed
  ASSERT_TRUE(rig.run_until([&] { return beast.state == Enemy::CHASING; }, 1));
  rig.post(VGE_MESSAGE_AlertAllEnemies, Params{{"to", "player"}});
  EXPECT_EQ(rig.events_of("beast", "OnChase"), 1u);
  const Point turned = beast.position();
  rig.run(1.0);
  EXPECT_EQ(beast.state, Enemy::CHASING);
  EXPECT_EQ(beast.sound->name(), "growl");
  // By now the beast is some 14 pixels north of the player's line but 200 pixels east of him, so
  // nearly all of the 15 pixels show up in x.
  EXPECT_NEAR(turned.x - beast.position().x, 15.0, 1.0);  // on the player, due west
}

// The place is 40 pixels west of the beast. The enemy goes to where the player was when it took
// the place, not to where he is now.
TEST(EnemyAlert, AnEnemyAlertedToAPlaceWithNobodyThereGrumblesAndStands) {
  AgentRig rig;
  Enemy& beast = lone_beast(rig, Json{{"notThereSound", "lost"}}, 60);
  rig.post(VGE_MESSAGE_AlertAllEnemies, Params{{"to", "position"}});
  rig.run(0.05);                 // the place is taken on the next tick
  // The order matters: moved before that tick, the player would still be standing at the place the
  // beast takes. At (60, 100) he is about 100 pixels away from it.
  rig.move_player(60, 100);      // and the player slips away north
  ASSERT_TRUE(rig.run_until([&] { return rig.events_of("beast", "OnPlayerLastPosition") == 1; }, 10));
  EXPECT_LT(beast.position().x, 60.0);  // it went past the place
  EXPECT_EQ(beast.sound->name(), "lost");
  rig.run(0.1);
  EXPECT_EQ(beast.state, Enemy::STILL);
  const Point at = beast.position();
  rig.run(0.5);
  EXPECT_DOUBLE_EQ(beast.position().x, at.x);
}

// The shout has already scheduled the change to CHASING when the beast is reset. No second alert
// is posted, so the chase at the end can come only from that earlier change.
TEST(EnemyTimedChange, AChangeScheduledBeforeAResetStillArrives) {
  AgentRig rig;
  Enemy& beast = lone_beast(rig);
  rig.post(VGE_MESSAGE_AlertAllEnemies, Params{{"to", "player"}});
  rig.run(0.1);
  ASSERT_EQ(beast.state, Enemy::WAITING);
  rig.post(VGE_MESSAGE_ResetAgentWithName, Params{{"name", "beast"}});
  rig.activate("beast");
  rig.steps(1);
  // Shows that the reset took effect, so the CHASING below is a new change and not the old state
  // left in place.
  EXPECT_EQ(beast.state, Enemy::STILL);
  ASSERT_TRUE(rig.run_until([&] { return beast.state == Enemy::CHASING; }, 1));
}

// The beast starts inactive so that activate() begins the intro at a known time. The alert arrives
// while it plays, is kept in delayed_alerted, and is acted on when the intro ends.
TEST(EnemyIntro, AnAlertDuringTheIntroWaitsForItsEndThenShoutsAndChases) {
  AgentRig rig;
  add_creature_sounds(rig);
  rig.add_sound("intro_roar", 0.5);
  rig.load(MapBuilder().agent("Monster", "beast", 100, 0, monster(Json{{"active", false}, {"introSound", "intro_roar"}})));
  rig.move_player(-100, 1);
  rig.activate("beast");
  rig.run(0.1);
  Enemy& beast = enemy(rig, "beast");
  ASSERT_EQ(beast.state, Enemy::WAITING);
  EXPECT_TRUE(beast.waiting_for_intro);
  rig.post(VGE_MESSAGE_AlertAllEnemies, Params{{"to", "player"}});
  // About 0.3 seconds into an intro of 0.5, so the roar must still be the current sound and the
  // shout must be held back.
  rig.run(0.2);
  EXPECT_EQ(beast.state, Enemy::ALERTED_TO_PLAYER);
  EXPECT_TRUE(beast.delayed_alerted);
  EXPECT_EQ(beast.sound->name(), "intro_roar");
  ASSERT_TRUE(rig.run_until([&] { return !beast.waiting_for_intro; }, 3));
  // The shout has already replaced the intro when waiting_for_intro clears; there is no silent
  // tick between them for a caller to see.
  EXPECT_EQ(beast.sound->name(), "hey_SPA_1");
  EXPECT_FALSE(beast.delayed_alerted);
  ASSERT_TRUE(rig.run_until([&] { return beast.state == Enemy::CHASING; }, 2));
}

TEST(EnemyProximity, TheFlatLoopRisesSteeplyWithinItsRadius) {
  AgentRig rig;
  add_creature_sounds(rig);
  rig.add_sound("breath", 1.0);
  rig.load(MapBuilder().agent("Monster", "beast", 100, 0,
                              monster(Json{{"proximitySound", "breath"}, {"proximitySoundRadius", 100}})));
  Enemy& beast = enemy(rig, "beast");
  ASSERT_TRUE(beast.proximity_sound_instance);
  EXPECT_TRUE(beast.proximity_sound_instance->playing());
  EXPECT_FALSE(beast.proximity_sound_instance->spatialized());
  struct Case {
    double x;
    double gain;
  };
  // The position 50 comes twice, once approaching and once after being closer, so the gain must
  // also fall again and depend on distance alone.
  for (const Case& c : {Case{-50, 0.0}, Case{50, 0.31640625}, Case{80, 0.8493}, Case{50, 0.31640625}}) {
    rig.move_player(c.x, 0.5);
    rig.run(0.05);
    EXPECT_NEAR(beast.proximity_sound_instance->gain(), c.gain, 0.01) << c.x;
  }
}

}  // namespace
}  // namespace vh2
