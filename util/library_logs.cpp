#include "util/library_logs.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace vh2 {

namespace {

#if !defined(_WIN32)
// Open for the rest of the run: ALSA may complain until the process ends.
std::FILE* alsa_log = nullptr;

// ALSA's own format: "ALSA lib FILE:LINE:(FUNCTION) MESSAGE[: ERROR]".
void alsa_error(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  if (!alsa_log) return;
  std::fprintf(alsa_log, "ALSA lib %s:%i:(%s) ", file ? file : "?", line, function ? function : "?");
  va_list args;
  va_start(args, fmt);
  std::vfprintf(alsa_log, fmt, args);
  va_end(args);
  if (err) std::fprintf(alsa_log, ": error %d", err);
  std::fputc('\n', alsa_log);
  std::fflush(alsa_log);
}

void redirect_alsa(const std::filesystem::path& file) {
  // The same copy of ALSA that OpenAL Soft (or anything else) loads later; it
  // stays loaded so that the handler stays in place.
  void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"));
  if (!set) return;
  if (!alsa_log) alsa_log = std::fopen(file.c_str(), "ae");
  if (alsa_log) set(alsa_error);
}
#endif

}  // namespace

void send_library_logs_to(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto openal = (folder / OPENAL_LOG).string();
#if defined(_WIN32)
  if (!std::getenv("ALSOFT_LOGFILE")) _putenv_s("ALSOFT_LOGFILE", openal.c_str());
#else
  setenv("ALSOFT_LOGFILE", openal.c_str(), /*overwrite=*/0);
  redirect_alsa(folder / ALSA_LOG);
#endif
}

}  // namespace vh2
