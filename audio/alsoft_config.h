#pragma once
// The alsoft.ini the engine writes at every start and names in ALSOFT_CONF, so
// OpenAL Soft renders with our settings and never with the user's own file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vh2 {

// Where the mix goes. The default device unless VH2_AUDIO_OUTPUT says
// "null" (no output at all) or "wave:PATH" (OpenAL Soft's wave writer records
// the binaural mix to PATH): machines without a sound card and the tests. Both
// mix in real time. "render:PATH" (or "render:" with no file) mixes on demand
// through OpenAL Soft's loopback device: the mix advances only as the game
// does, as fast as the processor allows, and goes to PATH when one is given.
struct AudioOutput {
  enum class Kind { Device, Null, Wave, Render };
  Kind kind = Kind::Device;
  std::filesystem::path wave_file;  // wave: always; render: when given
};

// Reads a VH2_AUDIO_OUTPUT value (absent or empty: the default device). Throws
// std::invalid_argument for anything else than "null", "wave:PATH" or
// "render:[PATH]".
AudioOutput parse_audio_output(const std::optional<std::string>& value);
// The same, from the process environment.
AudioOutput audio_output_from_environment();

// A value as the file holds it so that OpenAL Soft reads it back unchanged (as
// it is, or quoted with "$" doubled when it holds a "$" or spaces at its ends); nullopt when it cannot: a "#", a line break, both kinds
// of quotes, or more than 255 characters.
std::optional<std::string> alsoft_ini_value(std::string_view value);
// The same for one folder of a path list (hrtf-paths), which cannot hold a comma.
std::optional<std::string> alsoft_ini_path_list_entry(std::string_view folder);

// The folder to name as hrtf-paths: hrtf_dir itself when the file can name it,
// else a copy of its .mhr files in hrtf/ of config_folder (made by this program,
// so its name is a plain one). Throws std::runtime_error when neither will do.
std::filesystem::path hrtf_folder_for_config(const std::filesystem::path& hrtf_dir,
                                             const std::filesystem::path& config_folder);

// The file's text: LF line ends and a final one. Throws std::runtime_error when
// the HRTF folder or the wave file cannot be written into it.
std::string alsoft_config_text(const std::filesystem::path& hrtf_dir, int period_size, const AudioOutput& output);

// Writes the file (creating its folder) and points ALSOFT_CONF at it. The old
// file is removed first and the new one created afresh, so a link in its place
// is never followed. Throws std::runtime_error when the file cannot be written.
void install_alsoft_config(const std::filesystem::path& file, const std::string& text);

}  // namespace vh2
