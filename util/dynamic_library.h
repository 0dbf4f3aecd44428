#pragma once
// A shared library loaded at run time (LoadLibrary on Windows, dlopen elsewhere).
#include <filesystem>
#include <string>

namespace vh2 {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  // Throws std::runtime_error when the library cannot be loaded. With
  // search_own_folder, the library's own folder is searched first for the
  // libraries it depends on (Windows; elsewhere the loader's rules apply).
  explicit DynamicLibrary(const std::filesystem::path& file, bool search_own_folder = false);
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // The exported symbol, or nullptr.
  void* symbol(const char* name) const;
  template <typename F>
  F function(const char* name) const {
    return reinterpret_cast<F>(symbol(name));
  }

 private:
  void* handle_ = nullptr;
};

}  // namespace vh2
