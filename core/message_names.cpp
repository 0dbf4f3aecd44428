/*
 * Maps a script's message name into the VGE_MESSAGE_ family.
 */
#include "core/message_names.h"

namespace vh2 {

std::string message_name(std::string_view raw) {
  // Case-sensitive, so "vge_message_X" still gains the prefix; empty text yields the bare prefix.
  if (raw.starts_with(MESSAGE_PREFIX)) return std::string(raw);
  std::string name;
  name.reserve(MESSAGE_PREFIX.size() + raw.size());
  name.append(MESSAGE_PREFIX).append(raw);
  return name;
}

}  // namespace vh2
