/*
 * Runs SoundBank against small bundles made for each test. The fixture writes WAV files and
 * playlist forms into a temporary folder, a test then builds a bank over that folder, loads a
 * playlist by its stem, and checks what is declared, decoded or chosen. Sound files have to be
 * written before the load, because a declaration whose file is absent is left out at that moment.
 * The last test serves its bundle from a mounted data pack instead of loose files.
 */
#include "audio/sound_bank.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "assets/data_pack.h"
#include "assets/pack_writer.h"
#include "assets/sound_table.h"
#include "audio/sound.h"
#include "tests/audio/engine_support.h"
#include "tests/audio/wav.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using test::engine_options;
using test::TempDir;

// A playlist form declaring WAV files in a folder of the bundle.
std::string sound_form(const std::string& folder, const std::string& name, bool spatialized = true,
                       const std::string& extra = "") {
  // `extra` lands between the spatialized and bundle forms, so it must hold whole forms with a
  // leading space: " (gain 0.5)" gives (sound (spatialized no) (gain 0.5) (bundle ...)).
  return "(sound (spatialized " + std::string(spatialized ? "yes" : "no") + ")" + extra + " (bundle (path \"" +
         folder + "\") (name \"" + name + "\") (extension \"wav\")))\n";
}
std::string include_form(const std::string& stem) {
  // A playlist form nested in a playlist's body is an include. The name carries the same suffix
  // that playlist() puts in its file names, so the stem alone ties the two together.
  return "(playlist (name \"" + stem + ".AURPlayListModel#0\"))\n";
}

class Bank : public ::testing::Test {
 protected:
  // Runs once, before the first SetUp builds an engine. The final 1 overrides a value inherited
  // from the shell.
  static void SetUpTestSuite() { setenv("VH2_AUDIO_OUTPUT", "null", 1); }

  void SetUp() override {
    // A new engine for each test, so buffer counts and playing sounds do not carry over.
    engine = std::make_unique<AudioEngine>(engine_options(dir));
    engine->open();
  }

  fs::path bundle() const { return dir.path() / "bundle"; }

  // A short WAV in the bundle; its length tells files apart.
  void sound_file(const std::string& rel, double seconds = 0.1) {
    auto p = bundle() / rel;
    fs::create_directories(p.parent_path());
    // The sample count is truncated: 0.1 s gives 4410 samples. A sample more or less is far inside
    // the 1e-3 s tolerance with which the tests compare durations.
    test::write_wav16(p, 1, 44100, std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 44100), 300));
  }
  // Without `name` the name form is left out altogether, which is how the fallback to the stem
  // gets tested.
  void playlist(const std::string& stem, const std::string& body, const std::string& name = "") {
    dir.write("bundle/meta/AURPlayListModel/" + stem + ".AURPlayListModel#0.sexp",
              "; made for a test\n(playlist " + (name.empty() ? "" : "(name \"" + name + "\")\n") + body + ")\n");
  }
  // The fixed default seed keeps random choices the same from run to run.
  SoundBank make_bank(std::uint64_t seed = 1) { return SoundBank(*engine, bundle(), std::nullopt, SoundBank::Rng(seed)); }

  // Declared before the engine so that it is destroyed after it: the folder outlives the engine
  // whose options were made from it.
  TempDir dir;
  std::unique_ptr<AudioEngine> engine;
};

