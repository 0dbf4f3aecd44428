#pragma once
// The process entry's crash guard: any failure that escapes the program ends in a
// printed trace, a line in crash.log, a spoken sentence and exit code 1.
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "util/reporter.h"

namespace vh2 {

// A readable trace of the failure: its type and message, nested causes included.
std::string describe_failure(const std::exception_ptr& failure);
// The failure's own message, as spoken to the player.
std::string failure_message(const std::exception_ptr& failure);

// Appends "--- %Y-%m-%d %H:%M:%S", the trace and a line end to the log.
// Returns the log's path, or nothing when it could not be written.
std::optional<std::filesystem::path> append_crash_log(const std::filesystem::path& log, const std::string& trace);

using MainFunction = std::function<int(Reporter&)>;
using BackendFactory = std::function<std::unique_ptr<SpeechBackend>()>;

// Creates the reporter, calls main and turns an escaping failure into a crash report.
// The crash log's path is asked for only when a failure happens.
int run(const MainFunction& main, const BackendFactory& make_backend, bool speak_all = true,
        const std::function<std::filesystem::path()>& crash_log = nullptr);

}  // namespace vh2
