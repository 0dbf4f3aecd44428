#pragma once
// The local date and time as text, for file names and log entries.
#include <string>

namespace vh2 {

// `format` is strftime's; the result is at most 63 characters.
std::string local_time_text(const char* format);

}  // namespace vh2
