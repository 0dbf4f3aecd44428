// vh2tool as a whole process, on real files in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "assets/bytes.h"
#include "assets/nib_writer.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Runs the built vh2tool as a child process and hands back its exit code, output and error output.
// The list is taken by value, so putting the program's path in front as argv[0] changes this
// function's own copy and not the caller's.
test::ProcessResult tool(std::vector<std::string> args) {
  args.insert(args.begin(), VH2TOOL_EXE);
  return test::run_process(args);
}

// GoogleTest builds a new fixture for each TEST_F, so SetUp writes a new set of files every time,
// and a test may add or overwrite files without another test seeing it. The bundle folder holds
// well-formed input; the files beside it are broken in one way each, and the error test relies on
// that.
class Vh2Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made to give exactly four notes: the key Radius, the unknown event OnXyz, the statement
    // Bad:k after the |, and the NPC, which is not built. The statement Go passes without a note,
    // and the Monster is the one agent counted. Adding an object here changes the counts that the
    // reader test expects.
    dir.write("bundle/levels/vesperhollow2/vh2_1.json",
              R"({"layers":[{"type":"objectgroup","name":"main","objects":[
                   {"type":"Room","x":0,"y":0,"width":100,"height":100},
                   {"type":"Monster","name":"m","properties":{"Radius":1,"OnXyz":"a","OnActivate":"Go|Bad:k"}},
                   {"type":"NPC","name":"npc"}]}]})");
    // The sound names no extension, and the playlist reader is expected to print it as
    // sounds/door.m4a. The nested playlist is an include, printed as Steps without its
    // .AURPlayListModel#0 ending.
    dir.write("bundle/meta/AURPlayListModel/vh2_1.AURPlayListModel#0.sexp",
              R"((playlist (name "vh2_1") (sound (spatialized yes) (gain 0.5) (bundle (path "sounds") (name "door")))
                           (playlist (name "Steps.AURPlayListModel#0"))))");
    // Cellar, at menu position 4, is written before Intro, at position 1, so a reader that kept
    // the order of the file would fail the order check. Cellar has an altName and no unlocked key
    // and is shown as "Cellar; locked"; Intro has no altName and is shown by its file name.
    dir.write("bundle/levels/vesperhollow2_hubList.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
 <key>b</key><dict><key>fileName</key><string>vh2_Cellar</string><key>positionInMenu</key><integer>4</integer>
   <key>altName</key><string>Cellar</string></dict>
 <key>a</key><dict><key>fileName</key><string>vh2_Intro</string><key>positionInMenu</key><integer>1</integer>
   <key>unlocked</key><true/></dict>
</dict></plist>)");
    // The string is added first because the label refers to it through the value that add returns.
    // This makes the two objects and one text that the nib command reports.
    nib::ArchiveBuilder b;
    auto s = b.add("NSString", {{"NS.bytes", std::string("Wear headphones.")}});
    b.add("UILabel", {{"UIText", nib::ObjectRef{s}}});
    auto bytes = nib::encode(b.archive());
    // The string is built from a pair of iterators, so zero bytes inside the archive are kept;
    // building it from a bare pointer would stop at the first one.
    dir.write("bundle/CreditsViewController.nib", std::string(bytes.begin(), bytes.end()));
    dir.write("not-a-pack", "hello");
    // Ends inside the layers array, so it fails in the JSON parser. The roomless file below parses
    // well and fails later, when the level turns out to have no Room.
    dir.write("broken.json", "{\"layers\": [");
    dir.write("roomless.json", "{\"layers\": []}");
    // Two brackets open and one closes, which is what the "unbalanced (" error needs.
    dir.write("broken.sexp", "(playlist (name x)");
    // The start of a level, left open after the Room and its comma. What is joined to it must add
    // an object and then close the object list, the layer, the layer list and the document with
    // ]}]}.
    const std::string room = R"({"layers":[{"type":"objectgroup","name":"main","objects":[)"
                             R"({"type":"Room","x":0,"y":0,"width":100,"height":100},)";
    // 60000 nested arrays, far past the limit of 512 that the error names. The depth is there so
    // that a reader that recursed without a limit would risk running out of stack instead of
    // reporting an error.
    dir.write("deep.json", room + R"({"type":"Monster","name":"m","properties":{"gain":)" + std::string(60000, '[') +
                               std::string(60000, ']') + "}}]}]}");
    // 1e400 is well-formed JSON but larger than a double can hold, whose largest value is about
    // 1.8e308, so the level must be refused as out of range and not read as infinity.
    dir.write("huge.json", room + R"({"type":"Monster","name":"m","properties":{"gain":1e400}}]}]})");
  }
  // The tool repeats a path in its messages as it was given, so the tests build both the argument
  // and the expected message with this.
  std::string p(const std::string& name) const { return (dir / name).string(); }
  TempDir dir{"vh2tool"};
};

