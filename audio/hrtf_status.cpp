/*
 * Maps the ALC_HRTF_STATUS_SOFT codes to words for display and to a yes or no on whether HRTF is
 * in use.
 */
#include "audio/hrtf_status.h"

#include <AL/alext.h>

namespace vh2 {

std::string hrtf_status_label(int status) {
  switch (status) {
    case ALC_HRTF_DISABLED_SOFT: return "disabled";
    case ALC_HRTF_ENABLED_SOFT: return "enabled";
    case ALC_HRTF_DENIED_SOFT: return "denied";
    case ALC_HRTF_REQUIRED_SOFT: return "required";
    case ALC_HRTF_HEADPHONES_DETECTED_SOFT: return "headphones detected";
    case ALC_HRTF_UNSUPPORTED_FORMAT_SOFT: return "unsupported format";
    // A code without a name still shows up: -1 gives "-1".
    default: return std::to_string(status);
  }
}

bool hrtf_status_active(int status) { return status == ALC_HRTF_ENABLED_SOFT || status == ALC_HRTF_REQUIRED_SOFT; }

}  // namespace vh2
