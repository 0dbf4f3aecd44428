// The demo episode as the game receives it: everything is read from the data
// pack embedded in this program, mounted at a data root of its own, the way the
// game mounts the pack it carries. The checks are the contract between the
// level data and the engine: what a script names must exist, what the engine
// asks of a bank by name must be there, every file must parse or decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <sstream>

#include "assets/data_pack.h"
#include "assets/embedded_pack.h"
#include "assets/level_list.h"
#include "assets/level_loader.h"
#include "assets/nib_archive.h"
#include "assets/pack.h"
#include "assets/playlist.h"
#include "audio/audio_engine.h"
#include "audio/decode.h"
#include "audio/sound_bank.h"
#include "core/message_names.h"
#include "tests/content/loudness.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The levels in the order of play; the first six are the episode's acts, the
// last its ending.
const std::vector<std::string> LEVELS = {"vh2_Intro", "vh2_1", "vh2_2", "vh2_3", "vh2_4", "vh2_5", "vh2_Epilogue"};

// Agents that the engine itself adds to two levels (with their lines), and the
// agents of the level files that it attaches statements to.
const std::map<std::string, std::vector<std::string>> ADDED_AGENTS = {
    {"vh2_Intro", {"intro1a_timer", "intro1a_prompt", "keep_going"}},
    {"vh2_1", {"open_case_timer", "open_case_prompt"}},
};
const std::map<std::string, std::vector<std::string>> ADDED_LINES = {
    {"vh2_Intro", {"INTRO_SPEECH_training_1a_prompt_SPA_UOS", "INTRO_SPEECH_training_thats_it_SPA_UOS"}},
    {"vh2_1", {"1_SPEECH_open_case"}},
};
const std::map<std::string, std::vector<std::string>> AGENTS_GIVEN_STATEMENTS = {
    {"vh2_Intro", {"intro1a", "memory1active", "see_fountain_prompt", "see_gramophone_prompt", "turn_back_to_me_prompt"}},
    {"vh2_1", {"smash_instructions", "memory3"}},
};

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

std::string text_of(const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// How the engine looks a sound name up in a bank.
enum class Match {
  Exact,       // that name
  Prefix,      // any name beginning with it
  Containing,  // any name containing it
  Line,        // a sound agent's line: that name, or any name beginning with it
};

struct SoundUse {
  std::string name;
  Match match;
  std::string where;
};

bool bank_serves(const SoundBank& bank, const SoundUse& use) {
  switch (use.match) {
    case Match::Exact:
      return bank.has(use.name);
    case Match::Prefix:
    case Match::Line:
      return bank.has(use.name) || !bank.names_with_prefix(use.name).empty();
    case Match::Containing:
      for (const auto& n : bank.names_with_prefix("")) {
        if (n.find(use.name) != std::string::npos) return true;
      }
      return false;
  }
  return false;
}

class Episode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("VH2_AUDIO_OUTPUT", "null", 1);
    dir_ = new test::TempDir("vh2-episode");
    root_ = dir_->path() / "gamedata";
    auto bytes = embedded_pack();
    ASSERT_FALSE(bytes.empty()) << "this program carries no episode";
    datapack::mount(std::make_shared<const Pack>(Pack::over(bytes)), root_);
  }
  static void TearDownTestSuite() {
    datapack::unmount();
    delete dir_;
  }

  static LevelData level(const std::string& name) { return load_level(level_path(root_, name), name); }

  static std::unique_ptr<SoundBank> bank(const std::string& playlist) {
    if (!engine_) {
      EngineOptions o;
      o.config_file = dir_->path() / "alsoft.ini";
      o.volume_file = dir_->path() / "audio.json";
      engine_ = std::make_unique<AudioEngine>(o);
    }
    auto b = std::make_unique<SoundBank>(*engine_, root_);
    EXPECT_GT(b->load_playlist(playlist), 0) << playlist;
    // The game declares its two extra sounds in every level's bank, by file.
    if (playlist != "vh2_menu") {
      EXPECT_TRUE(b->add_file("requested_penguin_death_stab", root_ / "requested_sounds" / "penguin_death_stab.wav"));
      EXPECT_TRUE(b->add_file("requested_trip_glass", root_ / "requested_sounds" / "trip_glass.wav", false));
    }
    return b;
  }

  static const LevelEntry* entry(const std::vector<LevelEntry>& hub, const std::string& name) {
    for (const auto& e : hub) {
      if (e.file_name == name) return &e;
    }
    return nullptr;
  }

  static test::TempDir* dir_;
  static fs::path root_;
  static std::unique_ptr<AudioEngine> engine_;
};

