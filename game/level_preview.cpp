/*
 * Keeps a timeline of what happens in a running level and turns each event into a line of text.
 * Three sources feed it through add: the runner's on_start callback for sounds, a bus subscription
 * for messages that carry a sender, and look, which compares the floor and outcome with what it
 * saw last. Each event is stamped with the game time since the preview was constructed.
 */
#include "game/level_preview.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "audio/sound.h"
#include "world/level.h"
#include "world/surface.h"

namespace vh2 {

namespace {

std::string trimmed(std::string text) {
  const auto space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && space(text.back())) text.pop_back();
  std::size_t from = 0;
  while (from < text.size() && space(text[from])) ++from;
  return text.substr(from);
}

const char* kind_word(PreviewEvent::Kind kind) {
  switch (kind) {
    case PreviewEvent::LINE: return "line";
    case PreviewEvent::FLOOR: return "floor";
    case PreviewEvent::TRIGGER: return "trigger";
    case PreviewEvent::WIN: return "win";
    case PreviewEvent::LOSS: return "death";
    case PreviewEvent::END: return "end";
  }
  return "?";
}

}  // namespace

std::string format_event(const PreviewEvent& e) {
  char at[32];
  std::snprintf(at, sizeof at, "%8.2f s  ", e.at);
  std::string out = at;
  // A sound the narration files give no text for is a sound, not a line.
  out += e.kind == PreviewEvent::LINE && e.detail.empty() ? "sound" : kind_word(e.kind);
  // A time below 100000 s takes 12 characters ("   12.34 s  ") and "trigger", the longest word, 7
  // more, so a width of 20 lines up the details after at least one space. The max keeps resize
  // from cutting a longer prefix.
  out.resize(std::max<std::size_t>(out.size(), 20), ' ');
  switch (e.kind) {
    case PreviewEvent::LINE: out += e.name + (e.detail.empty() ? "" : "  \"" + e.detail + "\""); break;
    case PreviewEvent::FLOOR: out += e.name; break;
    case PreviewEvent::TRIGGER: out += e.name + " -> " + e.detail; break;
    case PreviewEvent::WIN: out += "next level " + e.name; break;
    case PreviewEvent::LOSS: out += e.name.empty() ? "(no cause)" : e.name; break;
    case PreviewEvent::END: out += "the story ends"; break;
  }
  return out;
}

std::map<std::string, std::string> read_line_texts(const std::filesystem::path& folder) {
  std::map<std::string, std::string> texts;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return texts;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  // Directory iteration has no defined order and emplace below keeps the first text for a name, so
  // sorting decides which file wins a duplicate.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      line = trimmed(line);
      if (line.empty() || line[0] == '#' || line[0] == '@') continue;
      const auto colon = line.find(':');
      if (colon == std::string::npos || colon == 0) continue;
      const std::string name = trimmed(line.substr(0, colon));
      // A name is one word, so prose such as "Note to self: check" is passed over.
      if (name.find(' ') != std::string::npos) continue;
      texts.emplace(name, trimmed(line.substr(colon + 1)));
    }
  }
  return texts;
}

LevelPreview::LevelPreview(Game& game, Point map_mid, double turn_rate, std::map<std::string, std::string> texts)
    : game_(game), runner_(game, map_mid, turn_rate, /*real_time=*/false), texts_(std::move(texts)),
      start_(game.now()) {
  runner_.on_start = [this](const Sound& sound) {
    const auto text = texts_.find(sound.name());
    add(PreviewEvent::LINE, sound.name(), text == texts_.end() ? std::string() : text->second);
  };
  runner_.on_frame = [this] { look(); };
  // Every statement a level object sends carries its sender's name.
  triggers_ = game_.bus().subscribe_any([this](std::string_view message, const Params& params) {
    const Param* sender = params.find("senderName");
    if (!sender || !std::holds_alternative<std::string>(*sender)) return;
    std::string detail(message);
    if (const Param* name = params.find("name"); name && std::holds_alternative<std::string>(*name))
      detail += " " + std::get<std::string>(*name);
    add(PreviewEvent::TRIGGER, std::get<std::string>(*sender), detail);
  });
  // Records the floor the player already stands on, at 0.00 s, and an outcome that is already set.
  look();
}

// The handler holds this, and the bus belongs to the game, which outlives the preview.
LevelPreview::~LevelPreview() { game_.bus().unsubscribe_any(triggers_); }

double LevelPreview::elapsed() const { return game_.now() - start_; }

void LevelPreview::add(PreviewEvent::Kind kind, std::string name, std::string detail) {
  timeline_.push_back(PreviewEvent{elapsed(), kind, std::move(name), std::move(detail)});
}

void LevelPreview::look() {
  if (Level* level = game_.level()) {
    const Surface* floor = level->current_floor();
    if (floor && floor != floor_) add(PreviewEvent::FLOOR, floor->name());
    // Stored even when null, so leaving a floor for none and coming back records it again.
    floor_ = floor;
  }
  // ended_ is not reset, so only the first outcome seen is recorded, even over several runs.
  if (ended_ || !game_.outcome()) return;
  ended_ = true;
  const Outcome& o = *game_.outcome();
  if (o.kind == "win") add(PreviewEvent::WIN, o.other.value_or(""));
  else if (o.kind == "lose") add(PreviewEvent::LOSS, o.other.value_or(""));
  else add(PreviewEvent::END, "");
}

bool LevelPreview::run(const std::vector<RouteGoal>& goals, double finish_limit) {
  runner_.run(goals);
  const bool ended = runner_.run_until_finished(finish_limit);
  // Catches a change that came after the last on_frame call; looking twice at the same state adds
  // nothing.
  look();
  return ended;
}

}  // namespace vh2
