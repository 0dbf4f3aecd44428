/*
 * Checks how the JSON of a map becomes a LevelData, and how single property values are converted
 * by key and class. The loader tests mostly build a small map as text with map_of, pass it through
 * load to parse_level, and then look at the room, agents, floors, paths, player and the lists of
 * what was left out. One test goes through load_level instead, with a data pack mounted for its
 * duration; that mount is state shared beyond the test, so it has to be undone at the end. The
 * setter tests skip the map and call the schema's functions directly, which pins down the
 * conversions whose results the loader tests see on whole objects.
 */
#include "assets/level_loader.h"

#include <gtest/gtest.h>

#include "assets/data_pack.h"
#include "assets/pack_writer.h"
#include "assets/setter_schema.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

using Json = nlohmann::ordered_json;

// A map with one object layer; each object given as JSON text.
std::string map_of(const std::vector<std::string>& objects, const std::string& extra_layers = "") {
  // extra_layers is pasted in unchanged ahead of the object layer, so a caller that passes one
  // must end it with a comma or the text is not valid JSON.
  std::string s = R"({"layers":[)" + extra_layers + R"({"type":"objectgroup","name":"things","objects":[)";
  for (std::size_t i = 0; i < objects.size(); ++i) s += (i ? "," : "") + objects[i];
  return s + "]}]}";
}

// The centre of this room is (100 + 400/2, 200 + 300/2) = (300, 350), the point many of the
// expectations below are measured from. Its own name is "ignored" so that a test can tell it from
// the level name.
const std::string ROOM = R"({"type":"Room","name":"ignored","x":100,"y":200,"width":400,"height":300})";

// The name given here becomes the room's name and the start of the loader's error messages, which
// is why "vh2_Test" turns up in the expectations.
LevelData load(const std::vector<std::string>& objects) { return parse_level(map_of(objects), "vh2_Test"); }

TEST(LevelLoader, Coordinates) {
  // The monster, surface and path all sit exactly on the room's centre, so whatever is left in
  // their coordinates comes from the rules for their type and not from their place in the map.
  auto level = load({ROOM, R"({"type":"Monster","name":"m","x":300,"y":350})",
                     R"({"type":"Surface","name":"s","x":300,"y":350,"width":20,"height":40})",
                     R"({"type":"Path","name":"p","x":300,"y":350,"polyline":[{"x":0,"y":0},{"x":5,"y":5}]})",
                     R"({"type":"Player","x":100,"y":200})"});
  EXPECT_EQ(level.mid, (Point{300, 350}));
  // Level coordinates have their origin at the room's centre, so the rectangle starts at minus
  // half the size: -400/2 and -300/2.
  EXPECT_EQ(level.rect, (Rect{-200, -150, 400, 300}));
  EXPECT_EQ(level.room.rect, level.rect);
  EXPECT_EQ(level.room.name, "vh2_Test");
  ASSERT_EQ(level.agents.size(), 1u);
  // The position relative to the centre is (0, 0); the 10 in each direction is the shift agents
  // get, the same one the player gets below.
  EXPECT_EQ(level.agents[0].x, 10);
  EXPECT_EQ(level.agents[0].y, 10);
  ASSERT_EQ(level.floors.size(), 1u);
  // Map y runs down and level y runs up. A surface 40 high whose top edge is at 0 therefore
  // reaches down to -40, and the rectangle is stored from that lower edge. Floors do not get the
  // shift of 10.
  EXPECT_EQ(level.floors[0].rect, (Rect{0, -40, 20, 40}));
  ASSERT_EQ(level.paths.size(), 1u);
  // The points of a path have their y negated, (5, 5) becoming (5, -5), but are not shifted by 10.
  EXPECT_EQ(level.paths[0].polyline, (std::vector<Point>{{0, 0}, {5, -5}}));
  ASSERT_TRUE(level.player);
  EXPECT_EQ(level.player->x, -190);  // the room's top-left corner, placed 10 right and 10 up
  // Upwards from the centre: 350 - 200 = 150, plus the shift of 10.
  EXPECT_EQ(level.player->y, 160);
}