TEST_F(Vh2Tool, HelpForTheToolAndEveryCommand) {
  auto r = tool({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  for (const char* command : {"pack", "list", "cat", "check", "playlist", "hub", "nib"}) {
    // The two spaces before and the one after tie the match to the command's own entry in the
    // list; the bare word "pack" could also turn up in a description.
    EXPECT_NE(r.out.find(std::string("  ") + command + " "), std::string::npos) << command << " missing from\n" << r.out;
    auto h = tool({command, "--help"});
    EXPECT_EQ(h.exit_code, 0) << command;
    // rfind with position 0 can match at the very start alone, so this is a prefix test: the usage
    // line must come first, and on standard output, since help that was asked for is not an error.
    EXPECT_EQ(h.out.rfind(std::string("usage: vh2tool ") + command, 0), 0u) << h.out;
  }
  // No command at all is a usage error and exits with 2, the same as an unknown command; 1 is kept
  // for input that cannot be read or used.
  EXPECT_EQ(tool({}).exit_code, 2);
  auto unknown = tool({"frobnicate"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("vh2tool: unknown command 'frobnicate'"), std::string::npos);
}

TEST_F(Vh2Tool, PackListCat) {
  auto packed = tool({"pack", p("bundle"), p("game.pak")});
  // An ASSERT, because the rest of the test reads the pack that this run writes.
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  // The four files are the level, the playlist, the hub list and the nib. The broken files lie
  // beside the bundle folder, not in it, and so are not packed.
  EXPECT_EQ(packed.out, "packed 4 files into " + p("game.pak") + "\n");

  auto list = tool({"list", p("game.pak")});
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_NE(list.out.find("  levels/vesperhollow2/vh2_1.json\n"), std::string::npos) << list.out;
  // One line for each packed file and nothing else: a heading or a total would make the count of
  // line ends more than 4.
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 4);

  // The path is asked for in a different case from the one it was packed under, so this also
  // checks that looking up a file in a pack ignores case.
  auto cat = tool({"cat", p("game.pak"), "META/aurplaylistmodel/VH2_1.AURPlayListModel#0.sexp"});
  EXPECT_EQ(cat.exit_code, 0);
  EXPECT_EQ(cat.out, test::read_file(dir / "bundle/meta/AURPlayListModel/vh2_1.AURPlayListModel#0.sexp"));
  auto nib = tool({"cat", p("game.pak"), "CreditsViewController.nib"});
  EXPECT_EQ(nib.out, test::read_file(dir / "bundle/CreditsViewController.nib"));  // binary survives

  // A pack cut short: the file at its end is not printed in part.
  auto bytes = test::read_file(dir / "game.pak");
  // Dropping three bytes harms the file whose data lies at the end of the pack and leaves the
  // earlier ones whole. The expectations below depend on the playlist being that last file, so a
  // bundle file that sorts after it would have to take its place in this test.
  dir.write("short.pak", bytes.substr(0, bytes.size() - 3));
  const std::string last = "meta/AURPlayListModel/vh2_1.AURPlayListModel#0.sexp";  // last in path order
  auto cut = tool({"cat", p("short.pak"), last});
  EXPECT_EQ(cut.exit_code, 1);
  // The tool has to find out that the file is short before it writes anything, so that output sent
  // to a file never holds a part that looks complete.
  EXPECT_EQ(cut.out, "");
  EXPECT_EQ(cut.err, "vh2tool cat: '" + last + "' is cut short in " + p("short.pak") + "\n");
  // A file stored before the cut still comes out in full from the same short pack, so the damage
  // is judged file by file and not for the pack as a whole.
  EXPECT_EQ(tool({"cat", p("short.pak"), "CreditsViewController.nib"}).out, nib.out);
}

TEST_F(Vh2Tool, CheckNotesWhatTheGameReadsOtherwise) {
  // Here properties is a list of name, type and value, while the level in SetUp has it as a plain
  // object; check reads both forms. The Room named "old" comes first so that the later one
  // replaces it.
  dir.write("odd.json", R"({"layers":[{"type":"objectgroup","name":"main","objects":[
      {"type":"Room","name":"old","width":10,"height":10},
      {"type":"Room","x":0,"y":0,"width":100,"height":100},
      {"type":"Surface","name":"pond","width":40,"height":20,"ellipse":true},
      {"type":"Monster","name":"m","rotation":90,"properties":[{"name":"gain","type":"color","value":"#ff0000"}]}]}]})");
  auto r = tool({"check", p("odd.json")});
  // Notes are not failures: the exit code stays 0 however many are printed.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The lines are matched with their indent and line end, so extra words in a note would fail. The
  // closing "4 notes" shows that these four are all there are.
  for (const std::string line :
       {"  Room \"old\" in layer \"main\": passed over: the last Room of the file is the room\n",
        "  Surface \"pond\" in layer \"main\": ellipse read as its bounding rectangle 40x20 (isCircle makes it a circle)\n",
        "  Monster \"m\" in layer \"main\": rotation 90 not read\n",
        "  Monster \"m\" in layer \"main\": gain: a color value given to a number, read as 0\n", "  4 notes\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " not in\n" << r.out;
  }
}

