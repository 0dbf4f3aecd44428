/*
 * Wraps the platform's loader calls so that one object owns one library handle and releases it
 * when destroyed.
 */
#include "util/dynamic_library.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vh2 {

DynamicLibrary::DynamicLibrary(const std::filesystem::path& file, bool search_own_folder) {
#if defined(_WIN32)
  // Windows defines this flag's behaviour for absolute paths only, so a relative one gets the
  // default search.
  const DWORD flags = (search_own_folder && file.is_absolute()) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
  handle_ = reinterpret_cast<void*>(LoadLibraryExW(file.wstring().c_str(), nullptr, flags));
  if (!handle_) throw std::runtime_error("cannot load " + file.string());
#else
  (void)search_own_folder;
  // RTLD_NOW makes an unresolved function fail here instead of at its first call.
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    throw std::runtime_error("cannot load " + file.string() + (why ? std::string(": ") + why : std::string()));
  }
#endif
}

DynamicLibrary::~DynamicLibrary() {
  if (!handle_) return;
#if defined(_WIN32)
  FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
}

// Emptying the source keeps the library from being released twice.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    this->~DynamicLibrary();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

void* DynamicLibrary::symbol(const char* name) const {
  // dlsym may take a null handle as a request to search the whole program.
  if (!handle_) return nullptr;
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
  return dlsym(handle_, name);
#endif
}

}  // namespace vh2
