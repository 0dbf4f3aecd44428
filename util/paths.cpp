#include "util/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "util/host.h"

namespace vh2::paths {

namespace {

fs::path canonical_or_same(const fs::path& p) {
  std::error_code ec;
  auto c = fs::weakly_canonical(p, ec);
  return ec ? p : c;
}

bool is_inside(const fs::path& inner, const fs::path& outer) {
  auto i = inner.lexically_normal();
  auto o = outer.lexically_normal();
  auto it = i.begin();
  for (auto ot = o.begin(); ot != o.end(); ++ot) {
    if (ot->empty()) continue;  // a trailing separator
    if (it == i.end() || *it != *ot) return false;
    ++it;
  }
  return true;
}

fs::path executable_dir() {
  auto exe = host::executable_path();
  return exe.empty() ? fs::current_path() : exe.parent_path();
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The user's home folder: HOME when it names one, else the password database's
// entry for this user. Never the current folder: a relative or empty home would
// scatter the player's files wherever the game was started from.
fs::path home_folder() {
  const auto home = env("HOME");
  if (!home.empty() && fs::path(home).is_absolute()) return home;
#if !defined(_WIN32)
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      fs::path(found->pw_dir).is_absolute())
    return found->pw_dir;
#endif
  throw std::runtime_error(
      "There is no home folder to keep your progress in: HOME is not set and this user has none. Set HOME to a "
      "folder of yours and start the game again.");
}

}  // namespace

bool is_development_run() {
  auto exe = host::executable_path();
  if (exe.empty()) return false;
  return is_inside(canonical_or_same(exe.parent_path()), canonical_or_same(VH2_BINARY_DIR));
}

fs::path resource_root() {
  if (is_development_run()) return fs::path(VH2_SOURCE_DIR);
  return executable_dir();
}

fs::path user_data_root() {
  switch (host::platform()) {
    case host::Platform::Windows: {
      for (const char* name : {"LOCALAPPDATA", "USERPROFILE", "HOME"}) {
        const fs::path base = env(name);
        if (!base.empty() && base.is_absolute()) return base / "Vesper Hollow II";
      }
      throw std::runtime_error(
          "There is no folder to keep your progress in: LOCALAPPDATA is not set. Start the game from your own "
          "account, or move it to a folder you can write to.");
    }
    case host::Platform::MacOS:
      return home_folder() / "Library" / "Application Support" / "Vesper Hollow II";
    default: {
      auto xdg = env("XDG_DATA_HOME");
      if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg) / "vesper-hollow-ii";
      return home_folder() / ".local" / "share" / "vesper-hollow-ii";
    }
  }
}

fs::path writable_root() {
  if (is_development_run()) return resource_root();
  if (host::platform() == host::Platform::MacOS) return user_data_root();
  auto dir = executable_dir();
  return folder_is_throwaway(dir) ? user_data_root() : dir;
}

fs::path resource(std::initializer_list<std::string> parts) {
  fs::path p = resource_root();
  for (const auto& s : parts) p /= s;
  return p;
}

bool folder_is_writable(const fs::path& folder) {
  auto probe = folder / ".vesperhollow2_write_test";
  {
    std::ofstream f(probe, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.close();
    if (f.fail()) return false;
  }
  std::error_code ec;
  return fs::remove(probe, ec) && !ec;
}

bool folder_is_throwaway(const fs::path& folder) {
  std::error_code ec1, ec2;
  auto dir = fs::canonical(folder, ec1);
  auto tmp = fs::canonical(fs::temp_directory_path(ec2), ec2);
  if (!ec1 && !ec2 && is_inside(dir, tmp)) return true;
  return !folder_is_writable(folder);
}

bool running_from_throwaway() {
  if (is_development_run()) return false;
  if (host::platform() == host::Platform::MacOS) return false;
  return folder_is_throwaway(executable_dir());
}

fs::path config_dir() {
  auto dir = writable_root() / "config";
  fs::create_directories(dir);
  return dir;
}

#if defined(_WIN32)
fs::path config_path() {
  // The temporary folder is the user's own here.
  std::error_code ec;
  auto tmp = fs::temp_directory_path(ec);
  auto dir = tmp / "vesperhollow2";
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) return tmp / "alsoft.ini";
  return dir / "alsoft.ini";
}
#else
namespace {

// The folder made (mode 0700) or found as a real folder of this user that no one
// else may enter; anything else (a link, someone else's folder) is refused.
bool private_folder(const fs::path& dir, std::string& why) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    why = dir.string() + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    why = dir.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    why = dir.string() + " is not a folder of this user";
    return false;
  }
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    why = dir.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

fs::path config_path() {
  // Other users of the machine share the temporary folder: each user gets a
  // folder of their own that only they can enter, so no one can plant a file or
  // a link where the next run writes.
  std::vector<fs::path> candidates;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run && fs::path(run).is_absolute())
    candidates.push_back(fs::path(run) / "vesperhollow2");
  // A folder this run (or the run that started it) made under a name of its own.
  if (const char* made = std::getenv(PRIVATE_TMP_ENV); made && *made && fs::path(made).is_absolute())
    candidates.push_back(made);
  std::error_code ec;
  auto tmp = fs::temp_directory_path(ec);
  if (ec) tmp = fs::path("/tmp");
  const std::string usual = "vesperhollow2-" + std::to_string(::getuid());
  candidates.push_back(tmp / usual);
  std::string why;
  for (const auto& dir : candidates) {
    if (private_folder(dir, why)) return dir / "alsoft.ini";
  }
  // Someone else took the usual name first (or put a link there): a folder of
  // a name no one can guess, made private in one step, serves instead, and the
  // run remembers it so every later question gets the same answer.
  std::string pattern = (tmp / (usual + "-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) != nullptr) {
    ::setenv(PRIVATE_TMP_ENV, name.data(), 1);
    return fs::path(name.data()) / "alsoft.ini";
  }
  why += std::string("; ") + std::strerror(errno);
  throw std::runtime_error("cannot make a private folder for the OpenAL configuration: " + why);
}
#endif

fs::path openal_dll() {
  auto root = resource_root();
  fs::path top, vendor;
  switch (host::platform()) {
    case host::Platform::MacOS:
      top = root / "libopenal.dylib";
      vendor = root / "vendor" / "openal-mac" / "libopenal.dylib";
      break;
    case host::Platform::Windows:
      top = root / "soft_oal.dll";
      vendor = root / "vendor" / "openal" / "soft_oal.dll";
      break;
    default:
      // Linux links the system's OpenAL Soft; a copy at the root still wins.
      top = root / "libopenal.so.1";
      vendor = root / "vendor" / "openal" / "libopenal.so.1";
      break;
  }
  std::error_code ec;
  return fs::exists(top, ec) ? top : vendor;
}

fs::path hrtf_dir() {
  auto inroot = resource_root() / "hrtf";
  std::error_code ec;
  if (fs::is_directory(inroot, ec)) return inroot;
  // A development run uses the build tree the executable belongs to, so the
  // sanitizer build finds the data set it made itself.
  if (is_development_run()) return fs::path(VH2_BINARY_DIR) / "hrtf";
  return resource_root() / "build" / "hrtf";
}

fs::path crash_log_path() { return writable_root() / "crash.log"; }

}  // namespace vh2::paths