TEST_F(Vh2Tool, ReadersPrintWhatTheGameReads) {
  // One row for each reading command, run on the well-formed files from SetUp. The lines are
  // looked for one by one, so a row says nothing about their order unless a single entry spans two
  // lines, as "includes: 1" and Steps do.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;  // each must appear in the output
  } cases[] = {
      {{"check", p("bundle/levels/vesperhollow2/vh2_1.json")},
       {"level vh2_1: 0 floors, 0 paths, 1 agents, no player", "Monster \"m\" in layer \"main\": ignored key Radius",
        "dropped key OnXyz", "malformed statement OnActivate: Bad:k", "NPC \"npc\" in layer \"main\": not built",
        "  4 notes"}},
      {{"playlist", p("bundle/meta/AURPlayListModel/vh2_1.AURPlayListModel#0.sexp")},
       {"playlist: vh2_1", "  door  sounds/door.m4a spatialized gain=0.5", "includes: 1\n  Steps\n"}},
      {{"hub", p("bundle/levels/vesperhollow2_hubList.plist")},
       {"Play Level 1: vh2_Intro\n", "Level 4: Cellar; locked\n"}},
      {{"nib", p("bundle/CreditsViewController.nib")}, {"2 objects, 1 texts", "Wear headphones."}},
  };
  for (const auto& c : cases) {
    auto r = tool(c.args);
    EXPECT_EQ(r.exit_code, 0) << c.args[0] << ": " << r.err;
    // What check has to say about a level belongs on standard output; even the level with four
    // notes must leave the error output empty.
    EXPECT_EQ(r.err, "") << c.args[0];
    for (const auto& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << " not in\n" << r.out;
  }
  // The hub list puts Intro before Cellar.
  auto hub = tool({"hub", p("bundle/levels/vesperhollow2_hubList.plist")});
  // Compares where each name first appears, since the loop above would pass with the two levels in
  // either order.
  EXPECT_LT(hub.out.find("vh2_Intro"), hub.out.find("Cellar"));
}

