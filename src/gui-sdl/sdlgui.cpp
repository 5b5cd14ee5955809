/*
 * Draws dialogs described by flat SGOBJ arrays into an 8-bit surface and answers questions about
 * what lies under the mouse. SDLGui_Init builds the glyph sheet and the surface, which the drawing
 * functions then share through globals. SDLGui_getSurface repaints the whole open dialog in array
 * order, with the cursor last, so a change of state needs no drawing of its own to appear. Hit
 * testing walks the same array backwards, which makes the object painted last the first one found.
 * All positions derive from the centred origin and the font's cell size.
 */
#include "gui-sdl/sdlgui.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/ndebug.h"
#include "gui-sdl/dialog.h"
#include "gui-sdl/font.h"
#include "host/dirtyrects.h"
#include "host/host.h"
#include "host/hostfilesys.h"

// The order must agree with the GUI_BLACK to GUI_WHITE indices, since drawing writes those numbers
// straight into the pixels.
const SDL_Color gui_palette[4] = {
    {0, 0, 0, 0},       // black: text, frames, cursor bar
    {128, 128, 128, 0}, // grey: shadows, disabled text, underlines, selected text background
    {192, 192, 192, 0}, // light grey: dialog and field backgrounds
    {255, 255, 255, 0}, // white: highlights, selected text
};

// Owns the pixels that gui_surf points into; gui_surf is therefore never freed by itself, and both
// are set and cleared together.
HostSurface *gui_hsurf = nullptr;
SDL_Surface *gui_surf = nullptr;
SDL_Surface *fontgfx = nullptr;
// SDLGui_Init derives the same 8 and 16 from the glyph sheet; these values serve until then.
int fontwidth = 8, fontheight = 16;
int gui_x = 0, gui_y = 0;
// The outer rectangle of the dialog last drawn, recomputed by each SDLGui_getSurface call that has
// a dialog.
SDL_Rect DialogRect = {0, 0, 0, 0};

