// A save interrupted at any moment leaves the old progress or the new one on
// the disk, never less. A child process saves in a loop and tells the test,
// through a pipe, each value it knows to be written; the test kills it with
// SIGKILL at a random moment and a fresh store must read at least that value.
//
// VH2_SAVE_KILLS sets the number of kills (200 unless given).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "save/game_progress.h"
#include "tests/support/temp_dir.h"
#include "util/json_file.h"

namespace vh2 {
namespace {

int kill_count() {
  const char* text = std::getenv("VH2_SAVE_KILLS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 200;
}

// Saves forever: each round one more trip and one more failure of a level, and
// the trip count written to the pipe once the save that holds it has returned.
[[noreturn]] void save_forever(const std::filesystem::path& path, int out) {
  GameProgress progress(path);
  progress.player_did_unlock_level("vh2_3");
  for (;;) {
    const std::int64_t next = progress.trip_times() + 1;
    progress.failed_level("vh2_3");
    progress.set_trip_times(next);
    if (!progress.synchronize()) _exit(3);
    if (write(out, &next, sizeof next) != sizeof next) _exit(4);
  }
}

// The last whole value the child reported, or `previous` when it reported none.
std::int64_t last_reported(int in, std::int64_t previous) {
  std::int64_t value = previous;
  std::int64_t buffer;
  ssize_t n;
  while ((n = read(in, &buffer, sizeof buffer)) == static_cast<ssize_t>(sizeof buffer)) value = buffer;
  return value;
}

TEST(KillDuringSave, AFreshStoreReadsTheOldOrTheNewProgressNeverLess) {
  test::TempDir dir{"vh2kill"};
  const auto path = dir / "config/progress.json";
  // Kills land anywhere from before the child's first save to a few saves
  // into its loop, whatever the disk's speed: one save is timed first.
  const auto start = std::chrono::steady_clock::now();
  {
    GameProgress probe(dir / "probe/progress.json");
    for (int i = 0; i < 5; ++i) probe.set_trip_times(i);
  }
  const auto per_save =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() / 5;
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<long> pause_us(0, 3000 + 30 * per_save);
  const int kills = kill_count();
  std::int64_t confirmed = 0;
  int rounds_with_progress = 0;

  for (int round = 0; round < kills; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      save_forever(path, fds[1]);
    }
    close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(rng)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself with " << WEXITSTATUS(status);
    const std::int64_t reported = last_reported(fds[0], confirmed);
    close(fds[0]);
    if (reported > confirmed) ++rounds_with_progress;
    confirmed = reported;

    // The save itself, not only the backup, is always one complete object.
    if (confirmed > 0) {
      const auto save = read_json_file(path);
      ASSERT_TRUE(save && save->is_object()) << "round " << round;
    }
    GameProgress fresh(path);
    const std::int64_t trips = fresh.trip_times();
    ASSERT_GE(trips, confirmed) << "round " << round << ": progress was lost";
    ASSERT_LE(trips, confirmed + 1) << "round " << round;
    if (confirmed > 0) {
      ASSERT_TRUE(fresh.is_level_unlocked("vh2_3")) << "round " << round;
      ASSERT_GE(fresh.failed_count("vh2_3"), confirmed) << "round " << round;
    }
    // The next child goes on from what was found.
    confirmed = trips;
  }
  // The kills must have landed while saves were going on, or nothing was tested.
  EXPECT_GT(rounds_with_progress, kills / 4);
  std::printf("%d kills, %d of them after further saves; %lld trips saved\n", kills, rounds_with_progress,
              static_cast<long long>(confirmed));
}

}  // namespace
}  // namespace vh2