TEST(LevelLoader, TheLastRoomDefinesTheCoordinates) {
  // The sound comes before the room that counts, so positions cannot be settled in one pass in
  // file order. Measured from the first room, whose centre is (5, 5), its x would be 300 - 5 + 10
  // = 305 instead of 10.
  auto level = load({R"({"type":"Room","x":0,"y":0,"width":10,"height":10})", R"({"type":"Sound","x":300,"y":350})",
                     ROOM});
  EXPECT_EQ(level.mid, (Point{300, 350}));
  EXPECT_EQ(level.agents[0].x, 10);
  EXPECT_TRUE(level.unbuilt.empty());  // the first room is not read at all
}

TEST(LevelLoader, Failures) {
  try {
    load({R"({"type":"Monster"})"});
    ADD_FAILURE() << "loaded without a room";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "vh2_Test: no Room object");
  }
  // Text that is not JSON at all, the empty string included, comes out as the library's own
  // parse_error. That type does not derive from std::runtime_error, so a caller has to catch both
  // kinds.
  EXPECT_THROW(parse_level("{\"layers\": [", "x"), nlohmann::json::parse_error);
  EXPECT_THROW(parse_level("", "x"), nlohmann::json::parse_error);
  // These texts are valid JSON of the wrong shape: a list or null at the top, no layers, layers
  // that are a number, objects that are null. They must end in the loader's runtime_error, not in
  // a type error from the JSON library.
  struct Case {
    const char* text;
  } no_room[] = {{"[]"}, {"{}"}, {"{\"layers\":7}"}, {"{\"layers\":[{\"objects\":null}]}"}, {"null"}};
  for (auto c : no_room) EXPECT_THROW(parse_level(c.text, "x"), std::runtime_error) << c.text;
}

// A depth of 2 gives "[[]]": the text is twice as long as it is deep.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Values nested tens of thousands deep (120 KB of JSON) would take the copies
// and text forms of the loader past the end of the stack: such a file fails
// with a clear error at once, wherever the value sits.
TEST(LevelLoader, ValuesNestedTooDeepFailClearly) {
  const auto deep = nested_arrays(60000);
  // The deep value is placed under a trigger key, a number key and a key whose value is kept as it
  // is, and once in the array form of properties, since these are handled differently.
  const std::string cases[] = {
      R"({"type":"Monster","name":"m","properties":{"OnActivate":)" + deep + "}}",
      R"({"type":"Monster","name":"m","properties":{"gain":)" + deep + "}}",
      R"({"type":"Monster","name":"m","properties":{"sound":)" + deep + "}}",
      R"({"type":"Monster","name":"m","properties":[{"name":"gain","value":)" + deep + "}]}",
  };
  for (const auto& object : cases) {
    try {
      load({ROOM, object});
      ADD_FAILURE() << object.substr(0, 60);
    } catch (const std::runtime_error& e) {
      // The object is over 120,000 characters long, so a failure prints just its first 60, enough
      // to show which key was tried.
      EXPECT_STREQ(e.what(), "vh2_Test: values nested more than 512 deep") << object.substr(0, 60);
    }
  }
  // A depth any real map has loads.
  auto level = load({ROOM, R"({"type":"Monster","name":"m","properties":{"sound":)" + nested_arrays(100) + "}}"});
  EXPECT_EQ(level.agents.size(), 1u);
}

// A number past the range of a double is valid JSON: a one-line error naming
// the level, not the JSON library's exception.
TEST(LevelLoader, ANumberOutOfRangeFailsClearly) {
  // Both signs are tried, as the value can leave the range at either end.
  for (const char* number : {"1e400", "-1e400"}) {
    try {
      // The exceptions of nlohmann::json do not derive from std::runtime_error, so one that got
      // through would miss the catch below and fail the test.
      load({ROOM, std::string(R"({"type":"Monster","name":"m","properties":{"gain":)") + number + "}}"});
      ADD_FAILURE() << number;
    } catch (const std::runtime_error& e) {
      const std::string m = e.what();
      // rfind with a start position of 0 can match at the very beginning alone, which makes this a
      // test for a prefix.
      EXPECT_EQ(m.rfind("vh2_Test: a number out of range", 0), 0u) << m;
      EXPECT_NE(m.find(number), std::string::npos) << m;
      EXPECT_EQ(m.find('\n'), std::string::npos) << m;
    }
  }
}