// A gain above a sound's maximum gain is heard at the maximum: check names each
// one, and an agent whose maximum the agent tweaks raise may go up to it.
TEST_F(Vh2Tool, CheckWarnsOfGainsAboveTheMaximumGain) {
  // Two agents pin the limit from both sides. The maximum for door_closed is 5, so its gain of 4
  // passes and its finalGain of 6 is named. The others have a maximum of 1: deathGain 1.0 and the
  // gains of "quiet" equal it and pass, as does the gain of 0.9 on "memory". That leaves 1.5, 1.6,
  // 6, 2.5 and 2.5, five notes.
  dir.write("gains/vh2_Intro.json",
            R"({"layers":[{"type":"objectgroup","name":"main","objects":[
                 {"type":"Room","x":0,"y":0,"width":100,"height":100},
                 {"type":"Surface","name":"basin","x":0,"y":0,"width":10,"height":10,
                  "properties":{"gain":1.5,"deathGain":1.0}},
                 {"type":"Sound","name":"narrator","properties":{"gain":1.6,"finalGain":0.5}},
                 {"type":"Sound","name":"quiet","properties":{"gain":1.0,"finalGain":1.0}},
                 {"type":"Sound","name":"door_closed","properties":{"gain":4.0,"finalGain":6.0}},
                 {"type":"Collectible","name":"memory","properties":{"gain":0.9,"collectGain":2.5}},
                 {"type":"Monster","name":"listener","properties":{"gain":2.5}}]}]})");
  auto r = tool({"check", p("gains/vh2_Intro.json")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const char* expected[] = {
      "Surface \"basin\" in layer \"main\": gain 1.5 is above its maximum gain 1; the engine plays it no louder than 1",
      "Sound \"narrator\" in layer \"main\": gain 1.6 is above its maximum gain 1",
      "Sound \"door_closed\" in layer \"main\": finalGain 6 is above its maximum gain 5",
      "Collectible \"memory\" in layer \"main\": collectGain 2.5 is above its maximum gain 1",
      "Monster \"listener\" in layer \"main\": gain 2.5 is above its maximum gain 1",
      "  5 notes\n",
  };
  for (const auto* line : expected) EXPECT_NE(r.out.find(line), std::string::npos) << line << " not in\n" << r.out;
  // The entries for door_closed and memory run on to the key, because both agents do have a note,
  // but for finalGain and collectGain. The text ": gain" does not match ": finalGain", so it
  // catches just the note that must not be there.
  for (const auto* quiet : {"\"quiet\"", "door_closed\" in layer \"main\": gain", "deathGain", "memory\" in layer \"main\": gain"}) {
    EXPECT_EQ(r.out.find(quiet), std::string::npos) << quiet << " in\n" << r.out;
  }
}

// A statement that plays a sound plays one of the bank's, whose maximum gain is
// 1: check names each gain above it, wherever the statement is.
TEST_F(Vh2Tool, CheckWarnsOfStatementGainsAboveTheMaximumGain) {
  // The Room has no name and is reported under the level's name, "statements", taken from the
  // file. Statements are parted by | and their values by ;. Of the gains, 1.6, 1.2 and 2.5 are
  // above 1 and are named; 1, 0.5 and the statement with no gain are not.
  dir.write("statements.json",
            R"({"layers":[{"type":"objectgroup","name":"main","objects":[
                 {"type":"Room","x":0,"y":0,"width":100,"height":100,
                  "properties":{"OnEnter":"PlaySound:soundName=welcome;gain=1.6"}},
                 {"type":"Sound","name":"door","properties":{"soundList":"creak",
                  "OnActivate":"PlaySound:soundName=a;gain=1.2|PlaySound:soundName=b;gain=1|PlaySound:soundName=c",
                  "OnSoundEnd":"PlaySpatialSoundOnAgentWithName:agentName=door;soundName=bell;gain=2.5;count=1"}},
                 {"type":"Surface","name":"grass","x":0,"y":0,"width":10,"height":10,
                  "properties":{"OnEnter":"PlaySpatialSoundOnAgentWithName:agentName=door;soundName=d;gain=0.5"}}]}]})");
  auto r = tool({"check", p("statements.json")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const char* expected[] = {
      "Room \"statements\" in layer \"main\": OnEnter: PlaySound gain 1.6 is above the maximum gain 1",
      "Sound \"door\" in layer \"main\": OnActivate: PlaySound gain 1.2 is above the maximum gain 1",
      ("Sound \"door\" in layer \"main\": OnSoundEnd: PlaySpatialSoundOnAgentWithName gain 2.5 is above the maximum "
       "gain 1"),
      "  3 notes\n",
  };
  for (const auto* line : expected) EXPECT_NE(r.out.find(line), std::string::npos) << line << " not in\n" << r.out;
  // The space after "gain 1 " matters: it finds a note about a gain of exactly 1, but not "gain
  // 1.6 " or "gain 1.2 ", which are expected.
  for (const auto* quiet : {"gain 1 ", "gain 0.5", "grass"})
    EXPECT_EQ(r.out.find(quiet), std::string::npos) << quiet << " in\n" << r.out;
}

// The episode's levels give check nothing to say: a note there is something
// the game passes over or plays otherwise than the level means.
TEST(Vh2ToolEpisode, TheEpisodesLevelsCheckWithoutNotes) {
  // The first two entries are the program and the command, so the number of levels is the size
  // less 2. Everything in the folder is passed to check, so a file there that is not a level would
  // break the count.
  std::vector<std::string> args = {VH2TOOL_EXE, "check"};
  for (const auto& e : fs::directory_iterator(EPISODE_LEVELS)) args.push_back(e.path().string());
  // Without this an empty folder would leave no level to check, and the test would no longer say
  // anything about the episode.
  ASSERT_GT(args.size(), 2u);
  auto r = test::run_process(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::size_t levels = 0;
  // Counts the levels that end in "0 notes": with 5 arguments, 3 levels were given and 3 such
  // lines must be found. Comparing counts catches a level with notes even though check still exits
  // with 0.
  for (std::size_t at = r.out.find("  0 notes\n"); at != std::string::npos; at = r.out.find("  0 notes\n", at + 1))
    ++levels;
  EXPECT_EQ(levels, args.size() - 2) << r.out;
}

#ifdef EPISODE_BUNDLE
// In the bundle this tree made, every sound the levels declare has its kind
// and every speech sound its words: check has nothing to say there either.
TEST(Vh2ToolEpisode, TheEpisodesBundleChecksWithoutNotes) {
  // The levels are named where they lie in the bundle, under levels/vesperhollow2, which lets
  // check find the bundle's sound table without --data.
  std::vector<std::string> args = {VH2TOOL_EXE, "check"};
  for (const auto& e : fs::directory_iterator(fs::path(EPISODE_BUNDLE) / "levels" / "vesperhollow2"))
    args.push_back(e.path().string());
  ASSERT_GT(args.size(), 2u);
  auto r = test::run_process(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The count below would fail on such a note too; looking for it by itself makes a sound without
  // a kind plain in the failure.
  EXPECT_EQ(r.out.find("no kind in"), std::string::npos) << r.out;
  std::size_t levels = 0;
  for (std::size_t at = r.out.find("  0 notes\n"); at != std::string::npos; at = r.out.find("  0 notes\n", at + 1))
    ++levels;
  EXPECT_EQ(levels, args.size() - 2) << r.out;
}
#endif

// A blank sound name where a sound is wanted plays nothing, and a path that is
// not in the level stops whoever is sent along it: check names both.
TEST_F(Vh2Tool, CheckNotesEmptySoundNamesAndUnknownPaths) {
  // Five names are wrong: the blank soundName, the path "rnd", the gap that the doubled & leaves
  // between door_a and door_b, the missing soundName on "quiet", which counts as empty, and the
  // blank path name. The path "round" and the sounds bell and hum are right and must stay out of
  // the output.
  dir.write("names.json", R"({"layers":[{"type":"objectgroup","name":"main","objects":[
      {"type":"Room","x":0,"y":0,"width":100,"height":100},
      {"type":"Path","name":"round","x":0,"y":0,"polyline":[{"x":0,"y":0},{"x":10,"y":0}]},
      {"type":"Sound","name":"door","properties":{"soundList":"door_a&&door_b",
        "OnActivate":"PlaySound:soundName=|FollowPathWithName:name=round",
        "OnSoundEnd":"PlaySpatialSoundOnAgentWithName:agentName=door;soundName=bell|FollowPathWithName:name=rnd"}},
      {"type":"Sound","name":"quiet","properties":{"soundList":"hum",
        "OnActivate":"PlaySpatialSoundOnAgentWithName:agentName=quiet|MakePlayerFollowPathWithName:name="}}]}]})");
  auto r = tool({"check", p("names.json")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const char* expected[] = {
      "Sound \"door\" in layer \"main\": OnActivate: PlaySound has an empty sound name; it plays nothing",
      ("Sound \"door\" in layer \"main\": OnSoundEnd: FollowPathWithName names path \"rnd\", which the level does "
       "not have; the walk stops"),
      "Sound \"door\" in layer \"main\": soundList \"door_a&&door_b\" has an empty sound name",
      "Sound \"quiet\" in layer \"main\": OnActivate: PlaySpatialSoundOnAgentWithName has an empty sound name",
      "Sound \"quiet\" in layer \"main\": OnActivate: MakePlayerFollowPathWithName names path \"\"",
      "  5 notes\n",
  };
  for (const auto* line : expected) EXPECT_NE(r.out.find(line), std::string::npos) << line << " not in\n" << r.out;
  for (const auto* quiet : {"name=round", "path \"round\"", "soundName=bell", "\"hum\""})
    EXPECT_EQ(r.out.find(quiet), std::string::npos) << quiet << " in\n" << r.out;
}

// With the level's data root, check notes each sound of the level's
// playlists (and their includes) that the data's sound table gives no kind,
// and each speech sound it gives no words: without the table, every sound.
TEST_F(Vh2Tool, CheckNotesSoundsWithoutAKindOrACaption) {
  // Unlike the string of the same name in SetUp, this is a complete level. It holds nothing but
  // the Room, so the notes come from the playlists and the sound table.
  const std::string room = R"({"layers":[{"type":"objectgroup","name":"main","objects":[)"
                           R"({"type":"Room","x":0,"y":0,"width":100,"height":100}]}]})";
  dir.write("data/levels/vesperhollow2/vh2_k.json", room);
  // The playlist is tied to the level by its file name. It holds a sound whose name marks it as
  // speech, a plain one, one that has no file, and an include, so that the notes have to follow
  // the include into steps.
  dir.write("data/meta/AURPlayListModel/vh2_k.AURPlayListModel#0.sexp",
            R"((playlist (name "vh2_k") (sound (bundle (path "sounds") (name "1_SPEECH_gate") (extension "wav")))
                 (sound (bundle (path "sounds") (name "door") (extension "wav")))
                 (sound (bundle (path "sounds") (name "gone") (extension "wav")))
                 (playlist (name "steps.AURPlayListModel#0"))))");
  dir.write("data/meta/AURPlayListModel/steps.AURPlayListModel#0.sexp",
            R"((playlist (name "steps") (sound (bundle (path "sounds") (name "step_a") (extension "wav")))))");
  // "gone" is left out on purpose. It is declared in the playlist but has no file, and check must
  // not bring it up as a sound without a kind.
  for (const char* f : {"1_SPEECH_gate", "door", "step_a"}) dir.write("data/sounds/" + std::string(f) + ".wav", "RIFF");
  dir.write("elsewhere.json", room);
  const std::string level = p("data/levels/vesperhollow2/vh2_k.json");
  const std::string table = "meta/sounds.json";
  struct Case {
    const char* what;
    std::string table;  // empty: no file
    std::vector<std::string> args;
    std::vector<std::string> notes;
  };
  // With no table, three sounds give four notes, because 1_SPEECH_gate is taken for speech by its
  // name and then lacks a caption as well. In the second row the table makes door speech, and the
  // table wins over the name, so the one note is about its caption.
  const Case cases[] = {
      {"no table", "", {level},
       {"sound \"1_SPEECH_gate\" of playlist vh2_k: no kind in " + table + "; its name makes it speech",
        "sound \"1_SPEECH_gate\" of playlist vh2_k: a speech sound with no caption in " + table,
        "sound \"door\" of playlist vh2_k: no kind in " + table + "; its name makes it effect",
        "sound \"step_a\" of playlist steps: no kind in " + table + "; its name makes it footstep"}},
      {"a door of speech without words",
       R"({"kinds": {"1_SPEECH_gate": "speech", "door": "speech", "step_a": "footstep"},
           "captions": {"1_SPEECH_gate": "The gate is shut."}})",
       {level},
       {"sound \"door\" of playlist vh2_k: a speech sound with no caption in " + table}},
      {"all said", R"({"kinds": {"1_SPEECH_gate": "speech", "door": "effect", "step_a": "footstep"},
                       "captions": {"1_SPEECH_gate": "The gate is shut."}})",
       {level}, {}},
      // A level file outside a data root is checked against the root named.
      {"named root, no table", "", {"--data", p("data"), p("elsewhere.json")},
       {"sound \"door\" of playlist elsewhere: no kind in " + table + "; its name makes it effect"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the table of the row before, so that a row with an empty table really runs without
    // one. Removing a file that is not there is no error.
    fs::remove(dir / "data/meta/sounds.json");
    if (!c.table.empty()) dir.write("data/meta/sounds.json", c.table);
    // The copy still has the name vh2_k inside, yet the note is expected to say "playlist
    // elsewhere": the name in a note comes from the playlist's file and not from its contents.
    if (c.args.front() == "--data") {
      // The playlist the level's name finds.
      fs::copy_file(dir / "data/meta/AURPlayListModel/vh2_k.AURPlayListModel#0.sexp",
                    dir / "data/meta/AURPlayListModel/elsewhere.AURPlayListModel#0.sexp",
                    fs::copy_options::overwrite_existing);
    }
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = tool(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const auto& note : c.notes) EXPECT_NE(r.out.find("  " + note + "\n"), std::string::npos) << note << " not in\n" << r.out;
    // The --data row lists just one of the notes it causes, so its total is not compared. The
    // other rows list all of theirs, and the total shows that there are no more.
    if (c.args.front() != "--data") {
      // One note is written in the singular, so the second row looks for "1 note" and the third
      // for "0 notes".
      const auto count = "  " + std::to_string(c.notes.size()) + (c.notes.size() == 1 ? " note\n" : " notes\n");
      EXPECT_NE(r.out.find(count), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.out.find("\"gone\""), std::string::npos) << "a declared file that is missing is not the table's";
  }
  // A table that does not parse fails the level, as the game would.
  dir.write("data/meta/sounds.json", "{");
  // A missing table gives notes and exit 0, but a broken one gives exit 1. The message names the
  // level first and then the table, so the reader can tell which of the two files to mend.
  auto r = tool({"check", level});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("vh2tool check: " + level + ": " + table + ": "), std::string::npos) << r.err;
}

