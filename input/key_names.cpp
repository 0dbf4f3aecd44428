/*
 * Turns an SDL key code into the name that bindings are matched against, trying the fixed names
 * first, then letters and digits, then SDL's own name. Changing a returned name cuts off bindings
 * stored under the old one.
 */
#include "input/key_names.h"

#include "input/binding_table.h"

namespace vh2 {

std::string key_name(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN: return "return";
    case SDLK_KP_ENTER: return "keypad enter";
    case SDLK_ESCAPE: return "escape";
    case SDLK_BACKSPACE: return "backspace";
    case SDLK_SPACE: return "space";
    case SDLK_TAB: return "tab";
    case SDLK_LEFT: return "left";
    case SDLK_RIGHT: return "right";
    case SDLK_UP: return "up";
    case SDLK_DOWN: return "down";
    case SDLK_LCTRL: return "left ctrl";
    case SDLK_RCTRL: return "right ctrl";
    case SDLK_LSHIFT: return "left shift";
    case SDLK_RSHIFT: return "right shift";
    case SDLK_LALT: return "left alt";
    case SDLK_RALT: return "right alt";
    case SDLK_PAGEUP: return "page up";
    case SDLK_PAGEDOWN: return "page down";
    case SDLK_EQUALS: return "=";
    case SDLK_MINUS: return "-";
    default: break;
  }
  // SDL's codes for these keys are their ASCII codes, so the cast gives the character itself: 97
  // becomes "a".
  if ((key >= SDLK_a && key <= SDLK_z) || (key >= SDLK_0 && key <= SDLK_9)) {
    return std::string(1, static_cast<char>(key));
  }
  const char* name = SDL_GetKeyName(key);
  return name ? lower_ascii(name) : std::string();
}

}  // namespace vh2