// What the loader reads otherwise than the map shows it is noted on the object
// (or, for what it passes over, on the level), for vh2tool check.
TEST(LevelLoader, NotesWhatTheMapSaysAndTheLoaderDoesNotRead) {
  // The innermost layer. Its sound would load as an agent if the groups around it were followed
  // all the way down.
  std::string groups = R"({"type":"objectgroup","name":"bottom","objects":[{"type":"Sound","name":"buried"}]})";
  // Counting down wraps from the inside out, so g70 is innermost and g1 outermost, and the number
  // in a name is its depth. With 64 levels allowed, g65 is the first group passed over and the one
  // that carries the note.
  for (int i = 70; i > 0; --i)
    groups = R"({"type":"group","name":"g)" + std::to_string(i) + R"(","layers":[)" + groups + "]}";
  const std::string text = map_of(
      {R"({"type":"Room","name":"first","width":10,"height":10})", ROOM,
       R"({"type":"Player","name":"p1"})", R"({"type":"Player","name":"p2"})",
       R"({"type":"Surface","name":"oval","width":40,"height":20,"ellipse":true})",
       R"({"type":"Surface","name":"round","width":40,"height":20,"ellipse":true,"properties":{"isCircle":true}})",
       R"({"type":"Surface","name":"circle","width":30,"height":30,"ellipse":true,"properties":{"isCircle":true}})",
       R"({"type":"Surface","name":"poly","polygon":[{"x":0,"y":0},{"x":10,"y":0},{"x":0,"y":10}]})",
       R"({"type":"Sound","name":"label","text":{"text":"hello"}})",
       R"({"type":"Monster","name":"turned","rotation":45})",
       R"({"type":"Monster","name":"lined","polyline":[{"x":0,"y":0},{"x":5,"y":5}]})",
       R"({"type":"Monster","name":"values","properties":[{"name":"gain","type":"class","value":{"a":1}},
          {"name":"speed","type":"color","value":"#ff00ff00"},{"name":"beatRadius","value":[1,2]},
          {"name":"sound","type":"class","value":{"a":1}}]})",
       R"({"template":"door.tx","name":"door","x":1,"y":2})",
       R"({"type":"Monster","name":"plain","x":5,"y":5,"properties":{"gain":0.5,"speed":"2"}})"},
      groups + ",");
  auto level = parse_level(text, "vh2_Test");
  // Notes live in three places: on built objects, on unbuilt ones, and on the level for things
  // passed over. Those from the level get their type put in front, so an expectation such as
  // "Room: passed over..." also shows where the note was kept.
  auto notes_of = [&](const std::string& name) {
    std::vector<std::string> out;
    for (const auto* o : level.objects())
      if (o->name == name) out.insert(out.end(), o->notes.begin(), o->notes.end());
    for (const auto& o : level.unbuilt)
      if (o.name == name) out.insert(out.end(), o.notes.begin(), o.notes.end());
    for (const auto& n : level.notes)
      if (n.name == name) out.push_back(n.type + ": " + n.text);
    return out;
  };
  struct Case {
    const char* object;
    std::vector<std::string> notes;
  };
  // An empty list is a check too: p2, circle and plain are read as the map shows them and must
  // stay without notes. The floor of poly is 0x0 because the object gives no width or height,
  // although its polygon spans 10x10. In values, the class value is noted for gain, a number, but
  // not for sound.
  const Case cases[] = {
      {"first", {"Room: passed over: the last Room of the file is the room"}},
      {"p1", {"Player: passed over: the last Player of the file is the player"}},
      {"p2", {}},
      {"oval", {"ellipse read as its bounding rectangle 40x20 (isCircle makes it a circle)"}},
      {"round", {"ellipse 40x20 read as a circle (isCircle): an ellipse is not a circle"}},
      {"circle", {}},
      {"poly", {"polygon not read: the floor is its rectangle 0x0"}},
      {"label", {"a text object read as an agent at its top-left corner"}},
      {"turned", {"rotation 45 not read"}},
      {"lined", {"polyline not read: only a Path reads one"}},
      {"values",
       {"gain: a class value given to a number, read as 0", "speed: a color value given to a number, read as 0",
        "beatRadius: a list value given to a number, read as 0"}},
      {"door", {"template door.tx not read: its type, name and properties are not used"}},
      {"g65", {"group layer: not read: groups nested more than 64 deep"}},
      {"plain", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(notes_of(c.object), c.notes) << c.object;
  // The sound inside the groups that were passed over must not have become an agent.
  EXPECT_EQ(level.agent("buried"), nullptr);
}

TEST(LevelLoader, BpmDefaultsDifferForRoomAndSurface) {
  // The first surface has no properties and shows the defaults. The second gives one tempo as text
  // and one as a number, and both must read back as numbers.
  auto level = load({ROOM, R"({"type":"Surface"})", R"({"type":"Surface","properties":{"tripBPM":"300","runBPM":90}})",
                     R"({"type":"Surface","properties":{"active":"NO"}})"});
  EXPECT_EQ(level.room.get("runBPM"), 180.0);
  // The default tripBPM depends on the class: 280 for the room, 350 for a surface. The default
  // runBPM is 180 for both.
  EXPECT_EQ(level.room.get("tripBPM"), 280.0);
  EXPECT_EQ(level.floors[0].get("runBPM"), 180.0);
  EXPECT_EQ(level.floors[0].get("tripBPM"), 350.0);
  EXPECT_EQ(level.floors[0].get("active"), true);
  EXPECT_EQ(level.floors[1].get("tripBPM"), 300.0);
  EXPECT_EQ(level.floors[1].get("runBPM"), 90.0);
  EXPECT_EQ(level.floors[2].get("active"), false);
  // Surface numbers start at 1 in file order, whereas agent numbers start at 0.
  EXPECT_EQ(level.floors[2].surface_id, 3);
  EXPECT_EQ(level.floors[0].surface_id, 1);
  // The second argument of get is the answer for a key that has neither a value nor a default.
  EXPECT_EQ(level.floors[0].get("missing", 7), 7);
}

TEST(LevelLoader, UnbuiltTypesTakeNoAgentNumber) {
  // Three objects here cannot be built: the NPC, the one without a type and the Door. Two of them
  // stand between agents, where they would leave gaps if they were counted.
  auto level = load({ROOM, R"({"type":"Monster"})", R"({"type":"NPC","name":"npc"})", R"({"type":"Monster"})",
                     R"({"type":"Collectible","name":"key"})", R"({"name":"typeless"})", R"({"type":"Door"})"});
  ASSERT_EQ(level.agents.size(), 3u);
  EXPECT_EQ(level.agents[0].name, "default_agent_0");
  // Default names are made from the agent number, so the second monster is default_agent_1
  // although an NPC stands between the two.
  EXPECT_EQ(level.agents[1].name, "default_agent_1");
  EXPECT_EQ(level.agents[1].agent_id, 1);
  EXPECT_EQ(level.agents[2].name, "key");
  // A named agent uses up a number as well; the name replaces only the default name.
  EXPECT_EQ(level.agents[2].agent_id, 2);
  EXPECT_EQ(level.agents[2].cls, "VGECollectible");
  ASSERT_EQ(level.unbuilt.size(), 3u);
  EXPECT_EQ(level.unbuilt[0].type, "NPC");
  EXPECT_FALSE(level.unbuilt[0].cls);
  EXPECT_EQ(level.unbuilt[1].type, "");
  EXPECT_EQ(level.unbuilt[2].type, "Door");
  // agent returns a pointer into level.agents, not a copy, so it is good only while that vector is
  // left unchanged.
  EXPECT_EQ(level.agent("key"), &level.agents[2]);
  // The search covers built agents; the NPC is in the level, but under unbuilt.
  EXPECT_EQ(level.agent("npc"), nullptr);
}

TEST(LevelLoader, PropertyKeys) {
  auto level = load({ROOM,
                     R"({"type":"Sound","name":"s","properties":{"onXrail":"YES","OnXrail":"1","OnSoundEnd":"Next"}})",
                     R"({"type":"Monster","name":"m","properties":{
                        "OnActivate_2":"ActivateAgentWithName:name=door","CollideRadius":"3","Radius":4,
                        "OnActivate":"A|B:x=1;;|C:p=1=2","collideRadius":"5"}})",
                     R"({"type":"Path","name":"p","properties":{"OnEnter":"Nope","name":7}})",
                     R"({"type":"Player","properties":{"isUnderwater":"YES","startAngle":"90deg"}})",
                     R"({"type":"Surface","properties":{"isUnderwater":"YES","z":"2.9","isCircle":1}})"});
  const auto& sound = level.agents[0];
  EXPECT_EQ(sound.get("onXrail"), true);
  // A key beginning with a capital "On" is taken as a trigger. OnXrail matches no trigger type and
  // is dropped, and does not fall back to the setter that onXrail reaches.
  EXPECT_EQ(sound.dropped_keys, (std::vector<std::string>{"OnXrail"}));
  // OnSoundEnd is a real trigger type, so it goes to triggers and must not show up among the
  // applied values under its lower-case spelling.
  EXPECT_EQ(sound.applied.count("onSoundEnd"), 0u);
  ASSERT_EQ(sound.triggers.size(), 1u);

  const auto& monster = level.agents[1];
  EXPECT_TRUE(monster.dropped_keys.empty());
  EXPECT_EQ(monster.ignored, (std::vector<std::string>{"Radius"}));
  // Both spellings land on collideRadius; the later one in the file wins.
  EXPECT_EQ(monster.get("collideRadius"), 5.0);
  // CollideRadius and collideRadius share one entry, and Radius, which has no setter, adds none.
  EXPECT_EQ(monster.applied.size(), 1u);
  // Triggers grouped by type in the type's order: OnActivate before... its keys in file order.
  std::vector<std::string> keys;
  for (const auto& t : monster.triggers) keys.push_back(t.key + "=" + t.notification_name);
  EXPECT_EQ(keys, (std::vector<std::string>{"OnActivate_2=ActivateAgentWithName", "OnActivate=A"}));
  // The value is split at "|" into three commands. A is good; B has empty parameters after "x=1",
  // and C has two equals signs in one parameter. A bad command is listed with its key and does not
  // take the good one down with it.
  EXPECT_EQ(monster.malformed, (std::vector<std::string>{"OnActivate: B:x=1;;", "OnActivate: C:p=1=2"}));

  const auto& path = level.paths[0];
  // Trigger types depend on the class: a room accepts OnEnter, a path does not.
  EXPECT_EQ(path.dropped_keys, (std::vector<std::string>{"OnEnter"}));
  EXPECT_TRUE(path.triggers.empty());
  EXPECT_EQ(path.get("name"), 7);  // unconverted

  // The player's isUnderwater is an integer, and "YES" has no leading digits, so it reads as 0.
  // The same text on the surface below is a boolean and reads as true.
  EXPECT_EQ(level.player->get("isUnderwater"), 0);
  // Needed beside the comparison above, because in this JSON library 0 and 0.0 compare equal.
  EXPECT_TRUE(level.player->get("isUnderwater").is_number_integer());
  EXPECT_EQ(level.player->get("startAngle"), 90.0);
  EXPECT_EQ(level.floors[0].get("isUnderwater"), true);
  // Text is read as a whole number up to the first character that does not fit, so "2.9" gives 2.
  EXPECT_EQ(level.floors[0].z, 2);
  EXPECT_TRUE(level.floors[0].is_circle);
  EXPECT_EQ(level.floors[0].get("z"), 2);
}

