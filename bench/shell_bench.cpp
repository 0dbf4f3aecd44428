// Figures of the game program, each beside a reference measured the same way in
// the same run:
//
// 1. idle CPU: `play vh2_Intro` running its frame loop with nobody at the keys
//    (SDL's dummy video driver, OpenAL Soft's null output), as a share of one
//    core over a window after the start has settled, split into the frame
//    loop's thread (the figure with the goal) and the rest (OpenAL Soft's
//    mixer, which mixes every period at the fixed output settings whatever
//    the loop does); beside this program
//    re-run as a bare 100 Hz loop over the same window and engine
//    (`--reference-loop`) and as the engine alone (`--reference-engine`).
// 2. key to footstep: the game's own frame loop over the episode's Intro with
//    walking allowed and the level's other sounds stopped, fed real SDL key
//    events (alternate feet, 0.7 s apart); from each press to the onset of its
//    footstep in OpenAL Soft's wave output (`--footsteps`); beside a bare loop
//    over the same window and engine that plays a click at once on a foot key
//    (`--reference-footsteps`). The game's figure holds the 50 ms window in
//    which a foot waits for the other one (a jump) by design.
// 2b. key to a voice heard again: the same frame loop and level, a recorded
//    line marked as heard, then its key (F) pressed a little longer apart
//    than the line lasts; from each press to the onset of the line in the
//    wave output (`--replay`), beside the footsteps of the same run (the
//    goal: within 10 ms of that figure).
// 3. start to splash: from starting `play` to the first sample of the splash
//    sound in the wave output, beside this program re-run to open the same
//    engine and play a tone at once (`--reference-tone`).
//
// The wave writer runs on the clock of a sound card: it mixes each period when
// its time has passed and writes it. Watching the file grow tells when its
// first sample was due, so a sample's place in the file is a time on the
// machine's monotonic clock, the clock the presses are stamped with. A sample
// counts as out when its whole period is (a sound started in the middle of a
// period lands at the start of the next one mixed).
//
//   build/bench/bench_shell [seconds of idle play, default 10] [another build's play]
//
// With another build's play (one inside a build tree), its start is measured
// in turn with this build's, to compare a change.
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "apps/app.h"
#include "apps/flow.h"
#include "apps/frame_clock.h"
#include "audio/audio_engine.h"
#include "audio/sound.h"
#include "audio/sound_bank.h"
#include "core/message_names.h"
#include "input/input_source.h"
#include "tests/audio/wav.h"
#include "util/reporter.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string self_path;

// Seconds on the monotonic clock (the same in every process of the machine).
double mono() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

struct ChildRun {
  pid_t pid = -1;
  double started = 0;
};

using Env = std::vector<std::pair<std::string, std::string>>;

ChildRun spawn(const std::vector<std::string>& argv, const Env& env) {
  ChildRun run;
  std::fflush(stdout);  // nothing buffered may be written twice by the child
  run.started = mono();
  run.pid = fork();
  if (run.pid == 0) {
    unsetenv("DISPLAY");
    unsetenv("VH2_SILENT");
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return run;
}

void finish(const ChildRun& run, bool ask = true) {
  if (ask) kill(run.pid, SIGTERM);
  int status = 0;
  waitpid(run.pid, &status, 0);
}

// A silent run would also silence the listener: runs whose sound is measured
// speak (their console output goes nowhere).
Env base_env(const fs::path& dir, const std::string& output, bool silent) {
  Env env = {{"SDL_VIDEODRIVER", "dummy"},
             {"VH2_AUDIO_OUTPUT", output},
             {"XDG_DATA_HOME", dir.string()},
             {"TMPDIR", dir.string()}};
  if (silent) env.emplace_back("VH2_SILENT", "1");
  return env;
}

// --- idle CPU ------------------------------------------------------------------

// Nanoseconds each thread of a process has run, by thread id.
std::map<std::string, double> thread_times(pid_t pid) {
  std::map<std::string, double> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) out[task.path().filename().string()] = ns;
  }
  return out;
}

struct IdleShare {
  double main = 0;  // the thread that runs the frame loop
  double rest = 0;  // every other thread: OpenAL Soft's mixer above all
  double total() const { return main + rest; }
};

