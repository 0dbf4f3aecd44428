#pragma once
#include <stdexcept>

namespace vh2::update {

// An updater failure whose text is a sentence for the player, without its final
// full stop. The text "cancelled" marks a cancellation.
class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  bool is_cancelled() const { return std::string(what()) == "cancelled"; }
};

}  // namespace vh2::update