TEST(LevelLoader, RoomPropertiesReverbAndInactivitySounds) {
  auto level = load({R"({"type":"Room","width":100,"height":100,"properties":{
      "reverbRoomSize":"3","reverbVolume":9,"inactivitySounds":["a","b"],"OnEnter":"Hello",
      "isInfinite":"yes","hitWallSound":{"k":1},"OnFoo":"x"}})"});
  // The map sets the first and last values, one as text and one as a number; the middle one is not
  // given and stays at 50.
  EXPECT_EQ(level.reverb, (Reverb{3.0, 50.0, 9.0}));  // not clamped here
  ASSERT_TRUE(level.inactivity_sound_list);
  EXPECT_EQ(*level.inactivity_sound_list, Json::parse(R"(["a","b"])"));
  EXPECT_EQ(level.room.get("inactivitySounds"), Json::parse(R"(["a","b"])"));
  EXPECT_EQ(level.room.get("isInfinite"), true);
  EXPECT_EQ(level.room.get("hitWallSound"), Json::parse(R"({"k":1})"));
  // The reverb keys count as ignored because the room has no setter for them, even though
  // level.reverb has taken their values.
  EXPECT_EQ(level.room.ignored, (std::vector<std::string>{"reverbRoomSize", "reverbVolume"}));
  EXPECT_EQ(level.room.dropped_keys, (std::vector<std::string>{"OnFoo"}));
  ASSERT_EQ(level.room.triggers.size(), 1u);
  EXPECT_EQ(level.room.triggers[0].notification_name, "Hello");

  auto plain = load({ROOM});
  // A room without properties gets the standard reverb, and the sound list and the player stay
  // unset, not empty.
  EXPECT_EQ(plain.reverb, ROOM_REVERB);
  EXPECT_FALSE(plain.inactivity_sound_list);
  EXPECT_FALSE(plain.player);
}