test::TempDir* Episode::dir_ = nullptr;
fs::path Episode::root_;
std::unique_ptr<AudioEngine> Episode::engine_;

// Every file the build laid out is in the pack, byte for byte, and nothing else is.
TEST_F(Episode, EmbeddedPackServesTheWholeBundle) {
  std::set<std::string> on_disk;
  for (const auto& f : fs::recursive_directory_iterator(EPISODE_BUNDLE)) {
    if (f.is_regular_file()) on_disk.insert(fs::relative(f.path(), EPISODE_BUNDLE).generic_string());
  }
  auto names = datapack::mounted_pack()->names();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), on_disk);
  for (const auto& rel : on_disk) {
    std::ifstream in(fs::path(EPISODE_BUNDLE) / rel, std::ios::binary);
    Bytes disk((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(datapack::read_bytes(root_ / rel), disk) << rel;
  }
  EXPECT_TRUE(datapack::isfile(root_ / "CreditsViewController.nib"));
  EXPECT_TRUE(datapack::isfile(root_ / "levels/vesperhollow2_hubList.plist"));
}

// A development run (this program, like build/play, runs from the build tree)
// plays the episode its build embedded, mounted where the loose bundle would be.
TEST_F(Episode, DevelopmentRunPlaysTheEmbeddedEpisode) {
  const fs::path loose = fs::path(VH2_SOURCE_DIR) / "gamedata";
  if (fs::exists(loose)) GTEST_SKIP() << "an author's loose bundle at " << loose << " takes the embedded one's place";
  datapack::unmount();
  auto bundle = game_bundle();
  EXPECT_EQ(bundle, loose);
  EXPECT_TRUE(datapack::mounted());
  EXPECT_TRUE(datapack::isfile(level_path(bundle, "vh2_Intro")));
  datapack::unmount();
  datapack::mount(std::make_shared<const Pack>(Pack::over(embedded_pack())), root_);
}

TEST_F(Episode, LevelListNamesEveryLevelInOrderOfPlay) {
  auto hub = load_hub_list(root_);
  std::vector<std::string> files;
  for (const auto& e : hub) files.push_back(e.file_name);
  EXPECT_EQ(files, LEVELS);
  for (std::size_t i = 0; i < hub.size(); ++i) {
    const auto& e = hub[i];
    SCOPED_TRACE(e.file_name);
    EXPECT_EQ(e.position, static_cast<std::int64_t>(i));
    EXPECT_EQ(e.unlocked_by_default, i == 0);
    EXPECT_FALSE(e.title.empty());
    EXPECT_NE(e.alt_name, e.file_name);
    EXPECT_FALSE(e.texts.empty());
    EXPECT_TRUE(datapack::isfile(level_path(root_, e.file_name)));
    EXPECT_EQ(e.next_level, i + 1 < LEVELS.size() ? LEVELS[i + 1] : "");
  }
  // The act-one achievements belong to levels 1 to 5, each with its words.
  for (int n = 1; n <= 5; ++n) {
    const auto* e = entry(hub, "vh2_" + std::to_string(n));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->achievement.count("id") ? e->achievement.at("id") : "", "level_" + std::to_string(n));
    for (const char* key : {"title", "achievedDescription", "unachievedDescription"}) {
      EXPECT_FALSE(e->achievement.count(key) == 0 || e->achievement.at(key).empty()) << e->file_name << " " << key;
    }
  }
  EXPECT_TRUE(entry(hub, "vh2_Intro")->achievement.empty());
}