TEST_F(Bank, DeclaresOwnSoundsThenIncludesWhichReplaceAndKeepThePlace) {
  for (auto f : {"sfx/door.wav", "sfx/wind.wav", "steps/step_a.wav", "steps/door.wav"}) sound_file(f);
  playlist("vh2_Cellar", sound_form("sfx", "door") + sound_form("sfx", "wind", false, " (gain 0.5) (preload yes)") +
                             include_form("steps"),
           "Cellar");
  playlist("steps", sound_form("steps", "step_a") + sound_form("steps", "door", false));
  auto bank = make_bank();
  // Counts declarations, not names: door, wind and step_a, then door again from the include. That
  // is 4 made but 3 names left.
  EXPECT_EQ(bank.load_playlist("vh2_Cellar"), 4);
  EXPECT_EQ(bank.name(), "Cellar");
  // door keeps the first place from its own declaration, although the include's later one supplies
  // its path and settings.
  EXPECT_EQ(bank.names_in_order(""), (std::vector<std::string>{"door", "wind", "step_a"}));
  EXPECT_EQ(bank.size(), 3u);
  ASSERT_NE(bank.spec("door"), nullptr);
  EXPECT_EQ(bank.spec("door")->path, bundle() / "steps" / "door.wav");  // the include's declaration
  EXPECT_FALSE(bank.spec("door")->spatialized);
  const auto* wind = bank.spec("wind");
  ASSERT_NE(wind, nullptr);
  EXPECT_EQ(wind->gain, 0.5);
  EXPECT_TRUE(wind->preload);
  EXPECT_FALSE(wind->spatialized);
  EXPECT_TRUE(bank.spec("step_a")->spatialized);
}

TEST_F(Bank, CyclesAndRepeatedIncludesAreReadOncePerCall) {
  sound_file("a/one.wav");
  sound_file("b/two.wav");
  sound_file("c/three.wav");
  playlist("self", sound_form("a", "one") + include_form("self"));
  playlist("ping", sound_form("a", "one") + include_form("pong"));
  playlist("pong", sound_form("b", "two") + include_form("ping"));
  playlist("twice", include_form("shared") + include_form("shared"));
  playlist("shared", sound_form("c", "three"));
  struct Case {
    const char* stem;
    int declarations;
    std::size_t names;
  };
  // ping declares one, then pong adds two; pong's include of ping is skipped because ping was
  // already visited in this call, giving 2. In twice, the second include of shared adds nothing,
  // giving 1.
  for (auto c : {Case{"self", 1, 1}, Case{"ping", 2, 2}, Case{"pong", 2, 2}, Case{"twice", 1, 1}}) {
    auto bank = make_bank();
    EXPECT_EQ(bank.load_playlist(c.stem), c.declarations) << c.stem;
    EXPECT_EQ(bank.size(), c.names) << c.stem;
    EXPECT_EQ(bank.name(), c.stem) << "a playlist without a name gives its stem";
  }
  // A second call is a new visit: the same declarations are made again.
  auto bank = make_bank();
  EXPECT_EQ(bank.load_playlist("ping"), 2);
  EXPECT_EQ(bank.load_playlist("ping"), 2);
  EXPECT_EQ(bank.size(), 2u);
}

TEST_F(Bank, MissingFilesAndPlaylistsAreSilentBrokenPlaylistsAreNot) {
  sound_file("sfx/here.wav");
  // Of the three sounds only `here` has a file, so the load counts 1. The absent include adds
  // nothing and does not stop the load.
  playlist("level", sound_form("sfx", "here") + sound_form("sfx", "gone") + sound_form("sfx", "") +
                        include_form("no_such_playlist"));
  // The brackets balance but the content does not fit: the gain is a string and the bundle gives
  // no path. Unlike an absent file, this makes the load throw.
  playlist("broken", "(sound (gain \"loud\") (bundle (name \"x\")))");
  auto bank = make_bank();
  EXPECT_EQ(bank.load_playlist("level"), 1);
  EXPECT_TRUE(bank.has("here"));
  EXPECT_FALSE(bank.has("gone"));
  EXPECT_EQ(bank.sound("gone"), nullptr);
  EXPECT_FALSE(bank.has(""));
  EXPECT_EQ(bank.sound(""), nullptr);
  EXPECT_EQ(bank.load_playlist("nothing_here"), 0);
  EXPECT_THROW(bank.load_playlist("broken"), PlaylistError);
}

