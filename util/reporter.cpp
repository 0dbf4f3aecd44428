#include "util/reporter.h"

#include <cstdio>
#include <iostream>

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

bool has_console_output() {
#if defined(_WIN32)
  return _get_osfhandle(1) != -1 && _get_osfhandle(1) != -2;
#else
  return fcntl(1, F_GETFD) != -1;
#endif
}

bool has_console_input() { return VH2_ISATTY(VH2_FILENO(stdin)) != 0; }

void console_print(const std::string& text) {
  if (!has_console_output()) return;
  // A failed write (a closed pipe, a full disk) is of no concern to the player.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  std::clearerr(stdout);
}

Reporter::Reporter(std::unique_ptr<SpeechBackend> backend, bool speak_all)
    : backend_(backend ? std::move(backend) : std::make_unique<NullSpeech>()), speak_all_(speak_all) {}

void Reporter::say(const std::string& text, bool interrupt) {
  if (silent_) return;
  console_print(text);
  if (speak_all_) backend_->speak(text, interrupt);
}

void Reporter::show(const std::string& text) { console_print(text); }

void Reporter::hold(const std::string& message) {
  if (!has_console_input() || !has_console_output() || VH2_ISATTY(VH2_FILENO(stdout)) == 0) return;
  say(message);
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
