/*
 * Binds OpenAL at run time: default_library() picks the file, OpenAl::load() opens it and fills a
 * table of function pointers, and Efx::resolve() later adds the effect functions through that
 * table. The function lists are macros in the header, expanded once to declare the members and
 * once here to fill them, so a new entry point needs just one line there. Loaded tables are shared
 * through a process-wide cache.
 */
#include "audio/openal_api.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "util/dynamic_library.h"
#include "util/host.h"
#include "util/paths.h"

namespace vh2 {

namespace fs = std::filesystem;

fs::path OpenAl::default_library() {
  auto shipped = paths::openal_dll();
  std::error_code ec;
  auto p = host::platform();
  // On Windows and macOS the shipped path is returned even when the file is absent, and load()
  // then reports that path.
  if (p != host::Platform::Windows && p != host::Platform::MacOS && !fs::exists(shipped, ec)) {
    return "libopenal.so.1";  // the system's, found by the loader
  }
  return shipped;
}

std::shared_ptr<const OpenAl> OpenAl::load(const fs::path& library) {
  // Never destroyed, so the library is never unloaded: OpenAL Soft's mixer
  // thread runs until the process ends, also when it ends through exit() from
  // inside another library, while static objects are being destroyed.
  static auto& lock = *new std::mutex;
  static auto& loaded = *new std::map<std::string, std::shared_ptr<const OpenAl>>;
  static auto& handles = *new std::map<std::string, std::unique_ptr<DynamicLibrary>>;
  // Held for the whole load, so two threads asking for the same library cannot both open it.
  std::lock_guard guard(lock);
  const std::string key = library.string();
  if (auto it = loaded.find(key); it != loaded.end()) return it->second;

  // A bare name is left to the system loader's search; checking it with exists() would look in the
  // current directory.
  const bool bare_name = !library.has_parent_path();
  std::error_code ec;
  if (!bare_name && !fs::exists(library, ec)) throw std::runtime_error("OpenAL Soft not found at " + key);
  std::unique_ptr<DynamicLibrary> lib;
  try {
    lib = std::make_unique<DynamicLibrary>(library, /*search_own_folder=*/true);
  } catch (const std::exception& e) {
    throw std::runtime_error("OpenAL Soft not found at " + key + " (" + e.what() + ")");
  }
  auto al = std::make_shared<OpenAl>();
  al->library = key;
// A missing function throws before anything is cached, so lib is released on the way out and a
// later call tries again.
#define VH2_RESOLVE(name, type)                                                                   \
  al->name = lib->function<type>(#name);                                                          \
  if (!al->name) throw std::runtime_error("OpenAL Soft not found at " + key + " (no " #name ")");
  VH2_OPENAL_FUNCTIONS(VH2_RESOLVE)
#undef VH2_RESOLVE
  handles[key] = std::move(lib);
  loaded[key] = al;
  return al;
}

Efx Efx::resolve(const OpenAl& al) {
  Efx efx;
#define VH2_RESOLVE(name, type)                                    \
  efx.name = reinterpret_cast<type>(al.alGetProcAddress(#name));   \
  if (!efx.name) throw std::runtime_error("EFX entry point " #name " unavailable");
  VH2_EFX_FUNCTIONS(VH2_RESOLVE)
#undef VH2_RESOLVE
  return efx;
}

std::string al_error_name(ALenum code) {
  switch (code) {
    case AL_INVALID_NAME: return "INVALID_NAME";
    case AL_INVALID_ENUM: return "INVALID_ENUM";
    case AL_INVALID_VALUE: return "INVALID_VALUE";
    case AL_INVALID_OPERATION: return "INVALID_OPERATION";
    case AL_OUT_OF_MEMORY: return "OUT_OF_MEMORY";
    default: {
      static const char* digits = "0123456789ABCDEF";
      std::string hex;
      auto v = static_cast<unsigned>(code);
      // The loop body runs at least once, so code 0 gives "0x0". Digits come out lowest first and
      // are inserted at the front.
      do {
        hex.insert(hex.begin(), digits[v & 0xf]);
        v >>= 4;
      } while (v);
      return "0x" + hex;
    }
  }
}

}  // namespace vh2