TEST(LevelLoader, LayersAndTheirOrder) {
  // A room of 2x2 in a tile layer, which would move the centre to (1, 1) if it were read. The
  // trailing comma joins it to the layers that follow.
  const std::string tiles = R"({"type":"tilelayer","name":"floor","objects":[{"type":"Room","width":2,"height":2}]},)";
  // A layer without a type counts as an object layer if it has objects, and groups are followed
  // where they stand. Objects that are null and an entry that is no object, the 5, are skipped
  // without an error.
  std::string text = R"({"layers":[)" + tiles + R"(
    {"name":"untyped","objects":[)" + ROOM + R"(,{"type":"Sound","name":"a"}]},
    {"type":"group","name":"g","layers":[
      {"type":"objectgroup","name":"inner","objects":[{"type":"Sound","name":"b"}]},
      {"type":"group","layers":[{"type":"objectgroup","name":"deeper","objects":[{"type":"Sound","name":"c"}]}]}]},
    {"type":"objectgroup","name":"last","objects":null},
    {"type":"objectgroup","name":"zz","objects":[{"type":"Sound","name":"d"}, 5]}]})";
  auto level = parse_level(text, "L");
  EXPECT_EQ(level.mid, (Point{300, 350}));  // the tile layer's room is never seen
  std::vector<std::string> got;
  // The layer recorded is the object layer that directly holds the object, not a group around it:
  // b is in "inner", not in "g".
  for (const auto& a : level.agents) got.push_back(a.name + "@" + a.layer);
  EXPECT_EQ(got, (std::vector<std::string>{"a@untyped", "b@inner", "c@deeper", "d@zz"}));
  EXPECT_EQ(level.room.layer, "untyped");
}