TEST_F(Bank, OneSharedInstancePerNameDecodedOnFirstUse) {
  sound_file("sfx/drip.wav");
  sound_file("sfx/bell.wav");
  playlist("level", sound_form("sfx", "drip") + sound_form("sfx", "bell"));
  auto bank = make_bank();
  bank.load_playlist("level");
  // Loading only records declarations; no Sound exists until sound() is called, as neither form
  // asks for preload.
  EXPECT_TRUE(bank.live_sounds().empty());
  // Taken before the first sound() call, so the later check sees only what these lookups add. The
  // repeated lookup of bell returns the same instance and adds no third buffer.
  const auto buffers = engine->buffer_count();
  auto bell = bank.sound("bell");
  auto drip = bank.sound("drip");
  ASSERT_NE(bell, nullptr);
  EXPECT_EQ(bank.sound("bell"), bell);
  EXPECT_EQ(engine->buffer_count(), buffers + 2);
  // This is not the playlist's order, which has drip first. Order of first use and alphabetical
  // order both give bell, drip here.
  EXPECT_EQ(bank.live_sounds(), (std::vector<std::shared_ptr<Sound>>{bell, drip}));
  bell->play();
  drip->play();
  bank.stop_all();
  EXPECT_FALSE(bell->playing());
  EXPECT_FALSE(drip->source().has_value());
}

TEST_F(Bank, RandomChoicesByPrefixAndSubstring) {
  // stepladder lacks the underscore and Step_x has a capital, so neither may be drawn for the
  // prefix "step_".
  for (auto n : {"step_a", "step_b", "step_c", "stepladder", "Step_x", "cry_1"}) sound_file(std::string("s/") + n + ".wav");
  std::string body;
  for (auto n : {"step_c", "step_a", "step_b", "stepladder", "Step_x", "cry_1"}) body += sound_form("s", n);
  playlist("level", body);
  auto bank = make_bank(42);
  bank.load_playlist("level");

  std::map<std::string, int> counts;
  // 3000 draws over three names give about 1000 each with a standard deviation near 26, so the
  // bounds of 850 and 1150 leave almost six deviations. The loop dereferences the result directly,
  // which relies on a match existing; without one the call returns null.
  for (int i = 0; i < 3000; ++i) ++counts[bank.any_sound_with_prefix("step_")->name()];
  // Has to precede the counts[n] lookups below, since operator[] would insert a name that was
  // never drawn.
  EXPECT_EQ(counts.size(), 3u);
  for (auto n : {"step_a", "step_b", "step_c"}) {
    EXPECT_GT(counts[n], 850) << n;
    EXPECT_LT(counts[n], 1150) << n;
    EXPECT_EQ(bank.sound(n), bank.sound(n));
  }
  EXPECT_EQ(bank.any_sound_with_prefix("step_d"), nullptr);
  EXPECT_EQ(bank.any_sound_containing("zzz"), nullptr);

  struct Case {
    const char* text;
    std::set<std::string> possible;
  };
  // Matching is by case and anywhere in the name: "ep_" finds Step_x and the three step_ names but
  // not stepladder, while "Step" finds only Step_x.
  for (const auto& c : {Case{"ladder", {"stepladder"}}, Case{"_x", {"Step_x"}}, Case{"Step", {"Step_x"}},
                        Case{"ep_", {"step_a", "step_b", "step_c", "Step_x"}}}) {
    std::set<std::string> seen;
    // With four equally likely names, 200 draws miss a given one with a chance of about 0.75^200,
    // or 1 in 10^25.
    for (int i = 0; i < 200; ++i) seen.insert(bank.any_sound_containing(c.text)->name());
    EXPECT_EQ(seen, c.possible) << c.text;
  }
  // The same seed makes the same choices.
  auto again = make_bank(42);
  // Both banks are new because `bank` has already used up draws from its generator. They load the
  // same playlist, as equal seeds only agree over equal candidates; the empty prefix admits all
  // six names.
  again.load_playlist("level");
  auto other = make_bank(42);
  other.load_playlist("level");
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(again.any_sound_with_prefix("")->name(), other.any_sound_with_prefix("")->name());
  }
}

