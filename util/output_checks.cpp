/*
 * Turns the system's mono setting and the output device's name into warning sentences. The
 * one-argument warnings_for queries the system and hands the answers to the three-argument form,
 * which works from its arguments alone. A mono setting that cannot be determined produces no
 * warning.
 */
#include "util/output_checks.h"

#include <algorithm>
#include <cctype>

#include "util/mono_mix.h"

namespace vh2 {

std::optional<bool> mono_mix_enabled() {
  try {
    // The case is picked at run time, but the guards inside keep out calls that this build does
    // not declare.
    switch (host::platform()) {
      case host::Platform::Windows:
#if defined(_WIN32)
        return windows_mono_mix_enabled();
#else
        return std::nullopt;
#endif
      case host::Platform::MacOS:
#if defined(_WIN32)
        return std::nullopt;
#else
        return macos_mono_mix_enabled();
#endif
      default:
        return std::nullopt;
    }
  } catch (...) {
    return std::nullopt;
  }
}

bool device_looks_virtual(const std::optional<std::string>& device_name) {
  std::string lower = device_name.value_or("");
  // Taking unsigned char matters: tolower is undefined for negative values, which bytes of a
  // non-ASCII name can be.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // For example, "CABLE Output" becomes "cable output" and matches that hint.
  return std::any_of(SUSPECT_DEVICE_HINTS.begin(), SUSPECT_DEVICE_HINTS.end(),
                     [&](std::string_view hint) { return lower.find(hint) != std::string::npos; });
}

std::vector<std::string> warnings_for(const std::optional<std::string>& device_name, std::optional<bool> mono_mix,
                                      host::Platform platform) {
  std::vector<std::string> out;
  if (mono_mix.value_or(false)) {
    out.push_back(platform == host::Platform::MacOS ? MACOS_MONO_WARNING : WINDOWS_MONO_WARNING);
  }
  if (device_looks_virtual(device_name)) {
    out.push_back("Output is going to " + device_name.value_or("") +
                  ", which looks like a virtual or routing device rather than headphones.");
  }
  return out;
}

std::vector<std::string> warnings_for(const std::optional<std::string>& device_name) {
  return warnings_for(device_name, mono_mix_enabled(), host::platform());
}

}  // namespace vh2