namespace {

// Plain ints, so borders can be computed at negative positions and narrowed to SDL's 16-bit fields
// only at the end.
struct Rect {
    int x, y, w, h;
};

// The top-left of a dialog centred on the GUI surface.
void origin(const SGOBJ *dlg, int *x, int *y) {
    *x = (GUI_WIDTH - fontwidth * dlg[0].w) / 2;
    *y = (GUI_HEIGHT - fontheight * dlg[0].h) / 2;
}

// An object's cells in pixels, without its border. In a 40 by 24 dialog the origin is (624 - 320)
// / 2 = 152 and (416 - 384) / 2 = 16, so an object at cell 10, 2 starts at 232, 48.
Rect cell_rect(const SGOBJ *dlg, int objnum) {
    int ox, oy;
    origin(dlg, &ox, &oy);
    const SGOBJ &o = dlg[objnum];
    return {ox + fontwidth * o.x, oy + fontheight * o.y, fontwidth * o.w, fontheight * o.h};
}

void fill(int x, int y, int w, int h, int colour) {
    // An empty or negative size must stop here, because the cast to Uint16 would turn -1 into
    // 65535.
    if (!gui_surf || w <= 0 || h <= 0) return;
    SDL_Rect r = {(Sint16)x, (Sint16)y, (Uint16)w, (Uint16)h};
    SDL_FillRect(gui_surf, &r, (Uint32)colour);
}

// 3D rings: colour a on the top and left, b on the bottom and right, corner pixels c; R grows by n.
void rings(Rect &r, int a, int b, int c, int n) {
    // Each pass lies one pixel further out. For a 20 pixel wide R at 10, 10 the first top line
    // covers x 9 to 29; the pixel at 30, 9 and its opposite at the bottom left, where light meets
    // shadow, get c.
    for (int i = 0; i < n; i++) {
        fill(r.x - 1 - i, r.y - 1 - i, r.w + 2 * i + 1, 1, a);
        fill(r.x - 1 - i, r.y - 1 - i, 1, r.h + 2 * i + 1, a);
        fill(r.x - i, r.y + r.h + i, r.w + 2 * i + 1, 1, b);
        fill(r.x + r.w + i, r.y - i, 1, r.h + 2 * i + 1, b);
        fill(r.x + r.w + i, r.y - 1 - i, 1, 1, c);
        fill(r.x - 1 - i, r.y + r.h + i, 1, 1, c);
    }
    r = {r.x - n, r.y - n, r.w + 2 * n, r.h + 2 * n};
}

// A plain frame of colour k, n pixels wide, around R; R grows by n.
void frame(Rect &r, int k, int n) {
    fill(r.x - n, r.y - n, r.w + 2 * n, n, k);
    fill(r.x - n, r.y - n, n, r.h + 2 * n, k);
    fill(r.x + r.w, r.y - n, n, r.h + 2 * n, k);
    fill(r.x - n, r.y + r.h, r.w + 2 * n, n, k);
    r = {r.x - n, r.y - n, r.w + 2 * n, r.h + 2 * n};
}

// One glyph: its ink pixels (value 1 in the glyph surface) become colour, the rest keeps the background,
// as a colour-keyed blit with the ink's palette entry set to colour would give.
void glyph(int x, int y, uint8_t c, int colour) {
    if (!gui_surf || !fontgfx) return;
    // The sheet has 16 glyphs to a row: code 0x41 is in column 1 of row 4, at pixel 8, 64.
    const int sx = fontwidth * (c % 16), sy = fontheight * (c / 16);
    for (int j = 0; j < fontheight; j++) {
        const int dy = y + j;
        // These writes go directly into the pixels, past SDL's clipping, so each row and column is
        // checked against the surface here.
        if (dy < 0 || dy >= gui_surf->h) continue;
        const uint8_t *src = (const uint8_t *)fontgfx->pixels + (sy + j) * fontgfx->pitch + sx;
        uint8_t *dst = (uint8_t *)gui_surf->pixels + dy * gui_surf->pitch;
        for (int i = 0; i < fontwidth; i++) {
            const int dx = x + i;
            if (src[i] && dx >= 0 && dx < gui_surf->w) dst[dx] = (uint8_t)colour;
        }
    }
}

// Text from x, y, one cell per byte, not clipped to its object.
void text(int x, int y, const char *s, int colour) {
    // Bytes are read unsigned so that codes above 127 pick glyphs 128 to 255 and not negative
    // positions. A null text draws nothing.
    for (const uint8_t *p = (const uint8_t *)s; p && *p; p++, x += fontwidth)
        glyph(x, y, *p, colour);
}

int ink(const SGOBJ &o) {
    return (o.state & OS_DISABLED) ? GUI_GREY : GUI_BLACK;
}

// Cursor moves pass over hidden and disabled fields by this test.
bool editable(const SGOBJ &o) {
    return o.type == OBJ_EDITFIELD && !(o.state & (OS_HIDDEN | OS_DISABLED));
}

int text_length(const SGOBJ &o) {
    return o.text ? (int)strlen(o.text) : 0;
}

// The cursor's position within its field's text, which a dialog may have shortened under it.
int clamped_position(const SGOBJ *dlg, cursor_state *cursor) {
    const int len = text_length(dlg[cursor->object]);
    if (cursor->position > len) cursor->position = len;
    if (cursor->position < 0) cursor->position = 0;
    return cursor->position;
}

// The font file when it is a regular file of 4096 bytes or more, else the built-in font; the open never
// waits, so a FIFO of that name cannot stop the start.
void read_font(uint8_t *font) {
    char path[256];
    getConfFilename("font", path, sizeof(path));
    const int fd = open_file_of_kind(path, O_RDONLY, KIND_REGULAR);
    size_t got = 0;
    // A read may return less than asked, so it repeats until the font is full, the file ends or an
    // error occurs.
    while (fd >= 0 && got < FONT_BYTES) {
        const ssize_t n = read(fd, font + got, FONT_BYTES - got);
        if (n <= 0) break;
        got += (size_t)n;
    }
    if (fd >= 0) close(fd);
    // A short file is replaced as a whole, never mixed with built-in glyphs. A failed open also
    // ends here, with got still 0.
    if (got < FONT_BYTES) memcpy(font, font_bits.data(), FONT_BYTES);
}

} // namespace

