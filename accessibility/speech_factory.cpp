/*
 * Turns a backend name into a backend, and a list of names into the first one that works. A
 * constructor that throws is how a backend reports that it cannot be used, and the search relies
 * on that.
 */
#include "accessibility/speech_factory.h"

#include <stdexcept>

#include "accessibility/nvda_speech.h"
#include "util/host.h"
#if defined(_WIN32)
#include "accessibility/sapi_speech.h"
#elif defined(__linux__)
#include "accessibility/speechd_speech.h"
#endif

namespace vh2 {

std::unique_ptr<SpeechBackend> create_speech_backend(const std::string& name, const SpeechOptions& options) {
  if (name == "null") return std::make_unique<NullSpeech>();
  if (name == "nvda") {
    return options.nvda_folders ? std::make_unique<NvdaSpeech>(*options.nvda_folders)
                                : std::make_unique<NvdaSpeech>();
  }
#if defined(_WIN32)
  if (name == "sapi") return std::make_unique<SapiSpeech>();
#elif defined(__linux__)
  if (name == "speechd") return std::make_unique<SpeechdSpeech>();
#endif
  // Reached by unknown names and by those compiled out on this platform, such as "sapi" on Linux.
  throw std::runtime_error("speech backend '" + name + "' is not available on " + host::platform_name());
}

std::unique_ptr<SpeechBackend> best_speech_backend(const std::vector<std::string>& order,
                                                   const SpeechOptions& options) {
  for (const auto& name : order) {
    try {
      // Returning from inside the try ends the search at the first success.
      return create_speech_backend(name, options);
    } catch (...) {
      // this one is not available; try the next
    }
  }
  // An empty order also ends here, so callers always get a backend and never null.
  return std::make_unique<NullSpeech>();
}

std::unique_ptr<SpeechBackend> best_speech_backend() { return best_speech_backend(host::speech_backend_order()); }

}  // namespace vh2
