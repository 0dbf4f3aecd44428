#pragma once
// The names under which keys are bound: SDL's key name in lower case, with fixed
// names for the keys the default bindings and the spoken hints use.
#include <string>

#include <SDL.h>

namespace vh2 {

// Empty for a key SDL cannot name.
std::string key_name(SDL_Keycode key);

}  // namespace vh2
