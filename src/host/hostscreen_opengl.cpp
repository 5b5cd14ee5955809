/*
 * Shows host surfaces as OpenGL textures, or passes the work to the software base class while the
 * option is off. The pixels stay in SDL surfaces; updateTexture() sends the changed cells to the
 * texture, and drawSurfaceToScreen() draws that texture as one quad into the back buffer, which
 * refreshScreen() swaps to the front. The screen lists the OpenGL surfaces it makes, because a
 * mode change can take the context away: their textures are deleted before it and built again from
 * the SDL pixels after it. A library or mode that cannot be had turns the option off, and the base
 * class carries on.
 */
#include "host/hostscreen_opengl.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/parameters.h"

namespace {
bool glOn() {
    return bx_options.opengl.enabled;
}
} // namespace

// ---- surfaces ----

HostSurfaceOpenGL::HostSurfaceOpenGL(int w, int h, int bpp) : HostSurface(w, h, bpp) {
    createTexture();
}

HostSurfaceOpenGL::HostSurfaceOpenGL(int w, int h, const SDL_PixelFormat *format)
    : HostSurface(w, h, format) {
    createTexture();
}

HostSurfaceOpenGL::~HostSurfaceOpenGL() {
    destroyTextureObject();
}

const char *HostSurfaceOpenGL::extensions() {
    // The empty string makes every strstr test for an extension fail. GetString itself gives null
    // when no context is current.
    if (!glOn() || !gl.GetString) return "";
    const char *e = (const char *)gl.GetString(GL_EXTENSIONS);
    return e ? e : "";
}

void HostSurfaceOpenGL::createTexture() {
    twoDimensional = false;
    paletted = false;
    if (glOn()) gl.GenTextures(1, &textureObject);
    // The size passed is the one already held, hence the force.
    resize(width, height, true);
    uploadWhole();
}

void HostSurfaceOpenGL::uploadWhole() {
    // Worked out again for each new texture, since a new context may offer other extensions.
    // Palette textures are used only for 8-bit surfaces on the two-dimensional target.
    paletted = strstr(extensions(), "GL_EXT_paletted_texture") && getBpp() == 8 && twoDimensional;
    // A new texture has no storage yet, so sub-images cannot be sent before one whole upload.
    fullUpload = true;
    updateTexture();
}

bool HostSurfaceOpenGL::calcGlDimensions(const char *ext, int *w, int *h, GLenum *target) {
    *w = (std::max(*w, 64) + 15) & ~15;
    *h = (std::max(*h, 64) + 15) & ~15;
    // Any size will do here, so the multiples of 16 stand: 650 x 200 becomes 656 x 208.
    if (strstr(ext, "GL_ARB_texture_non_power_of_two")) {
        *target = GL_TEXTURE_2D;
        return true;
    }
    if (strstr(ext, "GL_ARB_texture_rectangle") || strstr(ext, "GL_NV_texture_rectangle")) {
        *target = GL_TEXTURE_RECTANGLE_ARB;
        // False tells the caller that this target is addressed in texels and not from 0 to 1.
        return false;
    }
    auto pow2 = [](int v) {
        int p = 64;
        // Without either extension both sides grow to powers of two: 656 becomes 1024 and 208
        // becomes 256. The bound stops the doubling before it could overflow an int.
        while (p < v && p < (1 << 30))
            p <<= 1;
        return p;
    };
    *w = pow2(*w);
    *h = pow2(*h);
    *target = GL_TEXTURE_2D;
    return true;
}

void HostSurfaceOpenGL::calcGlDimensions(int *w, int *h) {
    // While OpenGL is off no texture is made: the sizes only get their multiples of 16.
    twoDimensional =
        calcGlDimensions(glOn() ? extensions() : "GL_ARB_texture_non_power_of_two", w, h, &textureTarget);
}

void HostSurfaceOpenGL::resize(int w, int h, bool force) {
    int tw = w, th = h;
    // Sizes SDL cannot make give the failure state in the base resize; keep them out of the rounding.
    if (sizeFits(w, h)) calcGlDimensions(&tw, &th);
    // Both sizes are passed on: w x h is the picture, tw x th the padded area behind it that the
    // texture needs.
    HostSurface::resize(w, h, tw, th, force);
    fullUpload = true;
    updateTexture();
}

