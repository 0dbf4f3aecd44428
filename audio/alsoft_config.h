#pragma once
// The alsoft.ini the engine writes at every start and names in ALSOFT_CONF, so
// OpenAL Soft renders with our settings and never with the user's own file.
#include <filesystem>
#include <optional>
#include <string>

namespace vh2 {

// Where the mix goes. The default device unless VH2_AUDIO_OUTPUT says
// "null" (no output at all) or "wave:PATH" (OpenAL Soft's wave writer records
// the binaural mix to PATH): machines without a sound card and the tests.
struct AudioOutput {
  enum class Kind { Device, Null, Wave };
  Kind kind = Kind::Device;
  std::filesystem::path wave_file;
};

// Reads a VH2_AUDIO_OUTPUT value (absent or empty: the default device). Throws
// std::invalid_argument for anything else than "null" or "wave:PATH".
AudioOutput parse_audio_output(const std::optional<std::string>& value);
// The same, from the process environment.
AudioOutput audio_output_from_environment();

// The file's text: LF line ends and a final one.
std::string alsoft_config_text(const std::filesystem::path& hrtf_dir, int period_size, const AudioOutput& output);

// Writes the file (creating its folder) and points ALSOFT_CONF at it. Throws
// std::runtime_error when the file cannot be written.
void install_alsoft_config(const std::filesystem::path& file, const std::string& text);

}  // namespace vh2
