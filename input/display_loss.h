#pragma once
// The X connection under the input window can be lost: the X server ends, or
// the window is destroyed from outside (a window manager's kill). Xlib then
// ends the process with exit(1), which runs every static destructor while
// other threads (OpenAL Soft's mixer, the speech thread) still run, and
// crashes. Instead the connection's loss ends the program here, at once and
// cleanly: the program's own handler runs (it says why), then the process
// exits with code 0 without running destructors. Progress is never waiting to
// be written: every change is saved when it is made.
#include <functional>

namespace vh2 {

// What the program does before it ends for a lost display. Called on the
// main thread, inside an X call: it must not touch the window or SDL.
void on_display_lost(std::function<void()> handler);

// Takes over Xlib's handling of a lost connection when SDL's video runs on
// X11 (named by the video driver); nothing for any other driver.
void watch_display(const char* video_driver);

}  // namespace vh2