// May be called again, since it first releases what an earlier call made. When only the GUI
// surface fails, the glyph sheet remains allocated until the next SDLGui_UnInit.
bool SDLGui_Init() {
    SDLGui_UnInit();
    uint8_t font[FONT_BYTES];
    read_font(font);

    fontgfx = SDL_CreateRGBSurface(SDL_SWSURFACE, 128, 256, 8, 0, 0, 0, 0);
    if (!fontgfx) {
        ndebug::pdbprintf("Couldn't allocate bitmap: %s", SDL_GetError());
        ndebug::pdbprintf("Could not create font data");
        ndebug::pdbprintf("Velkor GUI will not be available");
        return false;
    }
    for (int r = 0; r < 256; r++) {
        uint8_t *row = (uint8_t *)fontgfx->pixels + r * fontgfx->pitch;
        for (int i = 0; i < 128; i++)
            row[i] = (font[(r % 16) * 256 + (r / 16) * 16 + i / 8] >> (7 - i % 8)) & 1;
    }
    SDL_Color glyph_colours[2] = {gui_palette[GUI_WHITE], gui_palette[GUI_BLACK]};
    SDL_SetColors(fontgfx, glyph_colours, 0, 2);

    HostSurface *made = host && host->video ? host->video->createSurface(GUI_WIDTH, GUI_HEIGHT, 8) : nullptr;
    // A wrapper without an SDL surface is useless for drawing, so it goes back to its creator
    // before the failure is reported.
    if (!made || !made->getSdlSurface()) {
        if (made) host->video->destroySurface(made);
        ndebug::pdbprintf("Could not create surface for GUI");
        ndebug::pdbprintf("Velkor GUI will not be available");
        return false;
    }
    gui_hsurf = made;
    gui_surf = made->getSdlSurface();
    gui_hsurf->setPalette(gui_palette, 0, 4);

    SDL_SetColorKey(fontgfx, SDL_SRCCOLORKEY, 0);
    fontwidth = fontgfx->w / 16;
    fontheight = fontgfx->h / 16;
    return true;
}

// The surface goes back to the host video that created it, or is deleted directly if that no
// longer exists. Clearing the pointers makes a repeated call harmless and turns later fills and
// glyphs into no-ops.
void SDLGui_UnInit() {
    if (gui_hsurf) {
        if (host && host->video)
            host->video->destroySurface(gui_hsurf);
        else
            delete gui_hsurf;
    }
    gui_hsurf = nullptr;
    gui_surf = nullptr;
    if (fontgfx) SDL_FreeSurface(fontgfx);
    fontgfx = nullptr;
}

void SDLGui_setGuiPos(int x, int y) {
    gui_x = x;
    gui_y = y;
}

HostSurface *SDLGui_getSurface() {
    if (gui_dlg && gui_surf) {
        // This is what repeats a held OF_TOUCHEXIT object: its action runs once for every surface
        // requested. It comes before the drawing so that the result shows in the same frame.
        if (gui_dlg->isTouchExitPressed()) gui_dlg->processDialog();
        cursor_state *cursor = gui_dlg->getCursor();
        const Uint32 now = SDL_GetTicks();
        // The unsigned difference stays right when the tick counter wraps; the bar changes once at
        // least 500 ms have passed.
        if (now - cursor->blink_time > 499) {
            cursor->blink_time = now;
            cursor->blink_on = !cursor->blink_on;
        }
        const SGOBJ *dlg = gui_dlg->getDialog();
        SDLGui_ObjFullCoord(dlg, 0, &DialogRect);
        // Array order is painting order: object 0, the background, must come first or it would
        // cover the rest.
        for (int i = 0; dlg[i].type != -1; i++)
            if (!(dlg[i].state & OS_HIDDEN)) SDLGui_DrawObject(dlg, i);
        SDLGui_RefreshObj(dlg, 0);
        // Comes after the objects because drawing the edit field would wipe out the bar.
        SDLGui_DrawCursor(dlg, cursor);
    }
    if (!gui_hsurf) return nullptr;
    gui_hsurf->setDirtyRect(0, 0, gui_hsurf->getWidth(), gui_hsurf->getHeight());
    return gui_hsurf;
}

// The rectangle used for both hit tests and dirty areas, so a click on a button's border counts as
// a click on the button.
void SDLGui_ObjFullCoord(const SGOBJ *dlg, int objnum, SDL_Rect *rect) {
    const SGOBJ &o = dlg[objnum];
    Rect r = cell_rect(dlg, objnum);
    int g = 0;
    // The margins are how far SDLGui_DrawBox paints to the left and right of the cells: 1 + 1 + 1
    // = 3 for a selectable box, 4 with the default's thicker frame, 2 + 3 + 1 = 6 for a background
    // and 3 + 1 + 1 = 5 otherwise.
    if (o.type == OBJ_BOX || o.type == OBJ_BUTTON) {
        if (o.flags & OF_SELECTABLE)
            g = (o.flags & OF_DEFAULT) ? 4 : 3;
        else
            g = (o.flags & OF_BACKGROUND) ? 6 : 5;
        r = {r.x - g, r.y - g, r.w + 2 * g, r.h + 2 * g};
    } else if (o.type == OBJ_EDITFIELD) {
        // One more pixel each way, for the cursor bar after a full text and for the underline
        // below the cells.
        r.w += 1;
        r.h += 1;
    }
    *rect = {(Sint16)r.x, (Sint16)r.y, (Uint16)r.w, (Uint16)r.h};
}