// CPU share of one core over `seconds`, after two settling seconds (the start
// of a run is no idle play).
IdleShare idle_share(const std::vector<std::string>& argv, const fs::path& dir, double seconds) {
  auto run = spawn(argv, base_env(dir, "null", true));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const auto before = thread_times(run.pid);
  const double t0 = mono();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const auto after = thread_times(run.pid);
  const double wall = mono() - t0;
  finish(run);
  IdleShare share;
  for (const auto& [tid, ns] : after) {
    auto it = before.find(tid);
    const double used = (ns - (it == before.end() ? 0.0 : it->second)) / 1e9 / wall;
    (tid == std::to_string(run.pid) ? share.main : share.rest) += used;
  }
  return share;
}

// --- the wave output's clock --------------------------------------------------------

// Watches a wave file grow and works out when its first sample was due.
class WaveWatch {
 public:
  explicit WaveWatch(fs::path path) : path_(std::move(path)) {
    fs::remove(path_);
    thread_ = std::thread([this] {
      while (!stop_) {
        std::error_code ec;
        const auto size = fs::file_size(path_, ec);
        if (!ec && size > 0) seen_.emplace_back(mono(), static_cast<double>(size));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
  }
  ~WaveWatch() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // The monotonic time of the file's first sample, counted out at the end of
  // its period: each size seen, less the time its samples take to play, is a
  // time at or after its start; the earliest is closest. -1 when the file
  // never held a sample.
  double first_sample_at(const vh2::test::Wav& wav) const {
    std::ifstream in(path_, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    const auto data = head.find("data");
    if (data == std::string::npos || wav.sample_rate <= 0) return -1;
    const double header = static_cast<double>(data + 8);
    const double frame_bytes = static_cast<double>(wav.channels) * 4.0;  // the writer's float samples
    double best = -1;
    for (const auto& [t, size] : seen_) {
      if (size <= header) continue;
      const double at = t - (size - header) / frame_bytes / wav.sample_rate;
      if (best < 0 || at < best) best = at;
    }
    return best < 0 ? best : best + vh2::EngineOptions{}.period_size / static_cast<double>(wav.sample_rate);
  }

 private:
  fs::path path_;
  std::atomic<bool> stop_{false};
  std::vector<std::pair<double, double>> seen_;
  std::thread thread_;
};

double loudest(const vh2::test::Wav& wav, std::size_t from, std::size_t to) {
  double top = 0;
  to = std::min(to, wav.frames());
  for (const auto& channel : wav.data) {
    for (std::size_t i = from; i < to; ++i) top = std::max(top, std::abs(channel[i]));
  }
  return top;
}

// The first frame at or after `from` louder than the threshold, or none.
std::optional<std::size_t> first_above(const vh2::test::Wav& wav, std::size_t from, std::size_t to, double threshold) {
  to = std::min(to, wav.frames());
  for (std::size_t i = from; i < to; ++i) {
    for (const auto& channel : wav.data) {
      if (std::abs(channel[i]) > threshold) return i;
    }
  }
  return std::nullopt;
}

// --- start to splash ------------------------------------------------------------

constexpr int START_RUNS = 5;

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Seconds from the start of the process to the first audible sample of its wave output.
double start_to_sound(const std::vector<std::string>& argv, const fs::path& dir) {
  const auto wav_path = dir / "start.wav";
  WaveWatch watch(wav_path);
  auto run = spawn(argv, base_env(dir, "wave:" + wav_path.string(), false));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  finish(run);
  watch.stop();
  const auto wav = vh2::test::read_wav(wav_path);
  const double origin = watch.first_sample_at(wav);
  const auto first = first_above(wav, 0, wav.frames(), 1e-3);
  if (origin < 0 || !first) return -1;
  return origin + static_cast<double>(*first) / wav.sample_rate - run.started;
}

// --- key to footstep -------------------------------------------------------------

constexpr int PRESSES = 12;
constexpr double PRESS_GAP = 0.7;

struct Latencies {
  std::vector<double> ms;  // one per press whose sound was found
  int missed = 0;
  double median() const {
    if (ms.empty()) return -1;
    auto v = ms;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  double worst() const { return ms.empty() ? -1 : *std::max_element(ms.begin(), ms.end()); }
};

// Runs a child that presses the foot keys itself and writes each press's time;
// from each press to the first sample after it clearly above the quiet before it.
Latencies press_to_sound(const std::vector<std::string>& argv, const fs::path& dir) {
  const auto wav_path = dir / "steps.wav";
  fs::remove(wav_path);
  const auto presses_path = dir / "presses.txt";
  fs::remove(presses_path);
  WaveWatch watch(wav_path);
  auto run = spawn(argv, base_env(dir, "wave:" + wav_path.string(), false));
  finish(run, false);  // it quits by itself after its presses
  watch.stop();
  Latencies out;
  std::ifstream in(presses_path);
  std::vector<double> presses;
  for (double t = 0; in >> t;) presses.push_back(t);
  if (presses.empty()) return out;
  const auto wav = vh2::test::read_wav(wav_path);
  const double origin = watch.first_sample_at(wav);
  if (origin < 0) return out;
  const double rate = wav.sample_rate;
  for (double press : presses) {
    // From a little before the press (the file's clock is known to a
    // millisecond or two), against the loudest of the quiet before that.
    const auto from = static_cast<std::size_t>(std::max(0.0, (press - origin - 0.02) * rate));
    const auto quiet = static_cast<std::size_t>(0.3 * rate);
    const double floor = loudest(wav, from > quiet ? from - quiet : 0, from);
    const auto onset = first_above(wav, from, from + static_cast<std::size_t>(0.5 * rate), std::max(1e-3, 8 * floor));
    if (onset) {
      out.ms.push_back(1000.0 * (static_cast<double>(*onset) / rate - (press - origin)));
    } else {
      ++out.missed;
    }
  }
  return out;
}

void push_key(SDL_Keycode key, bool down) {
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&e);
}

// Presses the keys in turn (SDL's event queue takes events from any thread),
// writes each press's time, then asks the program to close. By default the
// feet, PRESS_GAP apart.
std::thread presser(const fs::path& presses_path, std::vector<SDL_Keycode> keys = {SDLK_a, SDLK_d},
                    double gap = PRESS_GAP, int presses = PRESSES) {
  return std::thread([presses_path, keys, gap, presses] {
    std::ofstream out(presses_path);
    out.precision(17);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (int i = 0; i < presses; ++i) {
      const double t = mono();
      const SDL_Keycode key = keys[static_cast<std::size_t>(i) % keys.size()];
      push_key(key, true);
      push_key(key, false);
      out << t << "\n";
      std::this_thread::sleep_for(std::chrono::duration<double>(gap));
    }
    out.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
}

fs::path temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp ? fs::path(tmp) : fs::path("/tmp");
}

vh2::EngineOptions engine_options() {
  vh2::EngineOptions o;
  o.config_file = temp_dir() / "bench-alsoft.ini";
  o.volume_file = temp_dir() / "bench-audio.json";
  return o;
}

#ifdef EPISODE_BUNDLE
// The game's own frame loop over the Intro with walking allowed at once and the
// level's other sounds stopped, so that each footstep stands out.
int footsteps() {
  vh2::Reporter reporter(std::make_unique<vh2::NullSpeech>());
  vh2::AppOptions options;
  options.bundle = EPISODE_BUNDLE;
  options.config_dir = temp_dir() / "config";
  options.engine = engine_options();
  vh2::App app(reporter, options);
  vh2::start_level(app, "vh2_Intro");
  // The level's own start (which forbids walking until its lesson) runs first.
  for (int i = 0; i < 10; ++i) app.game->update(0.01);
  app.game->bus().post(vh2::VGE_MESSAGE_EnableWalk);
  app.game->bank()->stop_all();
  auto keys = presser(temp_dir() / "presses.txt");
  vh2::run_level(app);
  keys.join();
  return 0;
}

constexpr int REPLAYS = 6;

// The same level with its sounds stopped; its shortest recorded line is
// marked as heard, and F plays it again, each press after the last has ended.
int replay() {
  vh2::Reporter reporter(std::make_unique<vh2::NullSpeech>());
  vh2::AppOptions options;
  options.bundle = EPISODE_BUNDLE;
  options.config_dir = temp_dir() / "config";
  options.engine = engine_options();
  vh2::App app(reporter, options);
  vh2::start_level(app, "vh2_Intro");
  for (int i = 0; i < 10; ++i) app.game->update(0.01);
  app.game->bank()->stop_all();
  std::string line;
  double shortest = 1e9;
  for (const auto& name : app.game->bank()->names_with_prefix("INTRO_SPEECH_")) {
    auto sound = app.game->bank()->sound(name);
    if (sound && sound->duration() > 0.2 && sound->duration() < shortest) {
      shortest = sound->duration();
      line = name;
    }
  }
  if (line.empty()) return 1;
  app.game->level()->on_line_ended(line);
  auto keys = presser(temp_dir() / "presses.txt", {SDLK_f}, shortest + 0.6, REPLAYS);
  vh2::run_level(app);
  keys.join();
  return 0;
}
#endif

// A short click of a tone.
fs::path click_file() {
  const auto path = temp_dir() / "bench-click.wav";
  std::vector<std::int16_t> samples(44100 / 50);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 44100.0));
  vh2::test::write_wav16(path, 1, 44100, samples);
  return path;
}

// The reference: the same window, engine and 100 Hz clock; a foot key plays a
// click at once.
int reference_footsteps() {
  vh2::AudioEngine engine(engine_options());
  engine.open();
  vh2::SoundSpec spec;
  spec.name = "click";
  spec.path = click_file();
  spec.spatialized = false;
  auto click = engine.load(spec);
  vh2::KeyMap keys;
  vh2::PadMap pads;
  vh2::InputSource source(keys, "Vesper Hollow II", pads);
  vh2::FrameClock clock;
  auto presses = presser(temp_dir() / "presses.txt");
  while (!source.quit_requested()) {
    for (const auto& e : source.poll()) {
      if (e.phase == vh2::PHASE_DOWN && (e.action == "foot_left" || e.action == "foot_right")) {
        click->stop();
        click->play();
      }
    }
    clock.tick();
  }
  presses.join();
  source.close();
  engine.close();
  return 0;
}

// The reference loop: the same window, engine and 100 Hz clock, nothing else.
int reference_loop() {
  vh2::AudioEngine engine(engine_options());
  engine.open();
  vh2::KeyMap keys;
  vh2::PadMap pads;
  vh2::InputSource source(keys, "Vesper Hollow II", pads);
  vh2::FrameClock clock;
  while (!source.quit_requested()) {
    source.poll();
    clock.tick();
  }
  return 0;
}

// The engine alone: its mixer with nothing to play, the main thread asleep.
int reference_engine() {
  vh2::AudioEngine engine(engine_options());
  engine.open();
  std::signal(SIGTERM, [](int) {});
  pause();
  return 0;
}

// The reference start: open the engine and play a tone at once.
int reference_tone() {
  vh2::AudioEngine engine(engine_options());
  engine.open();
  const auto tone = temp_dir() / "bench-tone.wav";
  vh2::test::write_wav16(tone, 1, 44100, std::vector<std::int16_t>(44100, 3000));
  vh2::SoundSpec spec;
  spec.name = "tone";
  spec.path = tone;
  spec.spatialized = false;
  auto sound = engine.load(spec);
  sound->play();
  std::signal(SIGTERM, [](int) {});
  pause();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  self_path = fs::canonical("/proc/self/exe").string();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--reference-loop") return reference_loop();
  if (mode == "--reference-engine") return reference_engine();
  if (mode == "--reference-tone") return reference_tone();
  if (mode == "--reference-footsteps") return reference_footsteps();
#ifdef EPISODE_BUNDLE
  if (mode == "--footsteps") return footsteps();
  if (mode == "--replay") return replay();
#endif
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;

  char pattern[] = "/tmp/vh2-bench-shell-XXXXXX";
  const fs::path dir = mkdtemp(pattern);

  const auto play = idle_share({PLAY_EXE, "vh2_Intro"}, dir, seconds);
  const auto loop = idle_share({self_path, "--reference-loop"}, dir, seconds);
  const auto engine = idle_share({self_path, "--reference-engine"}, dir, seconds);
  // The goal is the loop's own: OpenAL Soft's mixer runs on its own thread at
  // the fixed output settings whatever the loop does, and is shown beside it.
  std::printf("idle 100 Hz loop, share of one core (goal: the loop's thread at most 2 %%):\n");
  std::printf(
      "  play vh2_Intro   frame loop thread %.2f %%; whole process %.2f %% (other threads, OpenAL Soft's mixer above "
      "all, %.2f %%)\n",
      100 * play.main, 100 * play.total(), 100 * play.rest);
  std::printf("  bare loop        loop thread %.2f %%; whole process %.2f %% (other threads %.2f %%)\n",
              100 * loop.main, 100 * loop.total(), 100 * loop.rest);
  std::printf("  engine alone     whole process %.2f %% (main thread %.2f %%, other threads %.2f %%)\n",
              100 * engine.total(), 100 * engine.main, 100 * engine.rest);
  std::printf("  ratios to the bare loop: frame loop thread %.2f, whole process %.2f\n",
              loop.main > 0 ? play.main / loop.main : 0.0, loop.total() > 0 ? play.total() / loop.total() : 0.0);

#ifdef EPISODE_BUNDLE
  const auto steps = press_to_sound({self_path, "--footsteps"}, dir);
  const auto clicks = press_to_sound({self_path, "--reference-footsteps"}, dir);
  std::printf("key press to footstep onset (goal: at most 100 ms, the 50 ms chord window included):\n");
  std::printf("  game frame loop  median %.0f ms, worst %.0f ms (%zu of %d presses heard)\n", steps.median(),
              steps.worst(), steps.ms.size(), PRESSES);
  std::printf("  bare loop click  median %.0f ms, worst %.0f ms (%zu of %d presses heard)\n", clicks.median(),
              clicks.worst(), clicks.ms.size(), PRESSES);
  std::printf("  ratio %.2f; difference %.0f ms\n", clicks.median() > 0 ? steps.median() / clicks.median() : 0.0,
              steps.median() - clicks.median());
  const auto replays = press_to_sound({self_path, "--replay"}, dir);
  std::printf("key to the voice heard again (goal: within 10 ms of the footstep figure above):\n");
  std::printf("  hear-again key    median %.0f ms, worst %.0f ms (%zu of %d presses heard); difference to the "
              "footsteps %.0f ms\n",
              replays.median(), replays.worst(), replays.ms.size(), REPLAYS, replays.median() - steps.median());
#else
  std::printf("key press to footstep onset: not measured, this build has no episode bundle\n");
#endif

  // Starts are short and the machine may be shared: the two in turn, medians.
  const std::string other = argc > 2 ? argv[2] : "";
  std::vector<double> play_starts, ref_starts, other_starts;
  for (int i = 0; i < START_RUNS; ++i) {
    play_starts.push_back(start_to_sound({PLAY_EXE}, dir));
    ref_starts.push_back(start_to_sound({self_path, "--reference-tone"}, dir));
    if (!other.empty()) other_starts.push_back(start_to_sound({other}, dir));
  }
  const double play_start = median(play_starts), ref_start = median(ref_starts);
  std::printf("start to first splash sample (goal: at most 300 ms), medians of %d runs:\n", START_RUNS);
  std::printf("  play %.0f ms (%.0f to %.0f), engine and tone alone %.0f ms, ratio %.2f\n", 1000 * play_start,
              1000 * *std::min_element(play_starts.begin(), play_starts.end()),
              1000 * *std::max_element(play_starts.begin(), play_starts.end()), 1000 * ref_start,
              ref_start > 0 ? play_start / ref_start : 0.0);
  if (!other.empty()) {
    const double other_start = median(other_starts);
    std::printf("  %s %.0f ms (%.0f to %.0f), ratio this play / it %.2f\n", other.c_str(), 1000 * other_start,
                1000 * *std::min_element(other_starts.begin(), other_starts.end()),
                1000 * *std::max_element(other_starts.begin(), other_starts.end()),
                other_start > 0 ? play_start / other_start : 0.0);
  }

  fs::remove_all(dir);
  return 0;
}
