/*
 * Keeps a stack of open dialogs and feeds input to the top one, which gui_dlg also points to. The
 * base mouse and key handlers change the object array and note an activated object in exitObject;
 * processDialog turns that into a nonzero result. SDLGui_DoEvent then removes the dialog, lets its
 * parent take the result and makes the parent current, or hands the root's result to the caller.
 * Code that changes the stack must keep gui_dlg in step with it.
 */
#include "gui-sdl/dialog.h"

#include <cctype>
#include <cstring>

#include "gui-sdl/dlgmain.h"

std::vector<Dialog *> dlgStack;
Dialog *gui_dlg = nullptr;

// The object array is used in place and not copied, so presses and typed text change the caller's
// array directly.
Dialog::Dialog(SGOBJ *objects) : objects(objects) {
    cursor.blink_time = SDL_GetTicks();
    cursor.blink_on = true;
    placeCursor();
}

Dialog::~Dialog() {
    SDLGui_DeselectButtons(objects);
}

void Dialog::placeCursor() {
    cursor.object = SDLGui_FindEditField(objects, -1, 0);
    const char *text = cursor.object >= 0 ? objects[cursor.object].text : nullptr;
    cursor.position = text ? (int)strlen(text) : 0;
}

void Dialog::setSelected(int obj, bool on) {
    if (on)
        objects[obj].state |= OS_SELECTED;
    else
        objects[obj].state &= ~OS_SELECTED;
}

void Dialog::selectRadio(int first, int last, int chosen) {
    for (int i = first; i <= last; i++)
        setSelected(i, i == chosen);
}

void Dialog::init() {
    // Also needed when a child closes: a parent still holding the exit object that led to the
    // child would otherwise close in the same pass.
    exitObject = -1;
}

int Dialog::processDialog() {
    return exitObject >= 0 ? 1 : 0;
}

void Dialog::mouseClick(const SDL_Event &event, int gx, int gy) {
    const bool release = event.type == SDL_MOUSEBUTTONUP;
    if (release && heldObject >= 0) SDLGui_DeselectAndRedraw(objects, heldObject);
    // Any button event ends the hold of a touch-exit object, but only a release redraws it as
    // deselected.
    heldObject = -1;
    const int x = event.button.x - gx, y = event.button.y - gy;
    const int obj = SDLGui_FindObj(objects, x, y);
    if (!release) {
        // A press on no object leaves none pressed, so a later release over an earlier one does nothing.
        pressedObject = -1;
        if (obj < 0) return;
        // The state before the press is kept so that a release elsewhere can put it back.
        pressedState = objects[obj].state;
        SDLGui_UpdateObjState(objects, obj, pressedState, x, y);
        pressedObject = obj;
        // A touch-exit object acts on the press. Forgetting pressedObject keeps the matching
        // release from activating it again.
        if (objects[obj].flags & OF_TOUCHEXIT) {
            exitObject = obj;
            pressedObject = -1;
            heldObject = obj;
        }
        return;
    }
    // Each press is answered by one release; a further release acts on nothing.
    const int pressed = pressedObject;
    pressedObject = -1;
    // The release counts only over the object that was pressed; anywhere else the press is undone.
    if (obj < 0 || obj != pressed) {
        if (pressed >= 0) SDLGui_UpdateObjState(objects, pressed, pressedState, x, y);
        return;
    }
    SGOBJ &o = objects[obj];
    if (o.flags & OF_EXIT) {
        // A button pops up again; a check box keeps the state its press gave it.
        if (o.type != OBJ_CHECKBOX) SDLGui_UpdateObjState(objects, obj, o.state, x, y);
        exitObject = obj;
    }
    if (o.flags & OF_RADIO) SDLGui_SelectRadioObject(objects, obj);
    if (o.type == OBJ_EDITFIELD) SDLGui_ClickEditField(objects, &cursor, obj, x);
}