TEST_F(Episode, EveryLevelLoadsCleanly) {
  for (const auto& name : LEVELS) {
    SCOPED_TRACE(name);
    auto d = level(name);
    EXPECT_EQ(d.name, name);
    ASSERT_TRUE(d.player.has_value());
    EXPECT_TRUE(d.unbuilt.empty());
    for (const auto* o : d.objects()) {
      EXPECT_TRUE(o->malformed.empty()) << o->name << ": " << o->malformed.front();
      EXPECT_TRUE(o->dropped_keys.empty()) << o->name << ": " << o->dropped_keys.front();
      for (const auto& key : o->ignored) {
        // The room's reverb is read by the loader itself, not through a setter.
        bool reverb = o->type == "Room" && starts_with(key, "reverb");
        EXPECT_TRUE(reverb) << o->name << " has the unknown property " << key;
      }
    }
    std::set<std::string> agent_names;
    for (const auto& a : d.agents) {
      EXPECT_FALSE(a.name.empty());
      EXPECT_TRUE(agent_names.insert(a.name).second) << "two agents named " << a.name;
    }
    for (const auto& a : AGENTS_GIVEN_STATEMENTS.count(name) ? AGENTS_GIVEN_STATEMENTS.at(name)
                                                             : std::vector<std::string>{}) {
      EXPECT_NE(d.agent(a), nullptr) << "the engine adds statements to " << a;
    }
  }
}

// What a statement or property names (an agent, floor, path, level, objective
// text) is there. A typo here would leave a level that cannot be finished.
TEST_F(Episode, ScriptsNameWhatExists) {
  auto hub = load_hub_list(root_);
  std::set<std::string> known_messages(MESSAGE_NAMES.begin(), MESSAGE_NAMES.end());
  for (const auto& name : LEVELS) {
    SCOPED_TRACE(name);
    auto d = level(name);
    std::set<std::string> agents, floors, paths, collectibles, monsters, followers;
    for (const auto& a : d.agents) {
      agents.insert(a.name);
      if (a.type == "Collectible") collectibles.insert(a.name);
      if (a.type == "Monster") monsters.insert(a.name);
      if (a.type == "Follower") followers.insert(a.name);
    }
    if (ADDED_AGENTS.count(name)) agents.insert(ADDED_AGENTS.at(name).begin(), ADDED_AGENTS.at(name).end());
    for (const auto& f : d.floors) {
      if (!f.name.empty()) floors.insert(f.name);
    }
    for (const auto& p : d.paths) paths.insert(p.name);
    const auto* e = entry(hub, name);
    ASSERT_NE(e, nullptr);

    for (const auto& a : d.agents) {
      auto next = text_of(a.get("nextCollectible"));
      if (!next.empty()) {
        EXPECT_TRUE(collectibles.count(next)) << a.name << " chains to " << next;
      }
    }
    for (const auto* o : d.objects()) {
      for (const auto& t : o->triggers) {
        SCOPED_TRACE(o->name + " " + t.key + ": " + t.raw);
        auto msg = message_name(t.notification_name);
        EXPECT_TRUE(known_messages.count(msg)) << "no such message";
        auto param = [&](const char* key) { return t.parameters.count(key) ? t.parameters.at(key) : std::string(); };
        auto by_name = [&](const std::set<std::string>& set, const char* what) {
          EXPECT_TRUE(set.count(param("name"))) << "no " << what << " named '" << param("name") << "'";
        };
        if (msg == VGE_MESSAGE_ActivateAgentWithName || msg == VGE_MESSAGE_FadeOutAgentWithName ||
            msg == VGE_MESSAGE_ResetAgentWithName || msg == VGE_MESSAGE_DeallocAgentWithName ||
            msg == VGE_MESSAGE_ChangeSoundListOnAgentWithName || msg == VGE_MESSAGE_MoveAgentToPosition) {
          EXPECT_TRUE(agents.count(param("name")) || floors.count(param("name"))) << "nothing named " << param("name");
        } else if (msg == VGE_MESSAGE_DeactivateAgentWithName) {
          if (param("name") != "*") {
            by_name(agents.count(param("name")) ? agents : floors, "agent or floor");
          }
        } else if (msg == VGE_MESSAGE_CollectAgentWithName) {
          by_name(collectibles, "collectible");
        } else if (msg == VGE_MESSAGE_SendAgentToInitialPosition) {
          by_name(monsters, "monster");
        } else if (msg == VGE_MESSAGE_SendAgentAwayFromPlayer) {
          by_name(followers, "follower");
        } else if (msg == VGE_MESSAGE_FollowPathWithName || msg == VGE_MESSAGE_MakePlayerFollowPathWithName) {
          by_name(paths, "path");
        } else if (msg == VGE_MESSAGE_SetLethalForSurfaceWithName) {
          by_name(floors, "floor");
        } else if (msg == VGE_MESSAGE_PlaySpatialSoundOnAgentWithName) {
          EXPECT_TRUE(agents.count(param("agentName"))) << "no agent named " << param("agentName");
        } else if (msg == VGE_MESSAGE_LoadLevelWithName) {
          EXPECT_TRUE(datapack::isfile(level_path(root_, param("name")))) << "no level " << param("name");
        } else if (msg == VGE_MESSAGE_SetPauseText) {
          EXPECT_TRUE(e->texts.count(param("name"))) << "the level list has no " << param("name");
        } else if (msg == VGE_MESSAGE_AlertAllEnemies) {
          static const std::set<std::string> targets{"player", "position", "agent"};
          EXPECT_TRUE(targets.count(param("to")));
        }
      }
    }
  }
}

