#pragma once
// Speech through the NVDA screen reader's controller client library, loaded at run time.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "util/dynamic_library.h"
#include "util/speech_backend.h"

namespace vh2 {

class NvdaSpeech : public SpeechBackend {
 public:
  // The client's file name for this process ("nvdaControllerClient64.dll" in a
  // 64-bit Windows process, "libnvdaControllerClient.so" on Linux).
  static std::string library_name();
  // Folders searched in order; the first that holds the library wins.
  static std::vector<std::filesystem::path> default_folders();

  // Throws when no folder holds the library, it does not load, or NVDA is not running.
  NvdaSpeech();
  explicit NvdaSpeech(const std::vector<std::filesystem::path>& folders);

  std::string name() const override { return "nvda"; }
  bool speak(const std::string& text, bool interrupt = false) override;
  bool braille(const std::string& text) override;
  bool cancel() override;
  void close() override;

 private:
  // The client answers 0 for success; its text is UTF-16 (wchar_t on Windows).
#if defined(_WIN32)
  using Status = unsigned long(__stdcall*)();
  using TextCall = unsigned long(__stdcall*)(const wchar_t*);
#else
  using Status = std::uint32_t (*)();
  using TextCall = std::uint32_t (*)(const char16_t*);
#endif
  static bool call(TextCall f, const std::string& text);
  DynamicLibrary lib_;
  Status test_if_running_ = nullptr;
  TextCall speak_text_ = nullptr;
  Status cancel_speech_ = nullptr;
  TextCall braille_message_ = nullptr;
};

}  // namespace vh2
