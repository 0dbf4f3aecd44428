#pragma once
// Names for the HRTF status a device reports (ALC_HRTF_STATUS_SOFT). OpenAL
// Soft reports "required" (3) when HRTF is on because the configuration demands
// it, which our own alsoft.ini does; that is a working HRTF, like "enabled".
#include <string>

namespace vh2 {

// "disabled", "enabled", "denied", "required", "headphones detected",
// "unsupported format", or the number itself.
std::string hrtf_status_label(int status);
// True when the device renders through the HRTF: enabled or required.
bool hrtf_status_active(int status);

}  // namespace vh2
