// Whole-process figures of the game program, each beside a reference measured
// the same way in the same run:
//
// 1. idle CPU: `play vh2_Intro` running its frame loop with nobody at the keys
//    (SDL's dummy video driver, OpenAL Soft's null output), as a share of one
//    core, beside this program re-run as a bare 100 Hz loop over the same
//    window and engine (`--reference-loop`);
// 2. start to splash: from starting `play` to the first sample of the splash
//    sound in OpenAL Soft's wave output (the time the file appears plus the
//    sound's offset in it), beside this program re-run to open the same engine
//    and play a tone at once (`--reference-tone`).
//
//   build/bench/bench_shell [seconds of idle play, default 10]
#include <SDL.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "apps/frame_clock.h"
#include "audio/audio_engine.h"
#include "audio/sound.h"
#include "input/input_source.h"
#include "tests/audio/wav.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string self_path;

struct ChildRun {
  pid_t pid = -1;
  Clock::time_point started;
};

ChildRun spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env) {
  ChildRun run;
  std::fflush(stdout);  // nothing buffered may be written twice by the child
  run.started = Clock::now();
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

// Ends the child with a close request; its CPU seconds (user and system).
double finish(const ChildRun& run) {
  kill(run.pid, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(run.pid, &status, 0, &usage);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return secs(usage.ru_utime) + secs(usage.ru_stime);
}

// A silent run would also silence the listener: the start is measured speaking
// (its console output goes nowhere).
std::vector<std::pair<std::string, std::string>> base_env(const fs::path& dir, const std::string& output,
                                                           bool silent) {
  std::vector<std::pair<std::string, std::string>> env = {{"SDL_VIDEODRIVER", "dummy"},
                                                          {"VH2_AUDIO_OUTPUT", output},
                                                          {"XDG_DATA_HOME", dir.string()},
                                                          {"TMPDIR", dir.string()}};
  if (silent) env.emplace_back("VH2_SILENT", "1");
  return env;
}

// CPU share of one core over `seconds` of the child's life, after a settling second.
double idle_share(const std::vector<std::string>& argv, const fs::path& dir, double seconds) {
  auto run = spawn(argv, base_env(dir, "null", true));
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - run.started).count();
  return finish(run) / wall;
}

// Seconds from the start of the process to the first audible sample of its wave output.
double start_to_sound(const std::vector<std::string>& argv, const fs::path& dir) {
  const auto wav = dir / "out.wav";
  fs::remove(wav);
  auto run = spawn(argv, base_env(dir, "wave:" + wav.string(), false));
  std::error_code ec;
  while (!fs::exists(wav, ec)) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double file_at = std::chrono::duration<double>(Clock::now() - run.started).count();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  finish(run);
  auto data = vh2::test::read_wav(wav);
  for (std::size_t i = 0; i < data.frames(); ++i) {
    for (const auto& channel : data.data) {
      if (std::abs(channel[i]) > 1e-3) return file_at + static_cast<double>(i) / data.sample_rate;
    }
  }
  return -1;
}

vh2::EngineOptions engine_options() {
  vh2::EngineOptions o;
  const char* tmp = std::getenv("TMPDIR");
  o.config_file = fs::path(tmp ? tmp : "/tmp") / "bench-alsoft.ini";
  o.volume_file = fs::path(tmp ? tmp : "/tmp") / "bench-audio.json";
  return o;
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

// The reference start: open the engine and play a tone at once.
int reference_tone() {
  vh2::AudioEngine engine(engine_options());
  engine.open();
  const char* tmp = std::getenv("TMPDIR");
  const auto tone = fs::path(tmp ? tmp : "/tmp") / "bench-tone.wav";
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
  if (argc > 1 && std::string(argv[1]) == "--reference-loop") return reference_loop();
  if (argc > 1 && std::string(argv[1]) == "--reference-tone") return reference_tone();
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;

  char pattern[] = "/tmp/vh2-bench-shell-XXXXXX";
  const fs::path dir = mkdtemp(pattern);

  const double play_share = idle_share({PLAY_EXE, "vh2_Intro"}, dir, seconds);
  const double ref_share = idle_share({self_path, "--reference-loop"}, dir, seconds);
  std::printf("idle 100 Hz loop, share of one core: play vh2_Intro %.2f %%, bare loop %.2f %%, ratio %.2f (goal: at most 2 %%)\n",
              100 * play_share, 100 * ref_share, ref_share > 0 ? play_share / ref_share : 0.0);

  const double play_start = start_to_sound({PLAY_EXE}, dir);
  const double ref_start = start_to_sound({self_path, "--reference-tone"}, dir);
  std::printf("start to first splash sample: play %.0f ms, engine and tone alone %.0f ms, ratio %.2f (goal: at most 300 ms)\n",
              1000 * play_start, 1000 * ref_start, ref_start > 0 ? play_start / ref_start : 0.0);

  fs::remove_all(dir);
  return 0;
}
