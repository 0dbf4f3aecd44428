// The Windows half: the pack is a resource of the executable (type VH2PACK, name
// GAMEDATA). LockResource gives the bytes where the loader mapped the image, so
// nothing is copied and the view lives as long as the process.
#include "assets/embedded_pack.h"

#include <windows.h>

namespace vh2 {

ByteView embedded_pack() {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(self, L"GAMEDATA", L"VH2PACK");
  if (!info) return {};
  DWORD size = SizeofResource(self, info);
  if (size == 0) return {};
  HGLOBAL handle = LoadResource(self, info);
  if (!handle) return {};
  const void* data = LockResource(handle);
  if (!data) return {};
  return {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)};
}

}  // namespace vh2