TEST(LevelLoader, BothPropertyFormsLoadTheSame) {
  // The keys cover each way a property can go: a converted number, a good trigger, a boolean, a
  // key without a setter, an unknown trigger, plain text and a malformed trigger.
  const std::string map_form = R"({"type":"Monster","name":"m","x":1,"y":2,"properties":{
      "speed":"2.5","OnActivate":"Go:n=1","active":false,"Radius":1,"OnNothing":"x","soundList":"a,b","OnActivate_2":"Bad:"}})";
  const std::string array_form = R"({"type":"Monster","name":"m","x":1,"y":2,"properties":[
      {"name":"speed","type":"string","value":"2.5"},
      {"name":"OnActivate","type":"string","value":"Go:n=1"},
      {"name":"active","type":"bool","value":false},
      {"name":"Radius","type":"int","value":1},
      {"name":"OnNothing","type":"string","value":"x"},
      {"name":"soundList","type":"string","value":"a,b"},
      {"name":"OnActivate_2","type":"string","value":"Bad:"}]})";
  // load returns a temporary, so the agent is copied out of it; a reference would dangle after
  // this line.
  auto a = load({ROOM, map_form}).agents.at(0);
  auto b = load({ROOM, array_form}).agents.at(0);
  EXPECT_EQ(a.raw, b.raw);
  // The keys keep their order in the file; sorted, "OnActivate" would come first. Rules such as
  // the later spelling winning rest on this.
  EXPECT_EQ(a.raw.begin().key(), "speed");
  EXPECT_EQ(a.applied, b.applied);
  // The text "2.5" has become a number, while the list of sounds stays the text it was.
  EXPECT_EQ(a.applied, Json::parse(R"({"speed":2.5,"active":false,"soundList":"a,b"})"));
  EXPECT_EQ(a.ignored, b.ignored);
  EXPECT_EQ(a.dropped_keys, b.dropped_keys);
  EXPECT_EQ(a.triggers, b.triggers);
  EXPECT_EQ(a.malformed, b.malformed);
  // A colon with no parameters after it makes a command malformed.
  EXPECT_EQ(b.malformed, (std::vector<std::string>{"OnActivate_2: Bad:"}));
  // Tiled 1.9 wrote the type as "class".
  auto c = load({ROOM, R"({"class":"Monster","name":"c"})"});
  ASSERT_EQ(c.agents.size(), 1u);
  EXPECT_EQ(c.agents[0].name, "c");
}

