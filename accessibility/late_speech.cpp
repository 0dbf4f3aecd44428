#include "accessibility/late_speech.h"

namespace vh2 {

LateSpeech::LateSpeech(Factory make) {
  thread_ = std::thread([this, make = std::move(make)] {
    std::unique_ptr<SpeechBackend> made;
    try {
      made = make ? make() : nullptr;
    } catch (...) {
      made = nullptr;
    }
    if (!made) made = std::make_unique<NullSpeech>();
    std::lock_guard lock(mutex_);
    for (const auto& h : held_) {
      if (h.kind == Held::Kind::Speak) {
        made->speak(h.text, h.interrupt);
      } else {
        made->braille(h.text);
      }
    }
    held_.clear();
    backend_ = std::move(made);
  });
}

LateSpeech::~LateSpeech() { close(); }

void LateSpeech::wait_ready() {
  if (thread_.joinable()) thread_.join();
}

std::string LateSpeech::name() const {
  std::lock_guard lock(mutex_);
  return backend_ ? backend_->name() : "pending";
}

bool LateSpeech::speak(const std::string& text, bool interrupt) {
  std::lock_guard lock(mutex_);
  if (backend_) return backend_->speak(text, interrupt);
  // Said before the voice is there: an interrupting line silences what was held.
  if (interrupt) held_.clear();
  held_.push_back(Held{Held::Kind::Speak, text, interrupt});
  return true;
}

bool LateSpeech::braille(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (backend_) return backend_->braille(text);
  held_.push_back(Held{Held::Kind::Braille, text, false});
  return true;
}

bool LateSpeech::cancel() {
  std::lock_guard lock(mutex_);
  if (backend_) return backend_->cancel();
  held_.clear();
  return true;
}

void LateSpeech::close() {
  wait_ready();
  std::lock_guard lock(mutex_);
  if (backend_) backend_->close();
}

}  // namespace vh2
