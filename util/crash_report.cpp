/*
 * Turns exceptions into text and guards the program's main function with it. run builds the
 * reporter, calls main and, when an exception escapes, prints the trace, tries to log it and
 * speaks a short message. A failure to write the log never hides the original one.
 */
#include "util/crash_report.h"

#include <cstdio>
#include <sstream>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "util/durable_file.h"
#include "util/local_time.h"
#include "util/paths.h"

namespace vh2 {

namespace {

// __cxa_demangle allocates its result with malloc, hence the free. When it fails, the raw name is
// returned.
std::string type_name(const std::type_info& t) {
#if defined(__GNUG__)
  int status = 0;
  char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  if (status == 0 && d) {
    std::string s(d);
    std::free(d);
    return s;
  }
#endif
  return t.name();
}

void describe_into(std::ostringstream& out, const std::exception& e, int depth) {
  if (depth > 0) out << "\ncaused by: ";
  // typeid on a reference to a polymorphic class gives the thrown type, not std::exception.
  out << type_name(typeid(e)) << ": " << e.what();
  try {
    // Does nothing when e carries no nested exception, which ends the recursion.
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    describe_into(out, inner, depth + 1);
  } catch (...) {
    out << "\ncaused by: unknown failure";
  }
}

std::string local_stamp() { return local_time_text("%Y-%m-%d %H:%M:%S"); }

}  // namespace

// Rethrowing is the way to look inside an exception_ptr; it must not be null.
std::string describe_failure(const std::exception_ptr& failure) {
  std::ostringstream out;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    describe_into(out, e, 0);
  } catch (const std::string& s) {
    out << "std::string: " << s;
  } catch (const char* s) {
    out << "const char*: " << (s ? s : "");
  } catch (...) {
    out << "unknown failure";
  }
  return out.str();
}

std::string failure_message(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "";
  } catch (...) {
    return "unknown failure";
  }
}

std::optional<std::filesystem::path> append_crash_log(const std::filesystem::path& log, const std::string& trace) {
  try {
    std::error_code ec;
    // The error is ignored here: if the folder is still missing, the append below fails and
    // decides the result.
    if (log.has_parent_path()) std::filesystem::create_directories(log.parent_path(), ec);
    // A link in the log's place is refused, not written through.
    if (!append_to_file(log, "--- " + local_stamp() + "\n" + trace + "\n", ec)) return std::nullopt;
    return log;
  } catch (...) {
    return std::nullopt;
  }
}

int run(const MainFunction& main, const BackendFactory& make_backend, bool speak_all,
        const std::function<std::filesystem::path()>& crash_log) {
  std::unique_ptr<SpeechBackend> backend;
  try {
    backend = make_backend ? make_backend() : nullptr;
  } catch (...) {
    backend = nullptr;  // the reporter falls back to the null backend
  }
  Reporter reporter(std::move(backend), speak_all);
  int code = 0;
  try {
    code = main(reporter);
  } catch (...) {
    // Held as a pointer so that both describe_failure and failure_message can rethrow it.
    auto failure = std::current_exception();
    code = 1;
    auto trace = describe_failure(failure);
    reporter.show("");
    reporter.show(trace);
    std::optional<std::filesystem::path> written;
    // Finding the log's path may throw as well; the spoken message must still follow.
    try {
      written = append_crash_log(crash_log ? crash_log() : paths::crash_log_path(), trace);
    } catch (...) {
      written.reset();
    }
    reporter.notify("This stopped with an error: " + failure_message(failure));
    if (written && !has_console_output()) reporter.notify("The details were written to " + written->string());
  }
  // Reached after success and after a reported failure alike.
  reporter.hold();
  return code;
}

}  // namespace vh2
