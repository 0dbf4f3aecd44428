#include "util/fatal_report.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "util/crash_report.h"

namespace vh2 {

namespace {

// Everything the handlers need, prepared while it is still safe to allocate.
char log_path[4096];
char log_folder[4096];
long utc_offset = 0;  // seconds east of UTC when the handlers were installed

#if !defined(_WIN32)
// A stack of its own, so that a stack overflow can still be reported.
alignas(16) char alternate_stack[64 * 1024];
#endif

int open_append(const char* path) {
#if defined(_WIN32)
  return _open(path, _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  // A link in the log's place is refused, not followed: the log goes nowhere
  // the player did not put it.
  return open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
#endif
}

void write_all(int fd, const char* text, std::size_t size) {
  while (size > 0) {
#if defined(_WIN32)
    const int n = _write(fd, text, static_cast<unsigned>(size));
#else
    const ssize_t n = write(fd, text, size);
#endif
    if (n <= 0) return;
    text += n;
    size -= static_cast<std::size_t>(n);
  }
}

// A fixed-size text built without allocating.
struct Line {
  char text[1024];
  std::size_t size = 0;

  void add(const char* s) {
    while (*s && size + 1 < sizeof text) text[size++] = *s++;
  }
  void add_number(long long value, int width) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0 && n < 23);
    while (n < width && n < 23) digits[n++] = '0';
    if (negative) add("-");
    while (n > 0 && size + 1 < sizeof text) text[size++] = digits[--n];
  }
};

// "--- %Y-%m-%d %H:%M:%S" in local time, from the offset taken at installation
// (the civil date of a day count, so that nothing here takes a lock).
void add_stamp(Line& line) {
  const long long t = static_cast<long long>(std::time(nullptr)) + utc_offset;
  long long days = t / 86400;
  long long secs = t % 86400;
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  line.add("--- ");
  line.add_number(year, 4);
  line.add("-");
  line.add_number(month, 2);
  line.add("-");
  line.add_number(day, 2);
  line.add(" ");
  line.add_number(secs / 3600, 2);
  line.add(":");
  line.add_number(secs / 60 % 60, 2);
  line.add(":");
  line.add_number(secs % 60, 2);
  line.add("\n");
}

// Appends the entry and says on the error output that the program stopped.
// Only open, write and close: safe inside a signal handler.
void report(const char* what) {
  Line entry;
  add_stamp(entry);
  entry.add(what);
  entry.add("\n");
  int fd = open_append(log_path);
  if (fd < 0 && log_folder[0]) {
    // A first crash of a fresh install: its data folder may not exist yet.
#if defined(_WIN32)
    _mkdir(log_folder);
#else
    mkdir(log_folder, 0755);
#endif
    fd = open_append(log_path);
  }
  if (fd >= 0) {
    write_all(fd, entry.text, entry.size);
#if defined(_WIN32)
    _close(fd);
#else
    close(fd);
#endif
  }
  Line said;
  said.add("\nThis stopped with an error: ");
  said.add(what);
  said.add("\n");
  if (fd >= 0) {
    said.add("The details were written to ");
    said.add(log_path);
    said.add("\n");
  }
  write_all(2, said.text, said.size);
}

const char* signal_text(int signal) {
  switch (signal) {
    case SIGSEGV: return "fatal signal SIGSEGV (invalid memory access)";
    case SIGABRT: return "fatal signal SIGABRT (aborted)";
    case SIGFPE: return "fatal signal SIGFPE (arithmetic error)";
#if defined(SIGBUS)
    case SIGBUS: return "fatal signal SIGBUS (bus error)";
#endif
    default: return "fatal signal";
  }
}

extern "C" void on_fatal_signal(int signal) {
  report(signal_text(signal));
  std::_Exit(1);
}

[[noreturn]] void on_terminate() {
  // Not a signal: the failure may still be described, and what is waiting in
  // the standard output may still be flushed.
  std::fflush(stdout);
  std::string what = "std::terminate";
  try {
    if (const auto failure = std::current_exception()) what += " after an uncaught " + describe_failure(failure);
  } catch (...) {
  }
  // One line in the log: line ends of a nested description become "; ".
  for (std::size_t at = what.find('\n'); at != std::string::npos; at = what.find('\n', at)) what.replace(at, 1, "; ");
  report(what.c_str());
  std::_Exit(1);
}

void copy_text(char* target, std::size_t size, const std::string& text) {
  std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  for (std::size_t i = 0; i < n; ++i) target[i] = text[i];
  target[n] = '\0';
}

long local_offset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  std::tm utc{};
#if defined(_WIN32)
  localtime_s(&local, &now);
  gmtime_s(&utc, &now);
#else
  localtime_r(&now, &local);
  gmtime_r(&now, &utc);
#endif
  // Both read as if they were local: the difference is the offset.
  utc.tm_isdst = local.tm_isdst;
  return static_cast<long>(std::difftime(std::mktime(&local), std::mktime(&utc)));
}

}  // namespace

void install_fatal_handlers(const std::filesystem::path& crash_log) {
  copy_text(log_path, sizeof log_path, crash_log.string());
  copy_text(log_folder, sizeof log_folder, crash_log.parent_path().string());
  utc_offset = local_offset();
  std::set_terminate(on_terminate);
#if defined(_WIN32)
  for (int signal : {SIGSEGV, SIGABRT, SIGFPE}) std::signal(signal, on_fatal_signal);
#else
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) sigaction(signal, &action, nullptr);
  // Printing into a pipe whose reader has gone (play | head) would end the run
  // without a word or a log entry: the write fails instead, and the reporter
  // carries on without a console.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace vh2
