#include "input/display_loss.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace vh2 {

namespace {

// Never destroyed: it may be called while the process is ending.
std::function<void()>& lost_handler() {
  static auto* handler = new std::function<void()>;
  return *handler;
}

int lost(void* /*display*/) {
  if (lost_handler()) lost_handler()();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

void on_display_lost(std::function<void()> handler) { lost_handler() = std::move(handler); }

void watch_display(const char* video_driver) {
#if !defined(_WIN32)
  if (!video_driver || std::strcmp(video_driver, "x11") != 0) return;
  // SDL loads Xlib itself; the handler goes into that same loaded copy, which
  // stays loaded for the rest of the run.
  void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;
  using Handler = int (*)(void*);
  using SetHandler = Handler (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(::dlsym(xlib, "XSetIOErrorHandler"))) set(lost);
#else
  (void)video_driver;
#endif
}

}  // namespace vh2
