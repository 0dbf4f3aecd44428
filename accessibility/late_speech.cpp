/*
 * Puts a queue in front of a speech backend that a worker thread builds with the given factory.
 * Until the backend arrives, speech and braille calls are held in the shared state and a voice
 * choice is stored. The worker then replays them and publishes the backend, and later calls are
 * forwarded straight to it. One mutex guards that state, so a call finds either the queue or the
 * finished backend, not a handover half done.
 */
#include "accessibility/late_speech.h"

namespace vh2 {

LateSpeech::LateSpeech(Factory make) : state_(std::make_shared<State>()) {
  // The thread captures the shared state and not `this`, so it can still finish after close()
  // detaches it.
  thread_ = std::thread([state = state_, make = std::move(make)] {
    std::unique_ptr<SpeechBackend> made;
    try {
      made = make ? make() : nullptr;
    } catch (...) {
      made = nullptr;
    }
    if (!made) made = std::make_unique<NullSpeech>();
    // The factory ran unlocked so that callers could keep queueing. From here they are held back,
    // so no new line overtakes a held one.
    std::lock_guard lock(state->mutex);
    if (state->abandoned) {
      made->close();
    } else {
      // The voice goes first, so that the held lines are spoken with it.
      if (auto* voice = voice_control(*made); voice && state->choice) voice->set_voice(*state->choice);
      for (const auto& h : state->held) {
        if (h.kind == Held::Kind::Speak) {
          made->speak(h.text, h.interrupt);
        } else {
          made->braille(h.text);
        }
      }
      state->backend = std::move(made);
    }
    state->held.clear();
    state->ready = true;
    state->made.notify_all();
  });
}

LateSpeech::~LateSpeech() { close(); }

void LateSpeech::wait_ready() {
  std::unique_lock lock(state_->mutex);
  state_->made.wait(lock, [this] { return state_->ready; });
}

std::string LateSpeech::name() const {
  std::lock_guard lock(state_->mutex);
  return state_->backend ? state_->backend->name() : "pending";
}

bool LateSpeech::speak(const std::string& text, bool interrupt) {
  std::lock_guard lock(state_->mutex);
  if (state_->backend) return state_->backend->speak(text, interrupt);
  if (state_->abandoned) return false;
  // Said before the voice is there: an interrupting line silences what was held.
  if (interrupt) state_->held.clear();
  // With A held, an interrupting B and then a plain C leave B, C. Held braille is dropped by the
  // interruption too.
  state_->held.push_back(Held{Held::Kind::Speak, text, interrupt});
  return true;
}

bool LateSpeech::braille(const std::string& text) {
  std::lock_guard lock(state_->mutex);
  if (state_->backend) return state_->backend->braille(text);
  if (state_->abandoned) return false;
  state_->held.push_back(Held{Held::Kind::Braille, text, false});
  return true;
}

bool LateSpeech::cancel() {
  std::lock_guard lock(state_->mutex);
  if (state_->backend) return state_->backend->cancel();
  state_->held.clear();
  return true;
}

void LateSpeech::set_voice(const VoiceChoice& choice) {
  std::lock_guard lock(state_->mutex);
  state_->choice = choice;
  if (!state_->backend) return;
  if (auto* voice = voice_control(*state_->backend)) voice->set_voice(choice);
}

std::optional<int> LateSpeech::server_value(VoiceParam p) const {
  std::lock_guard lock(state_->mutex);
  auto* voice = state_->backend ? voice_control(*state_->backend) : nullptr;
  return voice ? voice->server_value(p) : std::nullopt;
}

VoiceList LateSpeech::voices() {
  std::lock_guard lock(state_->mutex);
  if (!state_->backend) {
    VoiceList list;
    // Once ready or abandoned is set without a backend, none will come, so waiting would never
    // end.
    list.state = state_->ready || state_->abandoned ? VoiceList::State::Unavailable : VoiceList::State::Waiting;
    return list;
  }
  if (auto* voice = voice_control(*state_->backend)) return voice->voices();
  VoiceList none;
  none.state = VoiceList::State::Unavailable;
  return none;
}

bool LateSpeech::in_use() const {
  std::lock_guard lock(state_->mutex);
  if (!state_->backend) return !state_->ready && !state_->abandoned;
  return voice_control(*state_->backend) != nullptr;
}

void LateSpeech::close() {
  if (closed_) return;
  closed_ = true;
  std::unique_lock lock(state_->mutex);
  // After a timeout the lock is held again with ready still false, so the worker has published
  // nothing and is sure to see abandoned.
  if (!state_->made.wait_for(lock, CLOSE_WAIT, [this] { return state_->ready; })) {
    // Still connecting: the thread closes what it makes, and ends on its own.
    state_->abandoned = true;
    state_->held.clear();
    lock.unlock();
    thread_.detach();
    return;
  }
  if (state_->backend) state_->backend->close();
  lock.unlock();
  if (thread_.joinable()) thread_.join();
}

}  // namespace vh2
