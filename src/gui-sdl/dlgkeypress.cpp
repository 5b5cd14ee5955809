#include "gui-sdl/dlgkeypress.h"

#include <cstring>

#include "gui-sdl/displaykeysym.h"
#include "hardware/input.h"

namespace {

SGOBJ presskeydlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 15, 3, nullptr},
    {OBJ_TEXT, 0, 0, 2, 1, 11, 1, "Press a key"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};

} // namespace

DlgKeypress::DlgKeypress(SGOBJ *objects) : Dialog(objects) {
    memset(&key, 0, sizeof(key));
}

void DlgKeypress::keyPress(const SDL_Event &event) {
    if (event.type != SDL_KEYDOWN) return;
    // The modifiers as the input pump compares them, the held Super keys counting as Meta.
    key.sym = event.key.keysym.sym;
    key.mod = (SDLMod)(input_modifiers(event.key) & HOTKEY_MOD_MASK);
    // A modifier or lock key alone (Num Lock to Compose) records its bits and waits for more.
    if (key.sym >= SDLK_NUMLOCK && key.sym <= SDLK_COMPOSE) key.sym = SDLK_UNKNOWN;
}

int DlgKeypress::processDialog() {
    if (key.sym == SDLK_UNKNOWN) return 0;
    // Return ends the dialog with the modifiers alone.
    if (key.sym == SDLK_RETURN) key.sym = SDLK_UNKNOWN;
    return 1;
}

DlgKeypress *DlgKeypressOpen() {
    return new DlgKeypress(presskeydlg);
}
