/*
 * Lays out a message box at run time: the text is copied, wrapped in place, and each line becomes
 * a text object that points into the copy, followed by the buttons and the end record. The box's
 * width comes from the longest line and its height from the line count. All alerts are laid out in
 * one static object list, so opening one overwrites the objects of the one before.
 */
#include "gui-sdl/dlgalert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/parameters.h"

namespace {

// Object 0, 20 lines, two buttons and the end record, with room to spare.
SGOBJ alertdlg[28] = {{OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 0, 0, nullptr}, {-1, 0, 0, 0, 0, 0, 0, nullptr}};

const SGOBJ obj_text = {OBJ_TEXT, 0, 0, 1, 1, DlgAlert::WRAP_WIDTH, 1, nullptr};
SGOBJ obj_but_ok = {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT | OF_DEFAULT, 0, 0, 0, 8, 1, "OK"};
SGOBJ obj_but_cancel = {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, 0, 0, 0, 8, 1, "Cancel"};
const SGOBJ obj_null = {-1, 0, 0, 0, 0, 0, 0, nullptr};

bool separator(char c) {
    return c == ' ' || c == '\t' || c == '/' || c == '\\' || c == '\n';
}

} // namespace

int DlgAlert::wrapText(char *text, size_t len, char **lines, int max) {
    const size_t W = WRAP_WIDTH;
    int count = 1;
    if (max > 0) lines[0] = text;
    // s is the start of the current line, i the place where the next word is looked for and p the
    // last separator at which the line may break.
    size_t s = 0, i = 0;
    bool haveSep = false;
    size_t p = 0;
    while (i < len) {
        size_t q = i;
        while (q < len && !separator(text[q]))
            q++;
        size_t end;
        if (q - s >= W) {
            // A word ending exactly at the width breaks there, else the break is at the last
            // separator, else inside the word. 80 letters without a separator give 74 letters,
            // lose the one at index 74 to the NUL, and leave 5 for the second line.
            end = q - s == W ? q : haveSep ? p : s + W;
        } else if (q < len && text[q] == '\n') {
            end = q;
        } else {
            p = q;
            haveSep = q < len;
            i = q + 1;
            continue;
        }
        // A line that ends with the text ends it: no further line.
        if (end >= len) break;
        text[end] = '\0';
        s = i = end + 1;
        haveSep = false;
        if (count < max) lines[count] = text + s;
        count++;
    }
    return count;
}

DlgAlert::DlgAlert(SGOBJ *objects, const char *text, int type) : Dialog(objects) {
    const size_t len = strlen(text);
    copy = strdup(text);
    char *lines[MAX_LINES];
    int n = wrapText(copy, len, lines, MAX_LINES);
    if (n > MAX_LINES) n = MAX_LINES;

    int longest = 0;
    for (int i = 0; i < n; i++)
        longest = std::max(longest, (int)strlen(lines[i]));
    for (int i = 0; i < n; i++) {
        objects[1 + i] = obj_text;
        objects[1 + i].y = 1 + i;
        objects[1 + i].w = longest;
        objects[1 + i].text = lines[i];
    }
    int width = longest + 2;
    width = std::max(width, type == ALERT_OKCANCEL ? 20 : 10);
    objects[0].w = width;
    objects[0].h = n + 4;
    if (type == ALERT_OKCANCEL) {
        // The cells beside the two 8-wide buttons are shared out in thirds: width 20 leaves g = 4,
        // so OK starts at 1 and Cancel at 10.
        const int g = width - 16;
        obj_but_ok.x = g / 3;
        obj_but_cancel.x = 2 * g / 3 + 8;
        obj_but_cancel.y = n + 2;
    } else {
        obj_but_ok.x = (width - 8) / 2;
    }
    obj_but_ok.y = n + 2;
    int next = n + 1;
    okIndex = next;
    objects[next++] = obj_but_ok;
    if (type == ALERT_OKCANCEL) objects[next++] = obj_but_cancel;
    objects[next] = obj_null;
}

DlgAlert::~DlgAlert() {
    free(copy);
}

bool DlgAlert::pressedOk() const {
    return exitObject == okIndex;
}

DlgAlert *DlgAlertOpen(const char *text, int type) {
    return new DlgAlert(alertdlg, text, type);
}

DlgAlert *SDLGui_AlertUnstorable(const char *value) {
    if (config_value_storable(value)) return nullptr;
    const std::string text =
        std::string("Error: '") + value +
        "' can not be stored in the config file ('#', ';' and blanks at its ends are not "
        "allowed)";
    DlgAlert *alert = DlgAlertOpen(text.c_str(), ALERT_OK);
    SDLGui_Open(alert);
    return alert;
}
