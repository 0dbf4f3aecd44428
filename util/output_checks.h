#pragma once
// Binaural sound only works when the two ears stay apart all the way to the
// headphones. Two system settings defeat it silently: a system-wide mono mix
// and output into a virtual or routing device. These checks say so at start.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/host.h"

namespace vh2 {

// Matched in lower case anywhere in the output device's name.
inline constexpr std::array<std::string_view, 12> SUSPECT_DEVICE_HINTS = {
    "virtual audio cable", "vb-audio",     "voicemeeter", "screaming bee",     "morphvox", "nvidia virtual",
    "cable output",        "cable input",  "blackhole",   "loopback",          "aggregate", "multi-output device"};

inline constexpr const char* WINDOWS_MONO_WARNING =
    "Windows mono audio is switched on, which mixes both ears together. Turn it off in Settings, Accessibility, "
    "Audio.";
inline constexpr const char* MACOS_MONO_WARNING =
    "System mono audio is switched on, which mixes both ears together. Turn it off in System Settings, "
    "Accessibility, Audio.";

// True or false when the system says; nothing when it cannot be told (always on
// platforms other than Windows and macOS). Never throws.
std::optional<bool> mono_mix_enabled();

// An absent name counts as empty.
bool device_looks_virtual(const std::optional<std::string>& device_name);

// The warnings that apply, the mono one first.
std::vector<std::string> warnings_for(const std::optional<std::string>& device_name);
// The same rule for a given mono answer and platform.
std::vector<std::string> warnings_for(const std::optional<std::string>& device_name, std::optional<bool> mono_mix,
                                      host::Platform platform);

}  // namespace vh2