TEST_F(Vh2Tool, ErrorsAreOneLineAndANonZeroExit) {
  // Exit 1 is for input that cannot be read or used, 2 for a command line that is wrong in itself.
  // The err text is compared as a prefix, so the wording that the JSON library adds after its
  // error number is left open.
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string err;  // the first line of the error output
  } cases[] = {
      {{"list", p("not-a-pack")}, 1, "vh2tool list: not a game data pack"},
      {{"list", p("nothing.pak")}, 1, "vh2tool list: No such file: '" + p("nothing.pak") + "'"},
      {{"cat", p("not-a-pack"), "x"}, 1, "vh2tool cat: not a game data pack"},
      {{"pack", p("no-folder"), p("x.pak")}, 1, "vh2tool pack: not a folder: " + p("no-folder")},
      {{"pack", p("bundle")}, 2, "vh2tool pack: missing argument"},
      {{"list", "a", "b"}, 2, "vh2tool list: too many arguments"},
      {{"check"}, 2, "vh2tool check: missing argument"},
      {{"check", p("broken.json")}, 1, "vh2tool check: " + p("broken.json") + ": [json.exception.parse_error.101]"},
      {{"check", p("roomless.json")}, 1, "vh2tool check: " + p("roomless.json") + ": roomless: no Room object"},
      {{"check", p("deep.json")}, 1, "vh2tool check: " + p("deep.json") + ": deep: values nested more than 512 deep"},
      {{"check", p("huge.json")}, 1, "vh2tool check: " + p("huge.json") + ": huge: a number out of range"},
      {{"playlist", p("broken.sexp")}, 1, "vh2tool playlist: unbalanced ( in sexp"},
      {{"hub", p("not-a-pack")}, 1, "vh2tool hub: no levels in " + p("not-a-pack")},
      {{"nib", p("not-a-pack")}, 1, "vh2tool nib: not a NIB archive"},
  };
  for (const auto& c : cases) {
    auto r = tool(c.args);
    EXPECT_EQ(r.exit_code, c.exit) << c.args[0] << " " << r.err;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << "got: " << r.err;
    // Usage errors, with exit 2, are left out of the one-line rule, so they may print more than
    // the message.
    if (c.exit == 1) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
  // A good and a bad level together: the good one is still checked, the exit is 1.
  auto mixed = tool({"check", p("roomless.json"), p("bundle/levels/vesperhollow2/vh2_1.json")});
  // The bad level is given first on purpose: the good one is reached only if check carries on
  // after a failure and remembers it for the exit code.
  EXPECT_EQ(mixed.exit_code, 1);
  EXPECT_NE(mixed.out.find("level vh2_1"), std::string::npos);
}

