#pragma once
// The libraries the game loads have their own say: OpenAL Soft logs its
// errors ("AL lib: (EE) ...") and ALSA prints its complaints ("ALSA lib
// conf.c:... Unknown PCM default") on the terminal, where a player or a
// screen reader reads them as if the game had said them. They go to log files
// in the writable root instead, and the terminal keeps the game's own lines.
#include <filesystem>

namespace vh2 {

inline constexpr const char* OPENAL_LOG = "openal.log";
inline constexpr const char* ALSA_LOG = "alsa.log";

// Points OpenAL Soft's log at OPENAL_LOG in the folder (unless ALSOFT_LOGFILE
// already names a file) and hands ALSA's error handler a writer into
// ALSA_LOG there (loading ALSA for it when present). Must run before OpenAL
// Soft is loaded: it reads its log settings once, as it loads.
void send_library_logs_to(const std::filesystem::path& folder);

}  // namespace vh2
