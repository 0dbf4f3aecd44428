// The Windows half of the mono-mix check: the accessibility setting lives in the
// current user's registry.
#include <windows.h>

#include <cstdint>

#include "util/mono_mix.h"

namespace vh2 {

std::optional<bool> windows_mono_mix_enabled() {
  std::uint64_t value = 0;  // room for a QWORD; a DWORD fills the low half
  DWORD size = sizeof(value);
  DWORD type = 0;
  const LONG rc = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Multimedia\\Audio",
                               L"AccessibilityMonoMixState", RRF_RT_REG_DWORD | RRF_RT_REG_QWORD, &type, &value,
                               &size);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  if (type == REG_DWORD) return static_cast<std::uint32_t>(value) != 0;
  return value != 0;
}

}  // namespace vh2