SDL_Surface *HostSurfaceOpenGL::createSdlSurface(int w, int h, const SDL_PixelFormat *format) {
    // The masks are changed in a copy, so the caller's format stays as it was.
    SDL_PixelFormat f = *format;
    pixelType = GL_UNSIGNED_BYTE;
    // The masks and the OpenGL format and type chosen here must describe the same layout, because
    // the SDL pixels are uploaded without conversion on our side.
    switch (f.BitsPerPixel) {
    case 8:
        f.Rmask = f.Gmask = f.Bmask = f.Amask = 0;
        textureFormat = GL_COLOR_INDEX;
        break;
    case 15:
        f.Rmask = 0x7C00;
        f.Gmask = 0x03E0;
        f.Bmask = 0x001F;
        f.Amask = 0x8000;
        // Two bytes a pixel in the 1-5-5-5 layout of these masks.
        textureFormat = GL_BGRA;
        pixelType = GL_UNSIGNED_SHORT_1_5_5_5_REV;
        break;
    case 16:
        f.Rmask = 0xF800;
        f.Gmask = 0x07E0;
        f.Bmask = 0x001F;
        f.Amask = 0;
        textureFormat = GL_RGB;
        pixelType = GL_UNSIGNED_SHORT_5_6_5;
        break;
    case 24:
        // OpenGL reads these pixels as the bytes red, green, blue; on a little-endian host the
        // first byte is the lowest, hence red in 0x0000FF.
        f.Rmask = 0x0000FF;
        f.Gmask = 0x00FF00;
        f.Bmask = 0xFF0000;
        f.Amask = 0;
        textureFormat = GL_RGB;
        break;
    case 32:
        if (strstr(extensions(), "GL_EXT_bgra") || !glOn()) {
            // Only a format with alpha gets the masks of this layout; one without keeps the masks
            // it came with.
            if (f.Amask) {
                f.Rmask = 0xFF0000;
                f.Gmask = 0xFF00;
                f.Bmask = 0xFF;
                f.Amask = 0xFF000000;
            }
            textureFormat = GL_BGRA_EXT;
            pixelType = GL_UNSIGNED_INT_8_8_8_8_REV;
        } else {
            textureFormat = GL_RGBA;
        }
        break;
    default:
        textureFormat = GL_RGBA;
        break;
    }
    return HostSurface::createSdlSurface(w, h, &f);
}

void HostSurfaceOpenGL::setPalette(const SDL_Color *colours, int first, int count) {
    HostSurface::setPalette(colours, first, count);
    if (!surface || !glOn()) return;
    // The texture holds indices, so a new colour table recolours the picture without sending any
    // pixels.
    if (getBpp() == 8 && paletted) {
        gl.BindTexture(textureTarget, textureObject);
        loadColourTable();
        return;
    }
    // The pixel maps apply at upload: every cell must go up again in the new colours.
    if (getBpp() == 8) fullUpload = true;
    updateTexture();
}