// The names each object of a level asks its bank for, with how it asks.
std::vector<SoundUse> sound_uses(const LevelData& d) {
  std::vector<SoundUse> uses;
  auto add = [&](const LevelObject& o, const char* key, Match m) {
    auto v = text_of(o.get(key));
    if (!v.empty()) uses.push_back({v, m, o.name + "." + key});
  };
  auto add_list = [&](const std::string& list, Match m, const std::string& where) {
    for (const auto& n : split(list, '&')) {
      if (!n.empty()) uses.push_back({n, m, where});
    }
  };
  auto footsteps = [&](const LevelObject& o) {
    auto p = text_of(o.get("footstepsPrefix"));
    if (p.empty()) return;
    uses.push_back({"footwalk_" + p, Match::Prefix, o.name + " walking"});
    uses.push_back({"footrun_" + p, Match::Prefix, o.name + " running"});
    uses.push_back({"trip_" + p, Match::Containing, o.name + " tripping"});
  };
  for (const auto* o : d.objects()) {
    if (o->type == "Room" || o->type == "Surface") {
      footsteps(*o);
      add(*o, "sound", Match::Exact);
      add(*o, "deathSound", Match::Prefix);
      add(*o, "followerAlertSound", Match::Exact);
    } else if (o->type == "Player") {
      footsteps(*o);
      for (const char* k : {"clapSound", "jumpSound", "emptyLeftHandSound", "emptyRightHandSound"}) add(*o, k, Match::Prefix);
      add(*o, "gaggingSound", Match::Exact);
      for (const char* k : {"shootSound", "drowningSound"}) add(*o, k, Match::Containing);
    } else if (o->type == "Sound") {
      add_list(text_of(o->get("soundList")), Match::Line, o->name + ".soundList");
      add(*o, "introSound", Match::Prefix);
    } else if (o->type == "Collectible") {
      add(*o, "loopSound", Match::Exact);
      add(*o, "introSound", Match::Exact);
      add(*o, "collectSound", Match::Prefix);
    } else if (o->type == "Monster") {
      uses.push_back({text_of(o->get("awareSound", "hey_SPA")), Match::Prefix, o->name + ".awareSound"});
      for (const char* k : {"stillSound", "patrolSound", "chaseSound", "notThereSound", "attackSound", "introSound",
                            "shotSound", "beatenSound"}) {
        add(*o, k, Match::Prefix);
      }
      add(*o, "proximitySound", Match::Exact);
    } else if (o->type == "Follower") {
      for (const char* k : {"chaseSound", "proximitySound", "scaredSound", "introSound"}) add(*o, k, Match::Exact);
      for (const char* k : {"shotSound", "beatenSound"}) add(*o, k, Match::Prefix);
    }
    for (const char* k : {"pauseSound", "beatRangeSound"}) add(*o, k, Match::Prefix);
    for (const auto& t : o->triggers) {
      auto msg = message_name(t.notification_name);
      auto p = [&](const char* key) { return t.parameters.count(key) ? t.parameters.at(key) : std::string(); };
      auto where = o->name + " " + t.raw;
      if (msg == VGE_MESSAGE_PlaySound) uses.push_back({p("soundName"), Match::Prefix, where});
      if (msg == VGE_MESSAGE_PlaySpatialSoundOnAgentWithName) uses.push_back({p("soundName"), Match::Containing, where});
      if (msg == VGE_MESSAGE_ChangeSoundListOnAgentWithName) add_list(p("soundList"), Match::Line, where);
      if (msg == VGE_MESSAGE_ChangeInactivitySoundList) add_list(p("soundList"), Match::Exact, where);
    }
  }
  if (d.inactivity_sound_list) add_list(text_of(*d.inactivity_sound_list), Match::Exact, "inactivity hints");
  // Asked by the engine itself: the wall, and in the two training levels the
  // warnings after the first trips and wall hits.
  uses.push_back({"hitwall", Match::Prefix, "the wall"});
  if (d.name == "vh2_Intro" || d.name == "vh2_1") {
    uses.push_back({"global_warning_trip", Match::Containing, "trip warning"});
    uses.push_back({"global_warning_hitwall", Match::Containing, "wall warning"});
  }
  if (d.name == "vh2_1") uses.push_back({"1_SPEECH_prompt_hands", Match::Prefix, "hands waved at nothing"});
  if (ADDED_LINES.count(d.name)) {
    for (const auto& n : ADDED_LINES.at(d.name)) uses.push_back({n, Match::Line, "added agent"});
  }
  return uses;
}