// The credits text becomes an archive whose texts the About screen, which reads
// them last first, speaks in the order of the file.
TEST_F(Vh2Tool, CreditsWritesTheAboutTextsInFileOrder) {
  // Shows each rule of the format: a line starting with # is dropped, a line of --- parts two
  // texts, and blank lines are cut at the ends of a text but kept inside it. The second text
  // therefore starts at "Story:" and keeps the gap before "Thanks."
  dir.write("credits.txt",
            "# a comment, not a text\n"
            "Headphones on.\n"
            "---\n"
            "\n"
            "Story:\n"
            "Ada\n"
            "Bea\n"
            "\n"
            "Thanks.\n"
            "\n"
            "---\n"
            "Last words.\n");
  auto r = tool({"credits", p("credits.txt"), p("credits.nib")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "wrote 3 texts to " + p("credits.nib") + "\n");
  auto archive = nib::decode(dir / "credits.nib");
  auto texts = nib::text_views(archive);
  // text_views gives the texts last first, as the About screen reads them, so turning them round
  // must bring back the order of the file.
  std::reverse(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"Headphones on.", "Story:\nAda\nBea\n\nThanks.", "Last words."}));
  // One-line texts are labels, longer ones text views.
  std::vector<std::string> views;
  // Strings and the plain UIView are passed over, which leaves the views that carry the texts.
  for (const auto& o : archive.objects) {
    if (archive.class_name(o) != "NSString" && archive.class_name(o) != "UIView") views.push_back(archive.class_name(o));
  }
  // The second text has several lines and so becomes a text view. This list is the same read
  // backwards, so it checks the kinds; the order is checked by the texts above.
  EXPECT_EQ(views, (std::vector<std::string>{"UILabel", "UITextView", "UILabel"}));

  // The help test's list of commands does not have credits in it, so its entry and usage line are
  // checked here.
  auto help = tool({"--help"});
  EXPECT_NE(help.out.find("  credits "), std::string::npos) << help.out;
  EXPECT_EQ(tool({"credits", "--help"}).out.rfind("usage: vh2tool credits TEXT OUT.nib", 0), 0u);
}