TEST_F(Bank, PrefixListsSortedOrInDeclarationOrder) {
  for (auto n : {"b2", "a1", "b1"}) sound_file(std::string("s/") + n + ".wav");
  // This order is neither sorted nor reverse sorted, so a list in declaration order cannot pass
  // for a sorted one, even when narrowed to the two b names.
  playlist("level", sound_form("s", "b2") + sound_form("s", "a1") + sound_form("s", "b1"));
  auto bank = make_bank();
  bank.load_playlist("level");
  EXPECT_EQ(bank.names_in_order(""), (std::vector<std::string>{"b2", "a1", "b1"}));
  EXPECT_EQ(bank.names_with_prefix(""), (std::vector<std::string>{"a1", "b1", "b2"}));
  EXPECT_EQ(bank.names_in_order("b"), (std::vector<std::string>{"b2", "b1"}));
  EXPECT_EQ(bank.names_with_prefix("b"), (std::vector<std::string>{"b1", "b2"}));
  EXPECT_TRUE(bank.names_with_prefix("B").empty());
}

TEST_F(Bank, EnsureDeclaresOnlyWhatIsMissing) {
  sound_file("sfx/door.wav");
  sound_file("lines/extra/hint.wav");
  playlist("level", sound_form("sfx", "door"));
  auto bank = make_bank();
  bank.load_playlist("level");
  // True means the name is usable afterwards, not that a declaration was made; the path given here
  // is ignored.
  EXPECT_TRUE(bank.ensure("door", "lines/extra/hint.wav"));  // declared already: unchanged
  EXPECT_EQ(bank.spec("door")->path, bundle() / "sfx" / "door.wav");
  EXPECT_TRUE(bank.ensure("hint", "lines/extra/hint.wav", false));
  EXPECT_EQ(bank.spec("hint")->path, bundle() / "lines" / "extra" / "hint.wav");
  EXPECT_FALSE(bank.spec("hint")->spatialized);
  // With no file behind it the name is refused and nothing is declared, so the final list holds
  // only door and the appended hint.
  EXPECT_FALSE(bank.ensure("absent", "lines/extra/absent.wav"));
  EXPECT_FALSE(bank.has("absent"));
  EXPECT_EQ(bank.names_in_order(""), (std::vector<std::string>{"door", "hint"}));
}

TEST_F(Bank, AddFileReplacesTheDeclarationAndTheSharedInstance) {
  sound_file("sfx/door.wav", 0.1);
  sound_file("sfx/bell.wav", 0.1);
  // Three times as long as the original, so the duration shows which file an instance was decoded
  // from.
  sound_file("made/door_new.wav", 0.3);
  playlist("level", sound_form("sfx", "door") + sound_form("sfx", "bell"));
  auto bank = make_bank();
  bank.load_playlist("level");
  auto old_door = bank.sound("door");
  auto bell = bank.sound("bell");
  EXPECT_NEAR(old_door->duration(), 0.1, 1e-3);

  // A failed add leaves both the declaration and the live instance as they were.
  EXPECT_FALSE(bank.add_file("door", bundle() / "made" / "missing.wav"));
  EXPECT_EQ(bank.sound("door"), old_door);

  EXPECT_TRUE(bank.add_file("door", bundle() / "made" / "door_new.wav", false));
  EXPECT_EQ(bank.names_in_order(""), (std::vector<std::string>{"door", "bell"}));
  // The replaced instance leaves the live list at once, and the new one joins only when sound()
  // next asks for it.
  EXPECT_EQ(bank.live_sounds(), (std::vector<std::shared_ptr<Sound>>{bell}));
  auto new_door = bank.sound("door");
  // old_door is still held here, so its address cannot be reused and the comparison proves a
  // separate instance.
  EXPECT_NE(new_door, old_door);
  EXPECT_NEAR(new_door->duration(), 0.3, 1e-3);
  EXPECT_FALSE(new_door->spatialized());
  EXPECT_EQ(bank.live_sounds(), (std::vector<std::shared_ptr<Sound>>{bell, new_door}));
  EXPECT_TRUE(bank.add_file("brand_new", bundle() / "made" / "door_new.wav"));
  EXPECT_TRUE(bank.has("brand_new"));
}