void SDLGui_DrawBox(const SGOBJ *dlg, int objnum) {
    const SGOBJ &o = dlg[objnum];
    const Rect cell = cell_rect(dlg, objnum);
    const bool selected = o.state & OS_SELECTED;
    // Swapping light and shadow makes a selected box look pressed in.
    const int up = selected ? GUI_GREY : GUI_WHITE, down = selected ? GUI_WHITE : GUI_GREY;
    if (o.flags & OF_SELECTABLE) {
        Rect r = {cell.x - 1, cell.y - 2, cell.w + 2, cell.h + 4};
        fill(r.x, r.y, r.w, r.h, GUI_LIGHTGREY);
        rings(r, up, down, GUI_LIGHTGREY, 1);
        frame(r, ink(o), (o.flags & OF_DEFAULT) ? 2 : 1);
    } else if (o.flags & OF_BACKGROUND) {
        Rect r = cell;
        fill(r.x, r.y, r.w, r.h, GUI_LIGHTGREY);
        frame(r, ink(o), 2);
        rings(r, up, down, GUI_LIGHTGREY, 3);
        frame(r, GUI_GREY, 1);
    } else {
        fill(cell.x - 3, cell.y - 6, cell.w + 6, cell.h + 12, GUI_LIGHTGREY);
        Rect r = {cell.x - 3, cell.y - 7, cell.w + 6, cell.h + 14};
        // Two rings of opposite shading form a groove; each call grows r, so the second lies
        // outside the first.
        rings(r, up, down, GUI_LIGHTGREY, 1);
        rings(r, down, up, GUI_LIGHTGREY, 1);
    }
}

void SDLGui_DrawText(const SGOBJ *dlg, int objnum) {
    const SGOBJ &o = dlg[objnum];
    const Rect r = cell_rect(dlg, objnum);
    const bool selected = o.state & OS_SELECTED;
    fill(r.x, r.y, r.w, r.h, selected ? GUI_GREY : GUI_LIGHTGREY);
    text(r.x, r.y, o.text, selected ? GUI_WHITE : ink(o));
}

void SDLGui_DrawEditField(const SGOBJ *dlg, int objnum) {
    const SGOBJ &o = dlg[objnum];
    const Rect r = cell_rect(dlg, objnum);
    // The extra pixel column erases a cursor bar standing behind the last cell.
    fill(r.x, r.y, r.w + 1, r.h, GUI_LIGHTGREY);
    text(r.x, r.y, o.text, ink(o));
    fill(r.x, r.y + r.h, r.w + 1, 1, GUI_GREY);
}

void SDLGui_DrawButton(const SGOBJ *dlg, int objnum) {
    const SGOBJ &o = dlg[objnum];
    const Rect r = cell_rect(dlg, objnum);
    SDLGui_DrawBox(dlg, objnum);
    // A pressed button's text moves one pixel right and down with the box. OK in 6 cells starts
    // (48 - 16) / 2 = 16 pixels in, or 17 when pressed.
    const int shift = (o.state & OS_SELECTED) ? 1 : 0;
    text(r.x + (r.w - fontwidth * text_length(o)) / 2 + shift, r.y + (r.h - fontheight) / 2 + shift, o.text,
         ink(o));
}

void SDLGui_DrawCheckBox(const SGOBJ *dlg, int objnum) {
    const SGOBJ &o = dlg[objnum];
    const Rect r = cell_rect(dlg, objnum);
    const bool right = o.flags & OF_BOX_RIGHT;
    text(right ? r.x : r.x + 3 * fontwidth, r.y, o.text, ink(o));
    // The mark is two cells wide with one empty cell between it and the text, hence 3 cells before
    // the text or the text's length plus 1 after it.
    const int mx = right ? r.x + (text_length(o) + 1) * fontwidth : r.x;
    fill(mx, r.y, 2 * fontwidth, fontheight, GUI_LIGHTGREY);
    const bool selected = o.state & OS_SELECTED;
    // Each mark is a pair of neighbouring glyphs, so only the left half's code is chosen: a
    // selected radio button is 0x0E and 0x0F, an empty check box 0x1C and 0x1D.
    const uint8_t first = (o.flags & OF_RADIO) ? (selected ? 0x0E : 0x0C) : (selected ? 0x1E : 0x1C);
    glyph(mx, r.y, first, ink(o));
    glyph(mx + fontwidth, r.y, (uint8_t)(first + 1), ink(o));
}

