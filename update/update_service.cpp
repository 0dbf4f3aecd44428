/*
 * Runs a check or an install on a detached worker thread and hands the outcome back through one
 * slot that the main thread polls. check() and install() set busy_ and start the worker; the
 * worker turns an exception from the updater into a problem text, logs the outcome and stores the
 * result; poll() takes it and clears busy_, which lets the next job start. Worker and service each
 * hold a shared_ptr to the same Shared, so either may finish first.
 */
#include "update/update_service.h"

#include <algorithm>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "update/update_log.h"

namespace vh2::update {

struct UpdateService::Shared {
  std::mutex lock;
  std::optional<ServiceResult> slot;  // guarded by lock
  std::atomic<bool> cancelled{false};
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{1};
  Updater updater;

  explicit Shared(UpdateSetup setup) : updater(std::move(setup)) {}

  void store(ServiceResult result) {
    std::lock_guard<std::mutex> guard(lock);
    slot = std::move(result);
  }
};

namespace {

// Shows up in debuggers and process listings; at most 15 characters on Linux.
// Windows names threads only from Windows 10 on, so there it stays unnamed.
void name_this_thread(const char* name) {
#if defined(__linux__)
  pthread_setname_np(pthread_self(), name);
#else
  (void)name;
#endif
}

// Keeps a total usable as the divisor in percent(): an asset size of 0 becomes 1.
std::uint64_t at_least_one(std::uint64_t n) { return std::max<std::uint64_t>(n, 1); }

}  // namespace

// setup_ is declared before shared_, so it is already filled when Shared copies it; the worker
// reads that copy and not the service's own.
UpdateService::UpdateService(UpdateSetup setup, std::optional<std::string> check_url)
    : setup_(std::move(setup)),
      check_url_(check_url && !check_url->empty() ? std::move(check_url) : std::nullopt),
      shared_(std::make_shared<Shared>(setup_)) {}

// Nothing is joined: the flag stops an install at its next look, while a check does not read it
// and runs on until its request ends.
UpdateService::~UpdateService() { shared_->cancelled = true; }

std::string UpdateService::check_url() const { return check_url_ ? *check_url_ : setup_.service_url; }

bool UpdateService::check() {
  if (busy_) return false;
  busy_ = true;
  auto shared = shared_;
  auto url = check_url();
  std::thread([shared, url] {
    name_this_thread("update-check");
    ServiceResult result;
    result.kind = ServiceResult::Kind::Checked;
    try {
      result.release = shared->updater.check(url);
    } catch (const UpdateError& e) {
      result.problem = e.what();
    } catch (const std::exception& e) {
      result.problem = std::string("something went wrong while checking (") + e.what() + ")";
    } catch (...) {
      result.problem = "something went wrong while checking (an unknown failure)";
    }
    std::string found = "none";
    if (result.release) {
      found = result.release->tag + " " + (result.release->asset_name.empty() ? "no zip" : result.release->asset_name);
    }
    shared->updater.log("check result: " + found + " " + result.problem.value_or(""));
    shared->store(std::move(result));
  }).detach();
  return true;
}

bool UpdateService::install(const Release& release) {
  if (busy_) return false;
  busy_ = true;
  auto shared = shared_;
  // A cancel() left over from earlier would otherwise stop this job at once. No other worker can
  // be relying on the flag here: busy_ was false, so any previous one has already stored its
  // result.
  shared->cancelled = false;
  shared->done = 0;
  shared->total = at_least_one(release.asset_size);
  std::thread([shared, release] {
    name_this_thread("update-download");
    auto cancelled = [shared] { return shared->cancelled.load(); };
    ServiceResult result;
    result.kind = ServiceResult::Kind::Installed;
    try {
      Plan plan = shared->updater.build_plan(release, cancelled);
      // Until now the total was the whole zip's size; from here it counts only what the plan
      // fetches.
      shared->total = at_least_one(plan.download_size());
      shared->updater.download(
          plan,
          [shared](std::uint64_t done, std::uint64_t total) {
            shared->total = at_least_one(total);
            shared->done = done;
          },
          cancelled);
      if (plan.nothing_to_do()) {
        result.problem = "this copy already has every file of that version";
        // Nothing was staged there; the empty folder would only wait for the next clean-up.
        std::error_code ec;
        if (!plan.staging.empty()) fs::remove_all(plan.staging, ec);
      } else {
        result.plan = std::move(plan);
      }
    } catch (const UpdateError& e) {
      // A cancelled job leaves both plan and problem absent but still stores a result, since only
      // a stored result lets poll() clear busy_.
      if (!e.is_cancelled()) result.problem = e.what();
    } catch (const std::exception& e) {
      result.problem = std::string("something went wrong while downloading (") + e.what() + ")";
    } catch (...) {
      result.problem = "something went wrong while downloading (an unknown failure)";
    }
    shared->updater.log(std::string("install result: ") + (result.plan ? "ready" : "none") + " " +
                        result.problem.value_or(""));
    shared->store(std::move(result));
  }).detach();
  return true;
}

void UpdateService::cancel() { shared_->cancelled = true; }

std::optional<ServiceResult> UpdateService::poll() {
  std::optional<ServiceResult> taken;
  {
    std::lock_guard<std::mutex> guard(shared_->lock);
    taken.swap(shared_->slot);
  }
  if (taken) busy_ = false;
  return taken;
}

int UpdateService::percent() const {
  const std::uint64_t total = at_least_one(shared_->total.load());
  const std::uint64_t done = std::min(shared_->done.load(), total);
  // Rounds down: 2047 of 2048 gives 99, and 100 appears only once done reaches total.
  return static_cast<int>(done * 100 / total);
}

}  // namespace vh2::update
