// vh2tool check LEVEL.json...: loads each level file as the game does and prints
// what the game would silently pass over: keys a class does not accept, "On" keys
// that are no triggers, trigger statements that do not parse, objects that build
// nothing, what the loader reads otherwise than the map shows it (shapes,
// rotation, templates, values a number setter reads as 0, a second Room or
// Player, groups nested too deep), gains above the maximum (in properties and in
// the statements that play a sound), empty sound
// names where a sound is wanted, and paths the level does not have. With the
// level's data root (named, or the one the level file lies in), also the
// sounds its playlists declare that the data's sound table gives no kind, and
// the speech sounds it gives no words to caption.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <variant>

#include "apps/tool/tool_command.h"
#include "assets/data_pack.h"
#include "assets/level_loader.h"
#include "assets/playlist_cache.h"
#include "assets/sound_table.h"
#include "audio/sound_kind.h"
#include "core/conversions.h"
#include "core/message_names.h"
#include "world/agent_tweaks.h"

namespace vh2::tool {

namespace {

std::string describe(const LevelObject& o) {
  std::string s = o.type.empty() ? std::string("(no type)") : o.type;
  s += " \"" + o.name + "\"";
  if (!o.layer.empty()) s += " in layer \"" + o.layer + "\"";
  return s;
}

// The room's reverb keys are read by the loader itself, not through the class's
// setters, so they are not worth a note.
bool read_elsewhere(const LevelObject& o, const std::string& key) {
  return o.type == "Room" && (key == "reverbRoomSize" || key == "reverbDampening" || key == "reverbVolume");
}

// Prints the diagnostics of one object; returns how many lines it printed.
std::size_t report(const LevelObject& o) {
  std::size_t n = 0;
  for (const auto& k : o.ignored)
    if (!read_elsewhere(o, k)) std::printf("  %s: ignored key %s\n", describe(o).c_str(), k.c_str()), ++n;
  for (const auto& k : o.dropped_keys) std::printf("  %s: dropped key %s (no such trigger)\n", describe(o).c_str(), k.c_str()), ++n;
  for (const auto& m : o.malformed) std::printf("  %s: malformed statement %s\n", describe(o).c_str(), m.c_str()), ++n;
  for (const auto& t : o.notes) std::printf("  %s: %s\n", describe(o).c_str(), t.c_str()), ++n;
  return n;
}

// Every sound plays at most at its maximum gain: 1, unless the level's agent
// tweaks give an agent another. A gain above it is lost: a flat sound plays at
// the maximum, and a positioned one stops getting louder as the player comes
// near, which takes away what a listener homes in by. The gains of the
// statements that play a sound are held to 1 too. Returns how many lines it
// printed.
std::size_t report_gains(const LevelData& level, const LevelObject& o) {
  double max_gain = 1.0;
  const bool agent = !level.agents.empty() && &o >= &level.agents.front() && &o <= &level.agents.back();
  if (agent) {
    for (const auto& tweak : agent_tweaks()) {
      if (tweak.level == level.name && tweak.agent == o.name && tweak.field == "max_gain" &&
          std::holds_alternative<double>(tweak.value)) {
        max_gain = std::get<double>(tweak.value);
      }
    }
  }
  std::size_t n = 0;
  for (const char* key : {"gain", "finalGain", "collectGain", "deathGain", "footstepsGain"}) {
    auto value = o.get(key);
    if (!value.is_number() || !(value.get<double>() > max_gain)) continue;
    std::printf("  %s: %s %g is above its maximum gain %g; the engine plays it no louder than %g\n",
                describe(o).c_str(), key, value.get<double>(), max_gain, max_gain);
    ++n;
  }
  // A statement's sound is one of the bank's, whose maximum gain is 1. Above
  // it, a positioned sound stops growing as the player nears it, and a plain
  // one plays over the loudness its kind of sound is made at
  // (content/loudness.txt), which leaves the level's gains at 1 or below.
  for (const Trigger& t : o.triggers) {
    const std::string message = message_name(t.notification_name);
    if (message != VGE_MESSAGE_PlaySound && message != VGE_MESSAGE_PlaySpatialSoundOnAgentWithName) continue;
    auto it = t.parameters.find("gain");
    if (it == t.parameters.end()) continue;
    const double gain = ns_float(it->second);
    if (!(gain > 1.0)) continue;
    std::printf("  %s: %s: %s gain %g is above the maximum gain 1; it plays over the sound's planned loudness\n",
                describe(o).c_str(), t.key.c_str(), t.notification_name.c_str(), gain);
    ++n;
  }
  return n;
}

// Tiled writes a blank text as "", and the engine reads an empty sound name as
// no sound: a statement that exists to play a sound then does nothing, and a
// line of a sound list plays nothing and never reports its end. A path name the
// level does not have stops the walk of whoever was sent along it. Returns how
// many lines it printed.
std::size_t report_names(const LevelData& level, const LevelObject& o) {
  std::size_t n = 0;
  for (const Trigger& t : o.triggers) {
    const std::string message = message_name(t.notification_name);
    const auto param = [&t](const char* key) {
      auto it = t.parameters.find(key);
      return it == t.parameters.end() ? std::string() : it->second;
    };
    if (message == VGE_MESSAGE_PlaySound || message == VGE_MESSAGE_PlaySpatialSoundOnAgentWithName) {
      if (param("soundName").empty()) {
        std::printf("  %s: %s: %s has an empty sound name; it plays nothing\n", describe(o).c_str(),
                    t.key.c_str(), t.notification_name.c_str());
        ++n;
      }
    } else if (message == VGE_MESSAGE_FollowPathWithName || message == VGE_MESSAGE_MakePlayerFollowPathWithName) {
      const std::string path = param("name");
      bool known = false;
      for (const auto& p : level.paths) known = known || (!path.empty() && p.name == path);
      if (!known) {
        std::printf("  %s: %s: %s names path \"%s\", which the level does not have; the walk stops\n",
                    describe(o).c_str(), t.key.c_str(), t.notification_name.c_str(), path.c_str());
        ++n;
      }
    }
  }
  auto list = o.get("soundList");
  if (list.is_string()) {
    const std::string text = list.get<std::string>();
    std::size_t start = 0;
    while (true) {
      const std::size_t end = text.find('&', start);
      if ((end == std::string::npos ? text.size() : end) == start) {
        std::printf("  %s: soundList \"%s\" has an empty sound name; that line plays nothing and never ends\n",
                    describe(o).c_str(), text.c_str());
        ++n;
        break;
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return n;
}

namespace fs = std::filesystem;

// The data root a level file lies in (levels/vesperhollow2/NAME.json under
// it), when that folder has playlists.
std::optional<fs::path> data_root_of(const fs::path& level_file) {
  const fs::path root = fs::absolute(level_file).parent_path().parent_path().parent_path();
  if (fs::is_directory(root / "meta" / "AURPlayListModel")) return root;
  return std::nullopt;
}

// The sounds a playlist and its includes declare, as a bank would take them:
// each playlist once, a declaration without a name or a file left out. Each
// with the stem of the playlist that declared it.
void declared_sounds(const fs::path& root, const std::string& stem, std::set<std::string>& visited,
                     std::vector<std::pair<std::string, std::string>>& out) {
  if (!visited.insert(stem).second) return;
  const fs::path meta = root / "meta" / "AURPlayListModel";
  auto matches = datapack::glob(meta / (stem + ".AURPlayListModel*.sexp"));
  if (matches.empty()) return;
  const auto playlist = cached_playlist(matches.front());
  for (const auto& decl : playlist->sounds) {
    if (decl.name.empty() || !datapack::isfile(root / decl.bundle_path())) continue;
    out.emplace_back(decl.name, stem);
  }
  for (const auto& include : playlist->includes) declared_sounds(root, include_stem(include), visited, out);
}

// A sound without a kind in the table is set with the volume its name
// suggests, which may be the wrong one; a recorded line without words shows
// no caption. Returns how many lines it printed.
std::size_t report_sounds(const fs::path& root, const std::string& level_name) {
  const auto table = sound_table(root);
  std::vector<std::pair<std::string, std::string>> sounds;
  std::set<std::string> visited;
  declared_sounds(root, level_name, visited, sounds);
  std::set<std::string> told;
  std::size_t n = 0;
  for (const auto& [name, playlist] : sounds) {
    if (!told.insert(name).second) continue;
    const std::string given = table->kind(name);
    if (given.empty()) {
      std::printf("  sound \"%s\" of playlist %s: no kind in %s; its name makes it %s\n", name.c_str(),
                  playlist.c_str(), SoundTable::FILE_PATH, kind_by_name(name).c_str());
      ++n;
    }
    if (kind_of(given, name) == "speech" && table->caption(name).empty()) {
      std::printf("  sound \"%s\" of playlist %s: a speech sound with no caption in %s\n", name.c_str(),
                  playlist.c_str(), SoundTable::FILE_PATH);
      ++n;
    }
  }
  return n;
}

int run(const std::vector<std::string>& given) {
  std::vector<std::string> args;
  std::optional<fs::path> data;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (given[i] == "--data") {
      if (i + 1 == given.size()) throw UsageError("--data wants a data root");
      data = given[++i];
    } else {
      args.push_back(given[i]);
    }
  }
  if (args.empty()) throw UsageError("missing argument");
  int failed = 0;
  for (const auto& file : args) {
    LevelData level;
    try {
      level = load_level(file);
    } catch (const std::exception& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "vh2tool check: %s: %s\n", file.c_str(), e.what());
      ++failed;
      continue;
    }
    std::printf("%s: level %s: %zu floors, %zu paths, %zu agents, %s\n", file.c_str(), level.name.c_str(),
                level.floors.size(), level.paths.size(), level.agents.size(), level.player ? "a player" : "no player");
    std::size_t notes = 0;
    for (const auto* o : level.objects()) notes += report(*o) + report_gains(level, *o) + report_names(level, *o);
    for (const auto& o : level.unbuilt) {
      std::printf("  %s: not built (no engine class for this type)\n", describe(o).c_str());
      ++notes;
      for (const auto& t : o.notes) std::printf("  %s: %s\n", describe(o).c_str(), t.c_str()), ++notes;
    }
    for (const auto& n : level.notes) {
      LevelObject shown;
      shown.type = n.type;
      shown.name = n.name;
      shown.layer = n.layer;
      std::printf("  %s: %s\n", describe(shown).c_str(), n.text.c_str());
      ++notes;
    }
    const auto root = data ? data : data_root_of(file);
    if (root) {
      try {
        notes += report_sounds(*root, level.name);
      } catch (const std::exception& e) {
        // A playlist or sound table that does not parse stops the level in
        // the game: the same failure as a level file that does not load.
        std::fflush(stdout);
        std::fprintf(stderr, "vh2tool check: %s: %s\n", file.c_str(), e.what());
        ++failed;
        continue;
      }
    }
    std::printf("  %zu note%s\n", notes, notes == 1 ? "" : "s");
  }
  return failed ? 1 : 0;
}

}  // namespace

Command check_command() {
  return {"check", "load level files and list what the game would pass over",
          "usage: vh2tool check [--data ROOT] LEVEL.json...\n"
          "Loads each level file as the game does and prints, object by object, the keys\n"
          "its class does not accept (ignored), the \"On\" keys that are no trigger of its\n"
          "type (dropped), the trigger statements that do not parse (malformed), the\n"
          "objects whose type builds nothing, what the game reads otherwise than the\n"
          "map shows it (ellipse and polygon shapes, rotation, polylines off a Path, text\n"
          "objects as agents, templates, class, list and color values given to a number,\n"
          "a second Room or Player, groups nested too deep), and the gains above what the\n"
          "engine plays (a sound's maximum gain, 1 unless the agent tweaks say otherwise;\n"
          "1 for the gain of a PlaySound or PlaySpatialSoundOnAgentWithName statement),\n"
          "empty sound names where a sound is wanted (a PlaySound statement, a line of a\n"
          "sound list), and paths that a statement names but the level does not have.\n"
          "With the level's data root (--data ROOT, or the root of a level file at\n"
          "levels/vesperhollow2/ in one), also each sound the level's playlists declare\n"
          "that the root's sound table (meta/sounds.json) gives no kind, and each speech\n"
          "sound it gives no caption.\n"
          "A file that does not load is reported with its error on the error output, and\n"
          "the exit code is then 1.\n",
          run};
}

}  // namespace vh2::tool
