#include "util/reporter.h"

#include <cstdio>
#include <iostream>

#include "util/host.h"

#if defined(_WIN32)
#include <io.h>
#define VH2_ISATTY _isatty
#define VH2_FILENO _fileno
#else
#include <fcntl.h>
#include <unistd.h>
#define VH2_ISATTY isatty
#define VH2_FILENO fileno
#endif

namespace vh2 {

namespace {

// A write to the standard output failed (a closed pipe, a full disk): from then
// on the run has no console, as if it had been started without one.
bool output_lost = false;

// Somewhere to print to: a terminal, a pipe or a file. Printing goes wherever
// the output was sent; only the questions below need a person at a terminal.
bool output_open() {
  if (output_lost) return false;
#if defined(_WIN32)
  return _get_osfhandle(1) != -1 && _get_osfhandle(1) != -2;
#else
  return fcntl(1, F_GETFD) != -1;
#endif
}

}  // namespace

bool has_console_output() { return output_open() && VH2_ISATTY(1) != 0; }

bool has_console_input() { return VH2_ISATTY(VH2_FILENO(stdin)) != 0; }

void console_print(const std::string& text) {
  if (!output_open()) return;
  // A failed write (a closed pipe, a full disk) is of no concern to the player:
  // the pipe's signal is ignored (install_fatal_handlers), and the run goes on
  // without a console.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                       std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
  std::clearerr(stdout);
  if (!written) output_lost = true;
}

Reporter::Reporter(std::unique_ptr<SpeechBackend> backend, bool speak_all)
    : backend_(backend ? std::move(backend) : std::make_unique<NullSpeech>()), speak_all_(speak_all) {}

void Reporter::say(const std::string& text, bool interrupt) {
  if (silent_) return;
  console_print(text);
  if (speak_all_) backend_->speak(text, interrupt && !after_notice_);
  after_notice_ = false;
}

void Reporter::notify(const std::string& text) {
  say(text);
  queue_next();
}

void Reporter::show(const std::string& text) { console_print(text); }

void Reporter::hold(const std::string& message) {
  if (!host::console_closes_at_exit() || !has_console_input() || !has_console_output()) return;
  // The wait is always explained, a silenced run included: printed at least,
  // spoken when the run speaks.
  console_print(message);
  if (speak_all_ && !silent_) backend_->speak(message, true);
  std::string line;
  std::getline(std::cin, line);  // end of input and interrupts just end the wait
  std::cin.clear();
}

std::string ascii_safe(const char* text) { return text ? ascii_safe(std::string(text)) : std::string(); }

std::string ascii_safe(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    out += '?';
    // Skip the continuation bytes of one UTF-8 sequence; a stray byte counts alone.
    size_t len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 1;
    size_t j = 1;
    while (j < len && i + j < text.size() && (static_cast<unsigned char>(text[i + j]) & 0xC0) == 0x80) ++j;
    i += j;
  }
  return out;
}

}  // namespace vh2
