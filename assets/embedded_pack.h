#pragma once
// The data pack that the build linked into the running executable, where the
// system loaded it: on Windows the resource of type VH2PACK and name GAMEDATA,
// elsewhere a read-only section that the build filled from a pack file. Empty
// when the executable carries none.
#include "assets/bytes.h"

namespace vh2 {

ByteView embedded_pack();

}  // namespace vh2