TEST(LevelLoader, ObjectsInOrderAndLevelPath) {
  auto level = load({R"({"type":"Player"})", R"({"type":"Sound","name":"a"})", R"({"type":"Surface","name":"f"})",
                     R"({"type":"Path","name":"p"})", ROOM});
  std::vector<std::string> types;
  for (const auto* o : level.objects()) types.push_back(o->type);
  // objects gives a fixed order by kind, whatever the order in the file: here the room is written
  // last and listed first, and the player the other way round.
  EXPECT_EQ(types, (std::vector<std::string>{"Room", "Path", "Surface", "Sound", "Player"}));
  // level_path only puts the path together; none of these files exist. The third argument replaces
  // the default folder "vesperhollow2".
  EXPECT_EQ(level_path("bundle", "vh2_1"), std::filesystem::path("bundle") / "levels" / "vesperhollow2" / "vh2_1.json");
  EXPECT_EQ(level_path("b", "x", "other"), std::filesystem::path("b") / "levels" / "other" / "x.json");
}

TEST(LevelLoader, LoadsThroughTheDataPack) {
  test::TempDir dir;
  auto text = map_of({ROOM});
  // The level exists only inside the pack, under a path relative to the mount point; no such file
  // is written to disk. The mount point and that path together must equal what level_path returns.
  datapack::mount(std::make_shared<const Pack>(build_pack({{"levels/vesperhollow2/vh2_Packed.json",
                                                            Bytes(text.begin(), text.end())}})),
                  dir / "bundle");
  auto level = load_level(level_path(dir / "bundle", "vh2_Packed"));
  // Without a second argument the level is named after its file, less the extension.
  EXPECT_EQ(level.name, "vh2_Packed");
  EXPECT_EQ(load_level(level_path(dir / "bundle", "vh2_Packed"), "other").room.name, "other");
  EXPECT_THROW(load_level(level_path(dir / "bundle", "vh2_Missing")), FileNotFoundError);
  // Loading the same path again afterwards shows that the level came from the pack, and the tests
  // that follow start without a mount.
  datapack::unmount();
  EXPECT_THROW(load_level(level_path(dir / "bundle", "vh2_Packed")), FileNotFoundError);
}