void SDLGui_DrawPopupButton(const SGOBJ *dlg, int objnum) {
    const SGOBJ &o = dlg[objnum];
    const Rect r = cell_rect(dlg, objnum);
    SDLGui_DrawBox(dlg, objnum);
    text(r.x, r.y, o.text, ink(o));
    // The last cell holds glyph 0x02, so the text has w - 1 cells before it runs into the mark.
    glyph(r.x + r.w - fontwidth, r.y, 0x02, ink(o));
}

void SDLGui_DrawObject(const SGOBJ *dlg, int objnum) {
    switch (dlg[objnum].type) {
    case OBJ_BOX:
        SDLGui_DrawBox(dlg, objnum);
        break;
    case OBJ_TEXT:
        SDLGui_DrawText(dlg, objnum);
        break;
    case OBJ_EDITFIELD:
        SDLGui_DrawEditField(dlg, objnum);
        break;
    case OBJ_BUTTON:
        SDLGui_DrawButton(dlg, objnum);
        break;
    case OBJ_CHECKBOX:
        SDLGui_DrawCheckBox(dlg, objnum);
        break;
    case OBJ_POPUP:
        SDLGui_DrawPopupButton(dlg, objnum);
        break;
    default:
        break;
    }
}

// SDL updates only the window's own surface; for the GUI surface the rectangle becomes dirty cells.
void SDLGui_RefreshObj(const SGOBJ *dlg, int objnum) {
    if (!gui_hsurf) return;
    SDL_Rect r;
    SDLGui_ObjFullCoord(dlg, objnum, &r);
    int64_t x = r.x, y = r.y, w = r.w, h = r.h;
    if (clipRect(x, y, w, h, gui_hsurf->getWidth(), gui_hsurf->getHeight()))
        gui_hsurf->setDirtyRect((int)x, (int)y, (int)w, (int)h);
}

int SDLGui_FindObj(const SGOBJ *dlg, int x, int y) {
    int last = 0;
    while (dlg[last].type != -1)
        last++;
    // Backwards, because object 0 spans the dialog and would win every forward search. Clicks on
    // hidden or disabled objects fall through to what lies beneath.
    for (int i = last - 1; i >= 0; i--) {
        if (dlg[i].state & (OS_HIDDEN | OS_DISABLED)) continue;
        SDL_Rect r;
        SDLGui_ObjFullCoord(dlg, i, &r);
        if (x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h) return i;
    }
    return -1;
}

int SDLGui_FindDefaultObj(const SGOBJ *dlg) {
    for (int i = 0; dlg[i].type != -1; i++)
        if (dlg[i].flags & OF_DEFAULT) return i;
    return -1;
}

// Only kind 0 ignores `from`. With fields at 34 and 36, next from 34 gives 36 and next from 36
// stays at 36; from -1, no field yet, next and last search the entire array.
int SDLGui_FindEditField(const SGOBJ *dlg, int from, int kind) {
    switch (kind) {
    case 0:
        for (int i = 0; dlg[i].type != -1; i++)
            if (editable(dlg[i])) return i;
        break;
    case 1:
        for (int i = from - 1; i >= 0; i--)
            if (editable(dlg[i])) return i;
        break;
    case 2:
        // Anything below -1 would start the scan before the array.
        if (from < -1) break;
        for (int i = from + 1; dlg[i].type != -1; i++)
            if (editable(dlg[i])) return i;
        break;
    case 3: {
        if (from < -1) break;
        int found = from;
        for (int i = from + 1; dlg[i].type != -1; i++)
            if (editable(dlg[i])) found = i;
        return found;
    }
    default:
        break;
    }
    return from;
}