void Dialog::keyPress(const SDL_Event &event) {
    if (event.type != SDL_KEYDOWN) return;
    const int key = event.key.keysym.sym;
    const unsigned mod = event.key.keysym.mod;
    const bool shift = mod & (KMOD_LSHIFT | KMOD_RSHIFT), ctrl = mod & (KMOD_LCTRL | KMOD_RCTRL);
    // Return and Enter go to the default object and do not reach the edit field, even when there
    // is no default.
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        const int def = SDLGui_FindDefaultObj(objects);
        if (def >= 0) {
            objects[def].state ^= OS_SELECTED;
            SDLGui_DrawObject(objects, def);
            SDLGui_RefreshObj(objects, def);
            if (objects[def].flags & (OF_TOUCHEXIT | OF_EXIT)) exitObject = def;
        }
    } else if (cursor.object >= 0) {
        // The field's buffer belongs to the dialog, which may have rewritten its text under the cursor.
        char *text = const_cast<char *>(objects[cursor.object].text);
        const int len = (int)strlen(text);
        int &pos = cursor.position;
        if (pos > len) pos = len;
        if (pos < 0) pos = 0;
        // Stays -1 for editing and cursor keys. This matters after SDLGui_MoveCursor, since text
        // and len still describe the field that was left.
        int c = -1; // a character to insert
        switch (key) {
        case SDLK_BACKSPACE:
            if (pos > 0) {
                // The count includes the terminating zero. With "abcd" and pos 2, three bytes move
                // down by one, giving "acd" with pos 1.
                memmove(text + pos - 1, text + pos, (size_t)(len - pos + 1));
                pos--;
            }
            break;
        case SDLK_TAB:
            SDLGui_MoveCursor(objects, &cursor, shift ? 1 : 2);
            break;
        case SDLK_DELETE:
            if (pos < len) memmove(text + pos, text + pos + 1, (size_t)(len - pos));
            break;
        case SDLK_UP:
            SDLGui_MoveCursor(objects, &cursor, 1);
            break;
        case SDLK_DOWN:
            SDLGui_MoveCursor(objects, &cursor, 2);
            break;
        case SDLK_RIGHT:
            if (pos < len) pos++;
            break;
        case SDLK_LEFT:
            if (pos > 0) pos--;
            break;
        case SDLK_HOME:
            if (ctrl)
                SDLGui_MoveCursor(objects, &cursor, 0);
            else
                pos = 0;
            break;
        case SDLK_END:
            if (ctrl)
                SDLGui_MoveCursor(objects, &cursor, 3);
            else
                pos = len;
            break;
        default:
            if (key >= SDLK_KP0 && key <= SDLK_KP9)
                c = '0' + (key - SDLK_KP0);
            else if (key >= 32 && key <= 255)
                c = shift ? toupper(key) : key;
            break;
        }
        // The field's w limits the text length, so its buffer needs w + 1 bytes: with w = 8, a
        // ninth character is refused.
        if (c >= 0 && len < objects[cursor.object].w) {
            memmove(text + pos + 1, text + pos, (size_t)(len - pos + 1));
            text[pos++] = (char)c;
        }
        SDLGui_DrawCursor(objects, &cursor);
    }
    // Restarting the blink keeps the cursor visible right after a key.
    cursor.blink_on = true;
    cursor.blink_time = SDL_GetTicks();
}

void SDLGui_Open(Dialog *dialog) {
    if (!dialog) dialog = DlgMainOpen();
    dlgStack.push_back(dialog);
    gui_dlg = dialog;
    dialog->init();
    dialog->idle();
}

int SDLGui_DoEvent(const SDL_Event &event) {
    if (!gui_dlg) return 0;
    gui_dlg->idle();
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        gui_dlg->mouseClick(event, gui_x, gui_y);
        break;
    case SDL_KEYDOWN:
        gui_dlg->keyPress(event);
        break;
    default:
        break;
    }
    for (;;) {
        // A processDialog that opens a child must return 0, because a nonzero result removes the
        // top of the stack, which would then be the child.
        int r = gui_dlg->processDialog();
        if (r == 0) return 0;
        Dialog *closing = dlgStack.back();
        dlgStack.pop_back();
        Dialog *parent = dlgStack.empty() ? nullptr : dlgStack.back();
        if (parent) {
            // The child is already off the stack but not yet deleted, so the parent can still read
            // its result. The parent must not open another dialog here, as gui_dlg is set to the
            // parent right after.
            parent->processResult();
            r = 0;
        }
        delete closing;
        gui_dlg = parent;
        if (!parent) return r;
        // The loop then asks the parent as well, so one event can close several dialogs in a row.
        parent->init();
    }
}

void SDLGui_Close() {
    while (!dlgStack.empty()) {
        Dialog *d = dlgStack.back();
        dlgStack.pop_back();
        delete d;
    }
    gui_dlg = nullptr;
}

bool SDLGui_isClosed() {
    return gui_dlg == nullptr;
}