// The bound paletted texture's colour table from the SDL palette.
void HostSurfaceOpenGL::loadColourTable() {
    // Starts out black, so entries that getPalette does not fill have a defined value.
    SDL_Color colours[256] = {};
    getPalette(surface, colours);
    uint8_t rgb[256 * 3];
    for (int i = 0; i < 256; i++) {
        rgb[3 * i] = colours[i].r;
        rgb[3 * i + 1] = colours[i].g;
        rgb[3 * i + 2] = colours[i].b;
    }
    gl.ColorTableEXT(textureTarget, GL_RGB, 256, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

void HostSurfaceOpenGL::updateTexture() {
    if (!surface || !glOn()) return;
    gl.BindTexture(textureTarget, textureObject);
    GLint internal = GL_RGBA;
    const bool indexed = getBpp() == 8;
    if (indexed) {
        // A paletted texture stores the indices themselves. Otherwise OpenGL turns each index into
        // RGBA during the upload, through the four maps set below.
        if (paletted) {
            loadColourTable();
            internal = GL_COLOR_INDEX8_EXT;
        } else {
            SDL_Color colours[256] = {};
            getPalette(surface, colours);
            GLfloat r[256], g[256], b[256], a[256];
            for (int i = 0; i < 256; i++) {
                // The maps take values from 0 to 1, so 255 becomes 1.0; alpha is 1 throughout, as
                // palette colours are opaque.
                r[i] = colours[i].r / 255.0f;
                g[i] = colours[i].g / 255.0f;
                b[i] = colours[i].b / 255.0f;
                a[i] = 1.0f;
            }
            gl.PixelMapfv(GL_PIXEL_MAP_I_TO_R, 256, r);
            gl.PixelMapfv(GL_PIXEL_MAP_I_TO_G, 256, g);
            gl.PixelMapfv(GL_PIXEL_MAP_I_TO_B, 256, b);
            gl.PixelMapfv(GL_PIXEL_MAP_I_TO_A, 256, a);
            gl.PixelTransferi(GL_MAP_COLOR, GL_TRUE);
        }
    }
    // The rows are read as surface->w pixels each. The width is a multiple of 16, so they end on a
    // 4-byte boundary at every depth and need no padding.
    if (fullUpload) {
        gl.TexImage2D(textureTarget, 0, internal, surface->w, surface->h, 0, textureFormat, pixelType,
                      surface->pixels);
        fullUpload = false;
    } else if (const uint8_t *cells = getDirtyRects()) {
        const int bytes = surface->format->BytesPerPixel;
        // Mesa's colour-index unpack (the pixel-map path) reads only the first rows of a sub-image with a
        // row length: those cells go up from a packed copy instead.
        const bool packed = indexed && !paletted;
        // With the row length set, a sub-image steps through the full surface rows; 0 means that
        // the rows are just as wide as the sub-image.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, packed ? 0 : surface->w);
        // A run of adjacent dirty cells in a cell row goes up as one sub-image: the same texels as one
        // per cell, in far fewer calls when much has changed (the forced redraw marks every cell).
        for (int r = 0; r < dirtyH; r++)
            for (int c = 0; c < dirtyW;) {
                if (!cells[r * dirtyW + c]) {
                    c++;
                    continue;
                }
                const int first = c;
                while (c < dirtyW && cells[r * dirtyW + c])
                    c++;
                // When cells 2, 3 and 4 are dirty, c stops at 5: the run is 48 pixels wide and
                // starts at pixel 32.
                const int runW = 16 * (c - first);
                const uint8_t *p =
                    (const uint8_t *)surface->pixels + (size_t)16 * r * surface->pitch + 16 * first * bytes;
                if (packed) {
                    // One byte per pixel is enough, since only 8-bit surfaces take this path.
                    scratch.resize((size_t)runW * 16);
                    for (int y = 0; y < 16; y++)
                        memcpy(scratch.data() + (size_t)runW * y, p + (size_t)y * surface->pitch, runW);
                    p = scratch.data();
                }
                // Whole 16 x 16 cells fit even at the right and bottom edges, because the
                // texture's sides were rounded up to multiples of 16.
                gl.TexSubImage2D(textureTarget, 0, 16 * first, 16 * r, runW, 16, textureFormat, pixelType, p);
            }
        clearDirtyRects();
        // The row length is context state; the whole uploads of all surfaces count on 0.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    // Colour mapping is context state too and would also apply to the true-colour uploads and the
    // snapshot's pixel reads.
    if (indexed && !paletted) gl.PixelTransferi(GL_MAP_COLOR, GL_FALSE);
}

void HostSurfaceOpenGL::createTextureObject() {
    if (!glOn()) return;
    gl.GenTextures(1, &textureObject);
    // The SDL surface still has the whole picture, so a texture lost with its context is restored
    // from it.
    uploadWhole();
}

void HostSurfaceOpenGL::destroyTextureObject() {
    if (glOn() && textureObject) gl.DeleteTextures(1, &textureObject);
    // With the name at 0 a second call deletes nothing, for instance when the destructor follows a
    // mode change that fell back to software.
    textureObject = 0;
}

// ---- the screen ----

HostScreenOpenGL::HostScreenOpenGL() {
    // On failure the option goes off for the whole program, and each method below then takes its
    // software branch.
    if (!dyngl_load()) {
        fprintf(stderr, "Can not load OpenGL library: using software rendering mode\n");
        bx_options.opengl.enabled = false;
    }
}

HostScreenOpenGL::~HostScreenOpenGL() {
    // The logo's surface goes back through destroySurface while this object is still whole.
    delete logo;
    // The base destructor deletes the logo as well; null makes that a no-op.
    logo = nullptr;
}

HostSurface *HostScreenOpenGL::createSurface(int w, int h, int bpp) {
    if (!glOn()) return HostScreen::createSurface(w, h, bpp);
    HostSurfaceOpenGL *s = new HostSurfaceOpenGL(w, h, bpp);
    // Listed so that setVideoMode can renew its texture. Plain surfaces made while OpenGL is off
    // have none and are not listed.
    surfaces.push_back(s);
    return s;
}

HostSurface *HostScreenOpenGL::createSurface(int w, int h, const SDL_PixelFormat *format) {
    if (!glOn()) return HostScreen::createSurface(w, h, format);
    HostSurfaceOpenGL *s = new HostSurfaceOpenGL(w, h, format);
    surfaces.push_back(s);
    return s;
}

void HostScreenOpenGL::destroySurface(HostSurface *surface) {
    if (!surface) return;
    // The list entry goes before the object, or the next mode change would use a deleted surface.
    // A plain surface is not found and removes nothing.
    surfaces.erase(std::remove(surfaces.begin(), surfaces.end(), surface), surfaces.end());
    delete surface;
}

int HostScreenOpenGL::getBpp() {
    if (!glOn()) return HostScreen::getBpp();
    int size = 0;
    SDL_GL_GetAttribute(SDL_GL_BUFFER_SIZE, &size);
    return size;
}

void HostScreenOpenGL::refreshScreen() {
    if (!glOn()) return HostScreen::refreshScreen();
    SDL_GL_SwapBuffers();
}

void HostScreenOpenGL::clearScreen() {
    if (!glOn()) return HostScreen::clearScreen();
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
}

void HostScreenOpenGL::initScreen() {
    if (!glOn()) return HostScreen::initScreen();
    const int W = getWidth(), H = getHeight();
    gl.Viewport(0, 0, W, H);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // One unit is one pixel, with y counted downwards from the top left corner as in the software
    // window.
    gl.Ortho(0, W, H, 0, -1, 1);
    gl.MatrixMode(GL_TEXTURE);
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // The shift of 3/8 pixel keeps whole-number coordinates away from pixel edges and centres,
    // where rounding would decide which pixel is covered.
    gl.Translatef(0.375f, 0.375f, 0);
}

void HostScreenOpenGL::setVideoMode(int width, int height, int bpp) {
    if (!glOn()) return HostScreen::setVideoMode(width, height, bpp);
    Uint32 flags = SDL_OPENGL;
    if (!bx_options.autozoom.fixed_size) flags |= SDL_RESIZABLE;
    if (bx_options.video.fullscreen) flags |= SDL_FULLSCREEN;
    windowSizeFor(&width, &height);

    // SDL reads these attributes when it sets the mode, so they have to come first; the sizes are
    // minimums.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BUFFER_SIZE, 15);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    // The mode change may replace the context and its textures.
    for (HostSurfaceOpenGL *s : surfaces)
        s->destroyTextureObject();

    SDL_Surface *s = nullptr;
    // Eight tries at most: the wanted size at four depths, then the display's own size at the same
    // four, ending with the first success.
    for (int size = 0; size < 2 && !s; size++)
        for (int depth : {0, 16, 24, 32}) {
            s = size == 0 ? setVideoModeHook(width, height, depth, flags)
                          : setVideoModeHook(0, 0, depth, flags);
            if (s) break;
        }
    if (!s) {
        fprintf(stderr, "Can not set OpenGL video mode: using software rendering mode\n");
        // Cleared before the base call, so that everything it leads to already takes the software
        // branch. The existing surfaces stay usable, since the base class draws from their SDL
        // pixels.
        bx_options.opengl.enabled = false;
        HostScreen::setVideoMode(width, height, bpp);
        return;
    }
    mainSurface = s;
    // Textures can be made only now that the new context exists.
    for (HostSurfaceOpenGL *surface : surfaces)
        surface->createTextureObject();
    bx_options.video.fullscreen = (s->flags & SDL_FULLSCREEN) != 0;
    requestedWidth = s->w;
    requestedHeight = s->h;
    resizeDirty(s->w, s->h);
    forceRefreshScreen();
}

void HostScreenOpenGL::drawSurfaceToScreen(HostSurface *surface, int *x, int *y) {
    if (!glOn()) return HostScreen::drawSurfaceToScreen(surface, x, y);
    if (!surface) return;
    surface->update();
    if (!surface->getSdlSurface()) return;
    const int w = surface->getWidth(), h = surface->getHeight();
    const int W = getWidth(), H = getHeight();
    // The position reported is that of the picture at its own size, without zoom.
    if (x) *x = W > w ? (W - w) >> 1 : 0;
    if (y) *y = H > h ? (H - h) >> 1 : 0;
    HostSurfaceOpenGL *s = dynamic_cast<HostSurfaceOpenGL *>(surface);
    // A surface made while OpenGL was off has no texture and cannot be drawn here.
    if (!s || w <= 0 || h <= 0) return;

    const GLenum target = s->getTextureTarget();
    gl.Enable(target);
    gl.BindTexture(target, s->getTextureObject());
    const GLint filter = bx_options.opengl.filtered ? GL_LINEAR : GL_NEAREST;
    gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    gl.TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP);
    gl.TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP);
    const bool alpha = surface->getParam(HostSurface::PARAM_ALPHA) != 0;
    // Modulating multiplies the texture by the current colour, which carries the opacity set
    // below; replacing ignores that colour.
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, alpha ? GL_MODULATE : GL_REPLACE);
    gl.Enable(GL_BLEND);
    if (alpha)
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else
        gl.BlendFunc(GL_ONE, GL_ZERO);

    // Texture coordinates 0 to 1 cover the logical picture.
    gl.MatrixMode(GL_TEXTURE);
    gl.PushMatrix();
    // The texture may be larger than the picture: for 200 rows in 208 the factor is about 0.96,
    // which leaves out the padding. The rectangle target counts texels, so there the factor is the
    // size itself.
    if (s->isTwoDimensional())
        gl.Scalef((float)w / s->getSdlSurface()->w, (float)h / s->getSdlSurface()->h, 1);
    else
        gl.Scalef((float)w, (float)h, 1);

    int qw = w, qh = h;
    if (bx_options.autozoom.enabled && surface->getParam(HostSurface::PARAM_ZOOMABLE) == 1) {
        qw = W;
        qh = H;
        // Takes the largest whole multiple on each axis: 320 x 200 in 1024 x 768 gives 960 x 600.
        // A window smaller than the picture is filled as without this option.
        if (bx_options.autozoom.integer_coefs && W >= w && H >= h) {
            qw = W - W % w;
            qh = H - H % h;
        }
    }
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    // The space left over is halved: 1024 - 960 leaves 32 pixels on each side.
    gl.Translatef((float)(W - qw) * 0.5f, (float)(H - qh) * 0.5f, 0);
    gl.Scalef((float)qw, (float)qh, 1);
    // The parameter is a percentage, so 50 becomes an alpha of 0.5.
    if (alpha) gl.Color4f(1, 1, 1, surface->getParam(HostSurface::PARAM_OPACITY) / 100.0f);

    // A unit square serves every surface; the two matrices scale it to the window area and to the
    // part of the texture in use.
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0);
    gl.Vertex2f(0, 0);
    gl.TexCoord2f(1, 0);
    gl.Vertex2f(1, 0);
    gl.TexCoord2f(1, 1);
    gl.Vertex2f(1, 1);
    gl.TexCoord2f(0, 1);
    gl.Vertex2f(0, 1);
    gl.End();

    // Each pop acts on the stack of the current matrix mode, so the mode changes in between; model
    // view is left current, as initScreen left it.
    gl.PopMatrix();
    gl.MatrixMode(GL_TEXTURE);
    gl.PopMatrix();
    gl.MatrixMode(GL_MODELVIEW);
    gl.Disable(GL_BLEND);
    // An enabled rectangle target takes precedence over the two-dimensional one, so leaving it on
    // would disturb a later surface of the other kind.
    gl.Disable(target);
}

void HostScreenOpenGL::makeSnapshot() {
    if (!glOn()) return HostScreen::makeSnapshot();
    char name[32];
    nextSnapshotName(name, sizeof(name));
    const int W = getWidth(), H = getHeight();
    HostSurface *shot = createSurface(W, H, 32);
    SDL_Surface *pixels = shot ? shot->getSdlSurface() : nullptr;
    if (pixels) {
        // OpenGL counts rows from the bottom.
        for (int i = 0; i < H; i++)
            gl.ReadPixels(0, H - i - 1, W, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                          (uint8_t *)pixels->pixels + (size_t)i * pixels->pitch);
        // The surface may be larger than the window (its texture's size): save exactly the window.
        SDL_Surface *image =
            SDL_CreateRGBSurfaceFrom(pixels->pixels, W, H, 32, pixels->pitch, pixels->format->Rmask,
                                     pixels->format->Gmask, pixels->format->Bmask, 0);
        // This image only borrows the pixels of `shot`: freeing it leaves them alone, and it must
        // be gone before `shot` is destroyed.
        if (image) {
            SDL_SaveBMP(image, name);
            SDL_FreeSurface(image);
        }
    }
    // Also takes the temporary surface off the list; null is accepted.
    destroySurface(shot);
}