TEST_F(Episode, EverySoundALevelNamesIsInItsBank) {
  for (const auto& name : LEVELS) {
    SCOPED_TRACE(name);
    auto d = level(name);
    auto b = bank(name);
    auto uses = sound_uses(d);
    EXPECT_GT(uses.size(), 5u);
    for (const auto& u : uses) EXPECT_TRUE(bank_serves(*b, u)) << u.where << " names '" << u.name << "'";
  }
}

// The game's two extra sounds are looked up in every level's bank by file.
TEST_F(Episode, ExtraSoundsAreThereAndDecode) {
  for (const char* file : {"penguin_death_stab.wav", "trip_glass.wav"}) {
    auto path = root_ / "requested_sounds" / file;
    ASSERT_TRUE(datapack::isfile(path)) << file;
    EXPECT_GT(decode(path).frames(), 0u) << file;
  }
}

// What the game object plays from the menu playlist: the splash, interface
// sounds, atmosphere, the skip ping and whoosh, the fallback end music, lost
// memories, and something to say after every death a level can cause.
TEST_F(Episode, MenuBankHasWhatTheGameAsks) {
  auto b = bank("vh2_menu");
  for (const char* n : {"vesper_engine_splash_UOS", "menu_death_atmos", "click_button", "back_button",
                        "skipButtonAppeared", "whoosh", "vh2_2_end_music_loop"}) {
    EXPECT_TRUE(b->has(n)) << n;
  }
  for (int i = 1; i <= 25; ++i) {
    auto n = "lost_memory_" + std::to_string(i) + "_UOS";
    EXPECT_TRUE(b->has(n)) << n;
  }
  for (const auto& name : LEVELS) {
    SCOPED_TRACE(name);
    auto d = level(name);
    std::set<std::string> causes;
    auto cause_of = [](const LevelObject& f) {
      auto c = text_of(f.get("deathCause"));
      return c.empty() ? std::string("surface") : c;
    };
    for (const auto& f : d.floors) {
      bool lethal = f.get("isLethal", false).get<bool>() || f.get("lethalAfter", 0.0).get<double>() > 0 ||
                    (f.get("deadlyTime", 0.0).get<double>() > 0 && f.get("safeTime", 0.0).get<double>() > 0) ||
                    (f.get("followerTime", 0.0).get<double>() > 0 && !f.get("followerNotDeadly", false).get<bool>());
      if (lethal) causes.insert(cause_of(f));
      if (f.get("isUnderwater", false).get<bool>()) causes.insert("drown");
    }
    for (const auto* o : d.objects()) {
      for (const auto& t : o->triggers) {
        if (message_name(t.notification_name) != VGE_MESSAGE_LoadLevelWithName) continue;
        if (!t.parameters.count("name") || t.parameters.at("name") != name) continue;
        causes.insert(t.parameters.count("deathCause") ? t.parameters.at("deathCause") : "");
      }
    }
    for (const auto& c : causes) {
      auto prefix = c.empty() ? name + "_fail" : name + "_fail_" + c;
      EXPECT_FALSE(b->names_in_order(prefix).empty()) << "nothing to say after a death by '" << c << "'";
    }
  }
}

