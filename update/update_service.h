#pragma once
// Runs the updater's network work on a worker thread, one job at a time, so the
// menus stay responsive: a check (is there a newer release?) or an install
// (work out what changed, fetch it, stage it). The main thread starts jobs and
// polls for their result between frames. The worker never speaks or touches a
// game object: every failure becomes a sentence in the job's result.
//
// Shared with the worker, and nothing else: the result slot (under the lock),
// the cancel flag and the progress counters (atomics), the job's own staging
// folder and the update log. `busy` is the main thread's alone.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "update/release.h"
#include "update/updater.h"

namespace vh2::update {

// What a finished job hands back.
struct ServiceResult {
  enum class Kind { Checked, Installed };
  Kind kind = Kind::Checked;
  // Checked: the newer release, when one was found.
  std::optional<Release> release;
  // Installed: the staged update, ready to be put in; absent after a failure,
  // a cancellation, or when nothing differed.
  std::optional<Plan> plan;
  // A sentence for the player, without its final full stop; absent when none.
  std::optional<std::string> problem;
};

class UpdateService {
 public:
  // check_url: the release service's address to ask; absent or empty means the
  // setup's own.
  explicit UpdateService(UpdateSetup setup, std::optional<std::string> check_url = std::nullopt);
  // A job still running is abandoned (an install is asked to stop): closing the
  // game never waits for the network.
  ~UpdateService();
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  // Start a job; false, and nothing started, while an earlier job's result has
  // not been taken.
  bool check();
  bool install(const Release& release);
  // Asks an install job to stop at its next member, piece or block.
  void cancel();
  // The finished job's result, once; absent while working or idle.
  std::optional<ServiceResult> poll();
  // 0 to 100: how much of the install job's download has arrived.
  int percent() const;

  bool busy() const { return busy_; }
  const UpdateSetup& setup() const { return setup_; }
  // The address checks ask: the one given at creation, else the setup's.
  std::string check_url() const;

 private:
  struct Shared;

  UpdateSetup setup_;
  std::optional<std::string> check_url_;
  bool busy_ = false;
  // Kept alive by the running worker too, so an abandoned job never writes
  // into a service that is gone.
  std::shared_ptr<Shared> shared_;
};

}  // namespace vh2::update
