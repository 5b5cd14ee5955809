// The key-press dialog: waits for one key, with the modifiers held, and keeps it as a hotkey record.
#pragma once

#include <SDL_keyboard.h>

#include "gui-sdl/dialog.h"

class DlgKeypress : public Dialog {
  public:
    explicit DlgKeypress(SGOBJ *objects);
    // Takes the key in place of the line editor.
    void keyPress(const SDL_Event &event) override;
    int processDialog() override;
    const SDL_keysym &getPressedKey() const { return key; }

  private:
    SDL_keysym key;
};

DlgKeypress *DlgKeypressOpen();