// Every playlist parses, its includes exist, every sound it declares is in the
// pack and decodes, and no sound file lies in the pack undeclared.
TEST_F(Episode, EveryPlaylistParsesAndEverySoundDecodes) {
  auto files = datapack::glob(root_ / "meta" / "AURPlayListModel" / "*.sexp");
  ASSERT_GE(files.size(), LEVELS.size() + 1);
  std::set<std::string> stems, declared;
  std::vector<PlayList> lists;
  for (const auto& f : files) {
    auto name = f.filename().string();
    stems.insert(name.substr(0, name.find(".AURPlayListModel")));
    lists.push_back(parse_playlist(datapack::read_text(f), name));
  }
  for (const auto& p : lists) {
    for (const auto& inc : p.includes) EXPECT_TRUE(stems.count(include_stem(inc))) << p.name << " includes " << inc;
    for (const auto& s : p.sounds) declared.insert(s.bundle_path());
  }
  for (const auto& rel : declared) {
    SCOPED_TRACE(rel);
    ASSERT_TRUE(datapack::isfile(root_ / rel));
    auto pcm = decode(root_ / rel, true);
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_GE(pcm.duration(), 0.02);
  }
  for (const auto& n : datapack::mounted_pack()->names()) {
    if (starts_with(n, "sounds/")) {
      EXPECT_TRUE(declared.count(n)) << n << " is declared by no playlist";
    }
  }
}

// How loud the sounds are, as EBU R128 measures them. The build brings each
// sound to the loudness of its kind (content/loudness.txt; the build's list
// says which kind each sound is); the game's gains only ever lower that.
// Speech must stand clearly above the beacons and the ambience a blind player
// hears around it, the speakers must match, and footsteps and effects sit in
// between.
TEST_F(Episode, EverySoundIsAsLoudAsItsKindAsks) {
  struct Entry {
    std::string kind, speaker;
    double target = 0;
  };
  std::map<std::string, Entry> listed;
  std::ifstream list(EPISODE_LOUDNESS);
  ASSERT_TRUE(list) << EPISODE_LOUDNESS;
  for (std::string line; std::getline(list, line);) {
    if (line.empty()) continue;
    auto fields = split(line, '\t');
    ASSERT_GE(fields.size(), 3u) << line;
    listed[fields[0]] = {fields[1], fields.size() > 3 ? fields[3] : "", std::stod(fields[2])};
  }

  std::vector<std::string> sounds;
  std::vector<fs::path> files;
  for (const auto& f : fs::recursive_directory_iterator(EPISODE_BUNDLE)) {
    auto rel = fs::relative(f.path(), EPISODE_BUNDLE).generic_string();
    if (!f.is_regular_file() || !(starts_with(rel, "sounds/") || starts_with(rel, "requested_sounds/"))) continue;
    EXPECT_TRUE(listed.count(rel)) << rel << " has no kind of sound";
    if (!listed.count(rel)) continue;
    sounds.push_back(rel);
    files.push_back(f.path());
  }
  ASSERT_GT(sounds.size(), 200u);
  auto measured = test::measure_loudness(files);

  // Each sound within 1.5 LU of its kind's loudness (the encoder and the
  // limiter move it a little), never clipped.
  std::map<std::string, std::vector<double>> by_kind, by_speaker;
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    const auto& e = listed[sounds[i]];
    EXPECT_NEAR(measured[i].lufs, e.target, 1.5) << sounds[i] << " (" << e.kind << ")";
    EXPECT_LT(measured[i].peak, 0.0) << sounds[i] << " reaches full scale";
    by_kind[e.kind].push_back(measured[i].lufs);
    if (!e.speaker.empty()) by_speaker[e.speaker].push_back(measured[i].lufs);
  }
  auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size()); };
  for (const char* kind : {"speech", "effect", "footstep", "beacon", "ambience"}) {
    ASSERT_TRUE(by_kind.count(kind)) << "no sound of kind " << kind;
  }
  const double speech = mean(by_kind["speech"]);
  EXPECT_GE(speech - mean(by_kind["beacon"]), 6.0) << "speech does not stand above the beacons";
  EXPECT_GE(speech - mean(by_kind["ambience"]), 8.0) << "speech does not stand above the ambience";
  for (const char* middle : {"effect", "footstep"}) {
    EXPECT_LT(mean(by_kind[middle]), speech) << middle;
    EXPECT_GT(mean(by_kind[middle]), mean(by_kind["beacon"])) << middle;
    EXPECT_GT(mean(by_kind[middle]), mean(by_kind["ambience"])) << middle;
  }
  // The speakers match: no voice is more than 1 LU louder than another.
  ASSERT_GE(by_speaker.size(), 3u);
  double quietest = 0, loudest = -100;
  for (const auto& [speaker, values] : by_speaker) {
    quietest = std::min(quietest, mean(values));
    loudest = std::max(loudest, mean(values));
  }
  EXPECT_LE(loudest - quietest, 1.0);
}

