/*
 * Answers questions about the system the program runs on. Preprocessor branches in platform() fix
 * one enum value per build, and the display name, the porting test, the speech order and the
 * console rule are derived from it at run time. The executable lookup branches in the preprocessor
 * instead, since each system has its own API for it.
 */
#include "util/host.h"

#include <cstdio>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#else
#include <sys/utsname.h>
#endif

namespace vh2::host {

Platform platform() {
#if defined(_WIN32)
  return Platform::Windows;
#elif defined(__APPLE__)
  return Platform::MacOS;
#elif defined(__linux__)
  return Platform::Linux;
#else
  return Platform::Other;
#endif
}

std::string platform_name() {
  switch (platform()) {
    case Platform::Windows: return "Windows";
    case Platform::MacOS: return "macOS";
    case Platform::Linux: return "Linux";
    // Other leaves the switch so that uname can supply the kernel's name; the generic phrase
    // remains for when that call fails.
    case Platform::Other: break;
  }
#if !defined(_WIN32) && !defined(__APPLE__)
  struct utsname u {};
  if (uname(&u) == 0) return u.sysname;
#endif
  return "this platform";
}

bool is_ported() {
  return platform() == Platform::Windows || platform() == Platform::Linux;
}

void warn_if_unported() {
  if (is_ported()) return;
  std::fprintf(stderr, "vesperhollow2 has not been ported to %s; some features will quietly do nothing.\n",
               platform_name().c_str());
}

std::vector<std::string> speech_backend_order() {
  switch (platform()) {
    case Platform::MacOS: return {"voiceover", "null"};
    case Platform::Linux: return {"nvda", "speechd", "null"};
    default: return {"nvda", "sapi", "null"};
  }
}

bool console_closes_at_exit() { return platform() == Platform::Windows; }

std::filesystem::path executable_path() {
  std::error_code ec;
#if defined(_WIN32)
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0) return {};
  // n leaves out the terminator, so this cuts the unused zeros, which would otherwise become part
  // of the path.
  buf.resize(n);
  auto p = std::filesystem::weakly_canonical(std::filesystem::path(buf), ec);
  return ec ? std::filesystem::path(buf) : p;
#elif defined(__APPLE__)
  char buf[4096];
  uint32_t size = sizeof buf;
  if (_NSGetExecutablePath(buf, &size) != 0) return {};
  auto p = std::filesystem::canonical(buf, ec);
  return ec ? std::filesystem::path(buf) : p;
#else
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
#endif
}

}  // namespace vh2::host
