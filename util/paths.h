#pragma once
// Where the program finds its own files (the resource root) and where it may
// write (the writable root). The game data's own root is the data pack's concern.
#include <filesystem>
#include <initializer_list>
#include <string>

namespace vh2::paths {

namespace fs = std::filesystem;

// The program's own files: the HRTF sets, the screen reader client, the data pack.
// A development run (the executable inside this project's build tree) uses the
// project's top folder.
fs::path resource_root();
// Where config, saves and crash.log go.
fs::path writable_root();
fs::path resource(std::initializer_list<std::string> parts);

// True for a development run: the executable sits in the build tree it was built in.
bool is_development_run();

// True only in the installed layout, when the executable's folder lies inside the
// system's temporary folder or a file cannot be created in it.
bool running_from_throwaway();
// The rule behind running_from_throwaway, for one folder.
bool folder_is_throwaway(const fs::path& folder);
// True when an empty file can be created (and removed) in the folder.
bool folder_is_writable(const fs::path& folder);

// The per-user data folder used when the executable's own folder will not do.
// Without HOME (or with a relative one) the password database names the home
// folder; with no home at all it throws std::runtime_error saying so, rather
// than writing into whatever folder the game was started from.
fs::path user_data_root();

// config/ under the writable root, created when missing; a failure to create it throws.
fs::path config_dir();
// The environment variable naming the private folder a run had to make under
// a unique name; child processes and later calls reuse it.
inline constexpr const char* PRIVATE_TMP_ENV = "VH2_PRIVATE_TMP";

// alsoft.ini in a folder of this user's own, made with mode 0700:
// $XDG_RUNTIME_DIR/vesperhollow2, else vesperhollow2-<user id> in the temporary
// folder (on Windows, whose temporary folder is per user, vesperhollow2 there).
// When those are links or someone else's folders, a folder made with a unique
// name (vesperhollow2-<user id>-XXXXXX), remembered in PRIVATE_TMP_ENV.
// Throws std::runtime_error only when no folder at all can be made.
fs::path config_path();
// The OpenAL Soft library to load on Windows and macOS; Linux links the system's.
fs::path openal_dll();
// hrtf/ under the resource root when it exists, else build/hrtf.
fs::path hrtf_dir();
// crash.log in the writable root.
fs::path crash_log_path();

}  // namespace vh2::paths