TEST_F(Vh2Tool, CreditsRefusesTextsTheAboutScreenWouldLose) {
  // Texts are counted from 1. A blank line between two separators is still an empty text, a
  // separator at the end opens an empty second text, and a file of comments leaves the first one
  // empty. A repeat is found even when another text stands between, as with texts 3 and 1.
  struct Case {
    std::string text;
    std::string err;
  } cases[] = {
      {"One.\n---\n\n---\nThree.\n", "text 2 is empty"},
      {"One.\n---\n", "text 2 is empty"},
      {"# only a comment\n", "text 1 is empty"},
      {"Same.\n---\nOther.\n---\nSame.\n", "text 3 repeats text 1"},
  };
  for (const auto& c : cases) {
    dir.write("bad.txt", c.text);
    auto r = tool({"credits", p("bad.txt"), p("bad.nib")});
    EXPECT_EQ(r.exit_code, 1) << c.text;
    EXPECT_EQ(r.err, "vh2tool credits: " + p("bad.txt") + ": " + c.err + "\n") << c.text;
  }
  // All the refused runs were given this same output path, so one look after the loop shows that
  // none of them left an archive behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.nib"));
  auto missing = tool({"credits", p("nothing.txt"), p("x.nib")});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "vh2tool credits: cannot read " + p("nothing.txt") + "\n");
  // The output path is missing, and credits.txt was not written in this test either. The exit is 2
  // and not 1, so the arguments are counted before the file is opened.
  EXPECT_EQ(tool({"credits", p("credits.txt")}).exit_code, 2);
}

}  // namespace
}  // namespace vh2
