#pragma once
// The settings rows of the system voice: rate, pitch, volume and which voice.
// Each change is stored at once and heard on the very row it changed.
#include <string>

#include "shell/menu.h"

namespace vh2 {

class Settings;
class VoiceControl;

// What the single row says when a screen reader (or no voice) speaks.
inline constexpr const char* SCREEN_READER_VOICE_ROW =
    "Speech rate, pitch, volume and voice follow your screen reader's own settings";

// The four rows with a system voice; the one row above without one. Asks the
// server for its voices, so that the list is there by the time it is wanted.
void add_voice_rows(Menu& menu, Settings& settings, VoiceControl* voice);

// One step of 10 up (delta +1) or down (-1), on the grid of 10 through 0 and
// within -100..100.
int next_voice_value(int value, double delta);

}  // namespace vh2