TEST(SetterSchema, ClassesAnswerTheirOwnAndTheirBasesKeys) {
  using A = ArgType;
  // An empty type means the class has no setter for the key, as for an unknown class or an empty
  // key. The type belongs to class and key together: isUnderwater is an integer for the player and
  // a boolean for a surface.
  struct Case {
    const char* cls;
    const char* key;
    std::optional<A> type;
  } cases[] = {
      {"VGELevel", "runBPM", A::Float},          {"VGELevel", "name", A::Object},
      {"VGELevel", "position", A::Point},        {"VGELevel", "rectangle", A::Rect},
      {"VGELevel", "inactivityTime", A::Float},  {"VGESurface", "inactivityTime", std::nullopt},
      {"VGEPath", "position", std::nullopt},     {"VGEPath", "name", A::Object},
      {"VGESound", "gain", A::Float},            {"VGESound", "looping", A::Boolean},
      {"VGESound", "collideRadius", A::Float},   {"VGESound", "collectSound", std::nullopt},
      {"VGEPlayer", "isUnderwater", A::Integer}, {"VGESurface", "isUnderwater", A::Boolean},
      {"VGEPlayer", "speed", std::nullopt},      {"VGEFollower", "collectSound", std::nullopt},
      {"VGEFireworks", "collectWithLeftHand", A::Boolean},
      {"VGEEnemy", "initialPosition", A::Point}, {"VGEEnemy", "soundPriority", A::Integer},
      {"VGECollectible", "nextCollectible", A::Object},
      {"VGECollectible", "CollectGain", A::Float},  // the first letter is upper-cased for the setter
      {"VGESurface", "stepTriggerOdds", A::Integer}, {"VGELevel", "", std::nullopt},
      {"NoSuchClass", "name", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(setter_type(c.cls, c.key), c.type) << c.cls << "." << c.key;
  EXPECT_EQ(SETTERS().size(), 9u);
  EXPECT_EQ(SETTERS().at("VGEPath").size(), 1u);
  EXPECT_EQ(setter_for("collideRadius"), "setCollideRadius:");
  EXPECT_EQ(setter_for("CollideRadius"), "setCollideRadius:");
  // An empty key has no first letter to upper-case and must still give a result.
  EXPECT_EQ(setter_for(""), "set:");
}

TEST(SetterSchema, ConversionsByArgumentType) {
  using A = ArgType;
  // Text is read as far as it makes sense for the type: "12.5px" is 12.5 as a float, and "1e3" is
  // 1 as an integer because reading stops at the "e". A boolean of 0.5 is false although it is not
  // zero. Objects, points and rectangles pass through unchanged.
  struct Case {
    A type;
    Json in, out;
  } cases[] = {
      {A::Float, "12.5px", 12.5},   {A::Float, true, 1.0},       {A::Float, nullptr, 0.0},
      {A::Integer, 2.7, 2},         {A::Integer, "-7x", -7},     {A::Integer, "1e3", 1},
      {A::Boolean, "YES", true},    {A::Boolean, 0.5, false},    {A::Boolean, "007", true},
      {A::Object, "12.5px", "12.5px"}, {A::Point, "{1, 2}", "{1, 2}"},
      {A::Rect, Json::array({1, 2}), Json::array({1, 2})},
  };
  for (const auto& c : cases) {
    auto got = kvc_value(c.type, c.in);
    EXPECT_EQ(got, c.out) << c.in;
    // Numbers of different kinds compare equal in this library, so without this check an integer
    // setter could return 2.0 for 2 unnoticed.
    EXPECT_EQ(got.type(), c.out.type()) << c.in;
  }
}

}  // namespace
}  // namespace vh2
