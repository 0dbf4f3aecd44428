/*
 * Speaks through a client library found on disk and bound at run time. The constructor takes the
 * first folder that holds the file, resolves four functions and asks whether the screen reader
 * runs; a failure at any step throws, so a finished object starts with all its pointers set. Text
 * is then converted to UTF-16 for each call, until close() clears the pointers and lets the
 * library go.
 */
#include "accessibility/nvda_speech.h"

#include <stdexcept>
#include <system_error>

#include "util/host.h"
#include "util/paths.h"
#include "util/text.h"

namespace vh2 {

std::string NvdaSpeech::library_name() {
  // A process can only load a library of its own bitness, so the name follows the process.
  if (host::platform() == host::Platform::Windows)
    return host::is_64bit() ? "nvdaControllerClient64.dll" : "nvdaControllerClient32.dll";
  return "libnvdaControllerClient.so";
}

std::vector<std::filesystem::path> NvdaSpeech::default_folders() {
  std::vector<std::filesystem::path> folders = {paths::resource({"nvda"}), paths::resource({"vendor", "nvda"})};
  if (host::platform() == host::Platform::Windows) {
    // Other accessible programs keep a copy of the same client in fixed places.
    folders.emplace_back("C:\\Program Files\\TeamTalk5");
    folders.emplace_back("C:\\Program Files (x86)\\NVDA\\lib64");
    folders.emplace_back("C:\\Program Files (x86)\\NVDA\\lib\\x64");
    folders.emplace_back("C:\\Program Files (x86)\\TeamTalk5");
  }
  return folders;
}

NvdaSpeech::NvdaSpeech() : NvdaSpeech(default_folders()) {}

NvdaSpeech::NvdaSpeech(const std::vector<std::filesystem::path>& folders) {
  const auto name = library_name();
  std::filesystem::path found;
  for (const auto& folder : folders) {
    std::error_code ec;
    // With the error code, a folder that cannot be read counts as a miss and does not throw.
    if (std::filesystem::is_regular_file(folder / name, ec)) {
      found = folder / name;
      break;
    }
  }
  if (found.empty()) throw std::runtime_error("the NVDA controller client was not found");
  lib_ = DynamicLibrary(found);
  test_if_running_ = lib_.function<Status>("nvdaController_testIfRunning");
  speak_text_ = lib_.function<TextCall>("nvdaController_speakText");
  cancel_speech_ = lib_.function<Status>("nvdaController_cancelSpeech");
  braille_message_ = lib_.function<TextCall>("nvdaController_brailleMessage");
  if (!test_if_running_ || !speak_text_ || !cancel_speech_ || !braille_message_)
    throw std::runtime_error("the NVDA controller client lacks its functions");
  if (test_if_running_() != 0) throw std::runtime_error("NVDA is not running");
}

bool NvdaSpeech::call(TextCall f, const std::string& text) {
  if (!f) return false;
  // This local keeps the converted text alive until the client returns.
  auto utf16 = utf8_to_utf16(text);
#if defined(_WIN32)
  // On Windows wchar_t is 16 bits wide, so the cast leaves the UTF-16 units as they are.
  return f(reinterpret_cast<const wchar_t*>(utf16.c_str())) == 0;
#else
  return f(utf16.c_str()) == 0;
#endif
}

bool NvdaSpeech::speak(const std::string& text, bool interrupt) {
  if (!speak_text_) return false;
  // The result is ignored: the new line is sent even if the cancel fails. This pointer is set and
  // cleared together with speak_text_.
  if (interrupt) cancel_speech_();
  return call(speak_text_, text);
}

bool NvdaSpeech::braille(const std::string& text) { return call(braille_message_, text); }

bool NvdaSpeech::cancel() { return cancel_speech_ && cancel_speech_() == 0; }

void NvdaSpeech::close() {
  // The pointers lead into the library, so they are cleared before it is dropped.
  test_if_running_ = cancel_speech_ = nullptr;
  speak_text_ = braille_message_ = nullptr;
  lib_ = DynamicLibrary();
}

}  // namespace vh2