TEST_F(Episode, CreditsArchiveYieldsItsTexts) {
  // The About screen speaks the archive's texts last first.
  auto texts = nib::text_views(root_ / "CreditsViewController.nib");
  std::reverse(texts.begin(), texts.end());

  std::ifstream in(fs::path(EPISODE_SOURCES) / "credits.txt");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    if (l.empty() || l[0] != '#') lines.push_back(l);
  }
  auto separators = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), "---"));
  ASSERT_EQ(texts.size(), separators + 1);
  EXPECT_EQ(texts.front(), lines.front());
  EXPECT_NE(texts.back().find("Lantern Row"), std::string::npos);
  EXPECT_NE(texts.back().find("\n\n"), std::string::npos) << "a credits text keeps its rows";
}

// The act-one achievements can be earned: five memories in the chapel, a mill
// that never needs a clap, a tower short enough to climb in ninety seconds.
TEST_F(Episode, ActOneAchievementsCanBeEarned) {
  auto chapel = level("vh2_3");
  auto memories = std::count_if(chapel.agents.begin(), chapel.agents.end(),
                                [](const LevelObject& a) { return a.type == "Collectible"; });
  EXPECT_EQ(memories, 5);

  for (const auto& a : level("vh2_4").agents) {
    for (const auto& t : a.triggers) EXPECT_NE(t.trigger_type, "OnClap") << a.name << " waits for a clap";
  }
  for (const auto& a : level("vh2_2").agents) {
    if (a.type == "Follower") {
      bool clap = std::any_of(a.triggers.begin(), a.triggers.end(), [](const Trigger& t) { return t.trigger_type == "OnClap"; });
      EXPECT_TRUE(clap) << "claps are how the boathouse is crossed";
    }
  }

  // Every line the tower can speak, back to back, leaves most of the ninety
  // seconds for the climb (about 150 pixels, 15 seconds at a steady walk).
  auto tower = level("vh2_5");
  auto b = bank("vh2_5");
  double spoken = 0;
  for (const auto& a : tower.agents) {
    std::string line = a.type == "Collectible" ? text_of(a.get("collectSound"))
                       : a.get("looping", false).get<bool>() ? ""
                                                               : text_of(a.get("soundList"));
    if (line.empty()) continue;
    const auto* declared = b->spec(line);
    ASSERT_NE(declared, nullptr) << line;
    spoken += decode(declared->path).duration();
  }
  EXPECT_GT(spoken, 10.0);
  EXPECT_LT(spoken, 60.0);
}

}  // namespace
}  // namespace vh2
