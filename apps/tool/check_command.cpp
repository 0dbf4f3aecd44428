// vh2tool check LEVEL.json...: loads each level file as the game does and prints
// what the game would silently pass over: keys a class does not accept, "On" keys
// that are no triggers, trigger statements that do not parse, objects that build
// nothing, what the loader reads otherwise than the map shows it (shapes,
// rotation, templates, values a number setter reads as 0, a second Room or
// Player, groups nested too deep), gains above the maximum (in properties and in
// the statements that play a sound), empty sound
// names where a sound is wanted, and paths the level does not have.
#include <cstdio>
#include <filesystem>
#include <variant>

#include "apps/tool/tool_command.h"
#include "assets/level_loader.h"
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

int run(const std::vector<std::string>& args) {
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
    std::printf("  %zu note%s\n", notes, notes == 1 ? "" : "s");
  }
  return failed ? 1 : 0;
}

}  // namespace

Command check_command() {
  return {"check", "load level files and list what the game would pass over",
          "usage: vh2tool check LEVEL.json...\n"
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
          "A file that does not load is reported with its error on the error output, and\n"
          "the exit code is then 1.\n",
          run};
}

}  // namespace vh2::tool