bool SDLGui_UpdateObjState(SGOBJ *dlg, int objnum, unsigned oldstate, int x, int y) {
    const int under = SDLGui_FindObj(dlg, x, y);
    SGOBJ &o = dlg[objnum];
    // A selected radio button cannot be switched off by clicking it again, so the group keeps its
    // choice.
    if ((o.flags & OF_RADIO) && (oldstate & OS_SELECTED)) return under == objnum;
    if (o.flags & OF_SELECTABLE) {
        const bool over = under == objnum;
        // Toggles at most once per crossing: with oldstate 0, moving over the object sets
        // OS_SELECTED, further moves over it change nothing, and leaving it restores 0.
        if ((over && o.state == oldstate) || (!over && o.state != oldstate)) {
            o.state ^= OS_SELECTED;
            SDLGui_DrawObject(dlg, objnum);
            SDLGui_RefreshObj(dlg, objnum);
        }
    }
    return under == objnum;
}

// Clears the other members of the group but does not select objnum itself; that is up to the
// caller. The group reaches in both directions to the nearest object without OF_RADIO.
void SDLGui_SelectRadioObject(SGOBJ *dlg, int objnum) {
    int first = objnum;
    while (first > 0 && (dlg[first - 1].flags & OF_RADIO))
        first--;
    for (int i = first; dlg[i].type != -1 && (dlg[i].flags & OF_RADIO); i++) {
        if (i == objnum || !(dlg[i].flags & OF_SELECTABLE)) continue;
        dlg[i].state &= ~OS_SELECTED;
        SDLGui_DrawObject(dlg, i);
        SDLGui_RefreshObj(dlg, i);
    }
}

void SDLGui_DeselectAndRedraw(SGOBJ *dlg, int objnum) {
    if (!(dlg[objnum].flags & OF_SELECTABLE)) return;
    dlg[objnum].state &= ~OS_SELECTED;
    SDLGui_DrawObject(dlg, objnum);
    SDLGui_RefreshObj(dlg, objnum);
}

// Check boxes keep their state, which is a setting and not a press. Nothing is drawn here; the
// next SDLGui_getSurface shows the change.
void SDLGui_DeselectButtons(SGOBJ *dlg) {
    for (int i = 0; dlg[i].type != -1; i++)
        if (dlg[i].type == OBJ_BUTTON) dlg[i].state &= ~OS_SELECTED;
}

void SDLGui_DrawCursor(const SGOBJ *dlg, cursor_state *cursor) {
    if (cursor->object < 0) return;
    // Redrawing the field removes the bar from its previous position before the new one is
    // painted, or left in background colour while blinked off.
    SDLGui_DrawEditField(dlg, cursor->object);
    int ox, oy;
    origin(dlg, &ox, &oy);
    const SGOBJ &o = dlg[cursor->object];
    fill(ox + fontwidth * (o.x + clamped_position(dlg, cursor)), oy + fontheight * o.y, 1, fontheight * o.h,
         cursor->blink_on ? GUI_BLACK : GUI_LIGHTGREY);
}

void SDLGui_ClickEditField(const SGOBJ *dlg, cursor_state *cursor, int objnum, int x) {
    // The bar is blanked while cursor->object still names the old field; after the switch that
    // field would no longer be redrawn here.
    cursor->blink_on = false;
    SDLGui_DrawCursor(dlg, cursor);
    const Rect r = cell_rect(dlg, objnum);
    // Half a cell is added to reach the nearest gap between characters: 11 pixels into the field
    // gives 15 / 8 = 1, 13 pixels gives 17 / 8 = 2. Clicks beyond the text are limited to its end.
    const int gap = (x + fontwidth / 2 - r.x) / fontwidth;
    cursor->position = std::max(0, std::min(text_length(dlg[objnum]), gap));
    cursor->object = objnum;
    cursor->blink_on = true;
    cursor->blink_time = 0;
    SDLGui_DrawCursor(dlg, cursor);
}

void SDLGui_MoveCursor(const SGOBJ *dlg, cursor_state *cursor, int kind) {
    if (kind < 0 || kind > 3) return;
    const int found =
        (kind == 1 && cursor->object < 1) ? cursor->object : SDLGui_FindEditField(dlg, cursor->object, kind);
    // Entering another field puts the cursor behind its text, even when moving backwards.
    if (found >= 0 && found != cursor->object) {
        cursor->blink_on = false;
        SDLGui_DrawCursor(dlg, cursor);
        cursor->object = found;
        cursor->position = text_length(dlg[found]);
    } else if (cursor->object >= 0) {
        // With no other field to go to, first and previous jump to the start of the current text,
        // next and last to its end.
        cursor->position = kind < 2 ? 0 : text_length(dlg[cursor->object]);
    }
}