// The data's table says what kind each sound is; a sound it leaves out, and
// every sound of data without the table, is told by its name. The kind sets
// the volume group the sound plays in.
TEST_F(Bank, TheDataTellsASoundsKindAndItsNameDoesWhereTheDataIsSilent) {
  for (auto f : {"sfx/1_SPEECH_gate.wav", "sfx/hum.wav", "sfx/door.wav", "lines/hint.wav"}) sound_file(f);
  playlist("level", sound_form("sfx", "1_SPEECH_gate") + sound_form("sfx", "hum") + sound_form("sfx", "door"));
  // The two middle fields are the kind as the spec stores it. It stays empty where the table says
  // nothing, and the name is then consulted only for the group.
  struct Case {
    const char* name;
    const char* without_table;
    const char* with_table;
    VolumeGroup group_with_table;
  };
  const Case cases[] = {
      // The name says speech; the data says the gate's line is music.
      {"1_SPEECH_gate", "", "music", VolumeGroup::Music},
      {"hum", "", "", VolumeGroup::Ambience},  // left out: "hum" is a beacon by its name
      {"door", "", "speech", VolumeGroup::Voices},
      {"hint", "", "speech", VolumeGroup::Voices},  // declared by ensure
  };
  // The pass without the table must come first, because the file written in the second pass stays
  // in the bundle.
  for (bool with_table : {false, true}) {
    SCOPED_TRACE(with_table ? "with the table" : "without it");
    if (with_table) {
      dir.write("bundle/meta/sounds.json",
                R"({"kinds": {"1_SPEECH_gate": "music", "door": "speech", "hint": "speech"},
                    "captions": {"door": "Who knocks?"}})");
    }
    auto bank = make_bank();
    bank.load_playlist("level");
    // Declared after the load, which shows that the table also reaches names added by ensure.
    ASSERT_TRUE(bank.ensure("hint", "lines/hint.wav"));
    for (const auto& c : cases) {
      ASSERT_NE(bank.spec(c.name), nullptr) << c.name;
      EXPECT_EQ(bank.spec(c.name)->kind, with_table ? c.with_table : c.without_table) << c.name;
      // Without the table the expected group comes from kind_by_name itself, so this checks that
      // the bank falls back on it, not what it answers.
      const VolumeGroup group = with_table ? c.group_with_table : volume_group(kind_by_name(c.name));
      EXPECT_EQ(bank.sound(c.name)->group(), group) << c.name;
    }
  }
  // A table that is not one fails the bank's load, as a broken playlist does.
  dir.write("bundle/meta/sounds.json", R"({"kinds": ["door"]})");
  auto bank = make_bank();
  EXPECT_THROW(bank.load_playlist("level"), SoundTableError);
}

TEST_F(Bank, PlaylistsAndSoundsComeFromTheMountedPack) {
  TempDir src;
  // Writes to a folder of its own and returns the file's bytes, so the WAV never lies loose under
  // the bundle root.
  auto wav_bytes = [&](double seconds) {
    test::write_wav16(src / "tmp.wav", 1, 44100,
                      std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 44100), 100));
    auto text = test::read_file(src / "tmp.wav");
    return Bytes(text.begin(), text.end());
  };
  std::string list = "(playlist (name \"Packed\") " + sound_form("sfx", "hum") + sound_form("sfx", "lost") + ")";
  // This folder is never created on disk, so whatever the bank finds under it came from the pack,
  // whose entries are named relative to this root.
  const auto root = dir.path() / "packed_bundle";
  datapack::mount(std::make_shared<const Pack>(build_pack({
                      {"meta/AURPlayListModel/packed.AURPlayListModel#0.sexp", Bytes(list.begin(), list.end())},
                      {"sfx/hum.wav", wav_bytes(0.2)},
                  })),
                  root);
  SoundBank bank(*engine, root, std::nullopt, SoundBank::Rng(3));
  EXPECT_EQ(bank.load_playlist("packed"), 1);
  EXPECT_EQ(bank.name(), "Packed");
  auto hum = bank.sound("hum");
  ASSERT_NE(hum, nullptr);
  EXPECT_NEAR(hum->duration(), 0.2, 1e-3);
  EXPECT_FALSE(bank.has("lost"));
  // The mount is shared by the whole process, so it is undone before another test runs.
  datapack::unmount();
}

}  // namespace
}  // namespace vh2
