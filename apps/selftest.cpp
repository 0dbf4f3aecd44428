#include "apps/selftest.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

#include "apps/frame_clock.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "entities/game_agent.h"
#include "input/input_event.h"
#include "util/paths.h"
#include "world/level_additions.h"

namespace vh2 {

namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// The agent's own class, as the level built it ("SoundAgent", "Enemy"): read
// from the object itself, so a class added later needs no list kept here.
std::string class_name(const LevelAgent& agent) {
  std::string name = typeid(agent).name();
#if defined(__GNUG__)
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                               std::free);
  if (status == 0 && plain) name = plain.get();
#endif
  for (const char* word : {"class ", "struct "}) {
    if (name.rfind(word, 0) == 0) name = name.substr(std::string(word).size());
  }
  const auto colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

std::string enemies_text(const Level& level) {
  std::vector<std::string> items;
  for (const LevelAgent* agent : level.agents()) {
    const auto* game_agent = dynamic_cast<const GameAgent*>(agent);
    if (!game_agent || game_agent->kind != "enemy") continue;
    items.push_back(game_agent->name() + " (" + class_name(*agent) + ", state " + std::to_string(game_agent->state) +
                    ")");
  }
  return joined(items);
}

// The extra sounds every bank is given: which of them this bank declared and
// can decode.
std::string requested_text(SoundBank* bank, bool& all_found) {
  std::vector<std::string> names;
  int got = 0;
  for (const auto& extra : level_additions::SOUNDS()) {
    const std::string name(extra.name);
    names.push_back(name);
    if (!bank || !bank->has(name)) continue;
    try {
      if (bank->sound(name)) ++got;
    } catch (const std::exception&) {
      // Declared but not decodable: not found, as far as the level is concerned.
    }
  }
  const int total = static_cast<int>(names.size());
  all_found = got == total;
  return "requested sounds: " + std::to_string(got) + " of " + std::to_string(total) + " (" + joined(names) + ")";
}

std::string fixed1(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

double selftest_seconds() {
  const char* text = std::getenv("VH2_SELFTEST_SECONDS");
  if (!text || !*text) return SELFTEST_SECONDS;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  return end && *end == '\0' && value > 0 ? value : SELFTEST_SECONDS;
}

std::string hrtf_text(const AudioEngine& engine) {
  std::vector<std::string> quoted;
  for (const auto& name : engine.available_hrtfs()) quoted.push_back("'" + name + "'");
  return engine.hrtf_status() + " [" + joined(quoted) + "]";
}

bool game_hrtf_active(const AudioEngine& engine) {
  const auto& offered = engine.available_hrtfs();
  return engine.hrtf_active() && std::find(offered.begin(), offered.end(), engine.hrtf_name()) != offered.end();
}

void write_report(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const auto& line : lines) out << line << '\n';
  out.flush();
  if (!out) throw std::runtime_error("The report could not be written to " + file.string());
}

SelftestResult run_selftest(App& app, const SelftestOptions& options) {
  AudioEngine& engine = *app.engine_;
  if (!options.audible) engine.set_listener_gain(0.0);

  // Loaded directly, not through the shell: a level tried out here is not
  // unlocked in the save (the game still records it as played).
  Game& game = *app.game;
  // Nobody is at the keys: the spoken keyboard instructions would only talk
  // over the run (and over what the terminal says about it).
  game.set_tutorial_lines({});
  game.load(options.level);

  std::vector<std::string> played;
  std::set<std::string> heard;
  const double end = monotonic_seconds() + options.seconds;
  while (monotonic_seconds() < end) {
    (void)app.src->poll();  // nobody is at the keys; the window must still be served
    // Closing the window ends the run early, as it ends every loop of the game.
    if (app.src->quit_requested()) break;
    game.update(clamped_advance(app.clock.tick() / 1000.0));
    if (SoundBank* bank = game.bank()) {
      for (const auto& sound : bank->live_sounds()) {
        if (sound->playing() && heard.insert(sound->name()).second) played.push_back(sound->name());
      }
    }
  }

  SelftestResult result;
  bool all_found = false;
  const Level* level = game.level();
  result.lines = {
      "device: " + engine.device_name(),
      "hrtf: " + hrtf_text(engine),
      "speech: " + app.rep.backend_name(),
      "game time: " + fixed1(game.now()) + " s",
      "level: " + game.level_name() + ", agents " + std::to_string(level ? level->agents().size() : 0),
      "enemies: " + (level ? enemies_text(*level) : std::string()),
      "played: " + joined(played),
      requested_text(game.bank(), all_found),
  };
  result.passed = !played.empty() && game_hrtf_active(engine) && all_found;

  result.report = (options.report_dir.empty() ? paths::writable_root() : options.report_dir) / SELFTEST_REPORT;
  write_report(result.report, result.lines);
  for (const auto& line : result.lines) app.show(line);
  app.show(std::string(result.passed ? "passed" : "failed") + "; the report is in " + result.report.string());

  game.unload();
  return result;
}

int selftest(App& app, const SelftestOptions& options) { return run_selftest(app, options).passed ? 0 : 1; }

}  // namespace vh2
