// The OpenGL screen. The OpenGlXvfb and OpenGlNoGlx suites need a real X server and run through their own
// CTest entries under xvfb-run (tests/xvfb.cmake; they skip themselves elsewhere): texture sizes and
// contents, palette changes, drawn frames, the logo's fade, full screen, screenshots, and the fall-back
// when the server has no GLX. The fall-back without an OpenGL library runs everywhere.
#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include "core/parameters.h"
#include "cpu/memory.h"
#include "display_support.h"
#include "host/hostscreen_opengl.h"
#include "support/gl_frame.h"

namespace {

bool under_xvfb(const char *kind) {
    const char *v = getenv("VELKOR_XVFB");
    return v && strcmp(v, kind) == 0;
}

using GetTexImageFn = void(APIENTRY *)(GLenum, GLint, GLenum, GLenum, GLvoid *);

// Five colours that every depth shows exactly: black, red, green, blue, white.
constexpr uint16_t PIXELS_565[5] = {0x0000, 0xF800, 0x07E0, 0x001F, 0xFFFF};
constexpr uint32_t PIXELS_RGB[5] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
int pattern(int x, int y) {
    return (x / 4 + y / 3) % 5;
}

TEST(OpenGlDimensions, TextureSizesByTheOfferedExtensions) {
    struct Row {
        const char *extensions;
        int w, h, tw, th;
        GLenum target;
        bool twoD;
    } rows[] = {
        {"GL_EXT_bgra GL_ARB_texture_non_power_of_two", 640, 480, 640, 480, GL_TEXTURE_2D, true},
        {"GL_EXT_bgra GL_ARB_texture_non_power_of_two", 100, 50, 112, 64, GL_TEXTURE_2D, true},
        {"GL_ARB_texture_rectangle", 640, 480, 640, 480, GL_TEXTURE_RECTANGLE_ARB, false},
        {"GL_NV_texture_rectangle", 100, 50, 112, 64, GL_TEXTURE_RECTANGLE_ARB, false},
        {"GL_EXT_bgra", 640, 480, 1024, 512, GL_TEXTURE_2D, true},
        {"", 100, 50, 128, 64, GL_TEXTURE_2D, true},
        {"", 10, 10, 64, 64, GL_TEXTURE_2D, true},
    };
    for (const Row &r : rows) {
        int w = r.w, h = r.h;
        GLenum target = 0;
        const bool twoD = HostSurfaceOpenGL::calcGlDimensions(r.extensions, &w, &h, &target);
        EXPECT_EQ(w, r.tw) << r.extensions << " " << r.w;
        EXPECT_EQ(h, r.th) << r.extensions << " " << r.h;
        EXPECT_EQ(target, r.target) << r.extensions;
        EXPECT_EQ(twoD, r.twoD) << r.extensions;
    }
}

// Without a usable library (SDL's dummy driver has none) OpenGL surfaces make no OpenGL call: the table
// is emptied, so any call would crash.
TEST(OpenGlFallback, SurfacesMadeWhileOffMakeNoOpenGlCall) {
    if (getenv("VELKOR_XVFB")) GTEST_SKIP() << "for the default environment";
    memset(&bx_options, 0, sizeof(bx_options));
    preset_cfg();
    bx_options.opengl.enabled = false;
    const DynGL saved = gl;
    memset(&gl, 0, sizeof(gl));
    for (int bpp : {8, 15, 16, 24, 32}) {
        HostSurfaceOpenGL s(100, 50, bpp);
        ASSERT_NE(s.getSdlSurface(), nullptr);
        EXPECT_EQ(s.getWidth(), 100);
        SDL_Color c[4] = {};
        s.setPalette(c, 0, 4);
        s.setDirtyRect(0, 0, 100, 50);
        s.update();
        s.resize(200, 100);
        s.destroyTextureObject();
        s.createTextureObject();
    }
    gl = saved;
}

class OpenGlTest : public DisplayTest {
  protected:
    void SetUp() override {
        if (!under_xvfb(kind())) GTEST_SKIP() << "runs under xvfb-run (VELKOR_XVFB=" << kind() << ")";
        display_setup(opengl());
        videl = ::videl;
        getTexImage = (GetTexImageFn)SDL_GL_GetProcAddress("glGetTexImage");
    }
    void TearDown() override {
        if (under_xvfb(kind())) DisplayTest::TearDown();
    }
    virtual const char *kind() const { return "gl"; }
    virtual bool opengl() const { return true; }

    HostScreenOpenGL *gls() { return static_cast<HostScreenOpenGL *>(screen()); }

    // The frame last drawn.
    Picture frame() { return gl_frame(screen()->getWidth(), screen()->getHeight()); }
    // A 320 x 200 true-colour VIDEL picture of the five colours, shown in the VIDEL state.
    void show_videl() {
        set_mode(320, 200, 16, 0x10000);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                guest_w(0x10000 + 640 * y + 2 * x, PIXELS_565[pattern(x, y)]);
        show_videl_state();
    }
    // The expected frame: the picture's pixel (sx(x), sy(y)) inside the quad at (qx, qy) of qw x qh.
    Picture quad(int W, int H, int qx, int qy, int qw, int qh) {
        Picture p(W, H);
        for (int y = qy; y < qy + qh; y++)
            for (int x = qx; x < qx + qw; x++) {
                // Nearest texel at the pixel's centre, with the model-view's 0.375 offset.
                const int sx = (int)((x + 0.125 - qx) * 320 / qw), sy = (int)((y + 0.125 - qy) * 200 / qh);
                p.at(x, y) = PIXELS_RGB[pattern(sx, sy)];
            }
        return p;
    }
    // The texture of an OpenGL surface, read in the format it was uploaded in (8-bit as RGBA).
    std::vector<uint8_t> texture(HostSurfaceOpenGL *s, GLenum format, GLenum type, int bytes) {
        SDL_Surface *sdl = s->getSdlSurface();
        std::vector<uint8_t> buf((size_t)sdl->w * sdl->h * bytes + 16);
        gl.BindTexture(s->getTextureTarget(), s->getTextureObject());
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        getTexImage(s->getTextureTarget(), 0, format, type, buf.data());
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        return buf;
    }
    // Whether the texture equals the surface's logical area.
    void expect_texture_is_surface(HostSurfaceOpenGL *s, const std::string &what) {
        SDL_Surface *sdl = s->getSdlSurface();
        const int bpp = s->getBpp();
        if (bpp == 8) {
            const std::vector<uint8_t> t = texture(s, GL_RGBA, GL_UNSIGNED_BYTE, 4);
            const SDL_Color *pal = sdl->format->palette->colors;
            int bad = 0, shown = 0;
            for (int y = 0; y < s->getHeight(); y++)
                for (int x = 0; x < s->getWidth(); x++) {
                    const SDL_Color c = pal[((uint8_t *)sdl->pixels)[y * sdl->pitch + x]];
                    const uint8_t *q = &t[((size_t)y * sdl->w + x) * 4];
                    const bool wrong = q[0] != c.r || q[1] != c.g || q[2] != c.b;
                    bad += wrong;
                    if (wrong && shown++ < 4)
                        ADD_FAILURE() << what << " at " << x << "," << y << ": index "
                                      << (int)((uint8_t *)sdl->pixels)[y * sdl->pitch + x] << " texture "
                                      << (int)q[0] << " " << (int)q[1] << " " << (int)q[2] << " palette "
                                      << (int)c.r << " " << (int)c.g << " " << (int)c.b;
                }
            EXPECT_EQ(bad, 0) << what;
            return;
        }
        const int bytes = sdl->format->BytesPerPixel;
        const std::vector<uint8_t> t = texture(s, s->getTextureFormat(), s->getPixelType(), bytes);
        int bad = 0;
        for (int y = 0; y < s->getHeight(); y++)
            bad += memcmp(&t[(size_t)y * sdl->w * bytes], (uint8_t *)sdl->pixels + y * sdl->pitch,
                          (size_t)s->getWidth() * bytes) != 0;
        EXPECT_EQ(bad, 0) << what << ": rows differ";
    }
    static void randomise(SDL_Surface *s, uint32_t seed) {
        for (int i = 0; i < s->pitch * s->h; i++)
            ((uint8_t *)s->pixels)[i] = (uint8_t)((seed = seed * 1103515245 + 12345) >> 16);
    }

    GetTexImageFn getTexImage = nullptr;
};

class OpenGlXvfb : public OpenGlTest {};

TEST_F(OpenGlXvfb, MesaOffersNonPowerOfTwoTextures) {
    ASSERT_TRUE(bx_options.opengl.enabled);
    HostSurfaceOpenGL *s = static_cast<HostSurfaceOpenGL *>(screen()->createSurface(640, 480, 16));
    EXPECT_EQ(s->getSdlSurface()->w, 640);
    EXPECT_EQ(s->getSdlSurface()->h, 480);
    EXPECT_EQ(s->getTextureTarget(), (GLenum)GL_TEXTURE_2D);
    screen()->destroySurface(s);
    s = static_cast<HostSurfaceOpenGL *>(screen()->createSurface(100, 50, 16));
    EXPECT_EQ(s->getSdlSurface()->w, 112);
    EXPECT_EQ(s->getSdlSurface()->h, 64);
    screen()->destroySurface(s);
}

TEST_F(OpenGlXvfb, CellUploadsMakeTheTextureEqualTheSurface) {
    for (int bpp : {8, 15, 16, 24, 32}) {
        HostSurfaceOpenGL *s = static_cast<HostSurfaceOpenGL *>(screen()->createSurface(100, 50, bpp));
        ASSERT_NE(s->getSdlSurface(), nullptr) << bpp;
        if (bpp == 8) {
            SDL_Color pal[256];
            for (int i = 0; i < 256; i++)
                pal[i] = {(Uint8)i, (Uint8)(i * 3), (Uint8)(255 - i), 0};
            s->setPalette(pal, 0, 256);
        }
        randomise(s->getSdlSurface(), (uint32_t)bpp);
        s->setDirtyRect(0, 0, 100, 50);
        s->update(); // the dirty cells' sub-images
        EXPECT_FALSE(s->hasDirtyRect());
        expect_texture_is_surface(s, "depth " + std::to_string(bpp));

        // Scattered cells (runs of one and two with gaps): only they go up, the others keep the old texels.
        SDL_Surface *sdl = s->getSdlSurface();
        const std::vector<uint8_t> before((uint8_t *)sdl->pixels,
                                          (uint8_t *)sdl->pixels + sdl->pitch * sdl->h);
        randomise(sdl, (uint32_t)bpp + 100);
        auto marked = [](int c, int r) { return (c + 2 * r) % 3 != 0; };
        for (int r = 0; r < s->getDirtyHeight(); r++)
            for (int c = 0; c < s->getDirtyWidth(); c++)
                if (marked(c, r)) s->setDirtyRect(16 * c, 16 * r, 16, 16);
        s->update();
        // The surface as the texture should now be: old pixels back in the cells not marked.
        const int bytes = sdl->format->BytesPerPixel;
        for (int y = 0; y < sdl->h; y++)
            for (int x = 0; x < sdl->w; x++)
                if (!marked(x / 16, y / 16))
                    memcpy((uint8_t *)sdl->pixels + y * sdl->pitch + x * bytes,
                           &before[(size_t)y * sdl->pitch + x * bytes], bytes);
        expect_texture_is_surface(s, "scattered cells at depth " + std::to_string(bpp));
        screen()->destroySurface(s);
    }
}

TEST_F(OpenGlXvfb, PaletteChangeRecoloursUnchangedCells) {
    HostSurfaceOpenGL *s = static_cast<HostSurfaceOpenGL *>(screen()->createSurface(64, 64, 8));
    SDL_Color pal[256];
    for (int i = 0; i < 256; i++)
        pal[i] = {(Uint8)i, 0, 0, 0};
    s->setPalette(pal, 0, 256);
    randomise(s->getSdlSurface(), 3);
    s->setDirtyRect(0, 0, 64, 64);
    s->update();
    expect_texture_is_surface(s, "before");
    for (int i = 0; i < 256; i++)
        pal[i] = {0, (Uint8)i, (Uint8)(255 - i), 0};
    s->setPalette(pal, 0, 256); // no cell is dirty
    s->update();
    expect_texture_is_surface(s, "after the palette change");
    screen()->destroySurface(s);
}

TEST_F(OpenGlXvfb, DrawnFrames) {
    struct Row {
        const char *what;
        bool autozoom, integer;
        int W, H, qx, qy, qw, qh;
    } rows[] = {
        {"centred", false, false, 640, 480, 160, 140, 320, 200},
        {"autozoom fills the window", true, false, 640, 480, 0, 0, 640, 480},
        {"whole multiples", true, true, 1000, 700, 20, 50, 960, 600},
    };
    for (const Row &r : rows) {
        bx_options.autozoom.enabled = r.autozoom;
        bx_options.autozoom.integer_coefs = r.integer;
        bx_options.autozoom.fixed_size = true;
        bx_options.autozoom.width = r.W;
        bx_options.autozoom.height = r.H;
        show_videl();
        ASSERT_EQ(screen()->getWidth(), r.W) << r.what;
        ASSERT_EQ(screen()->getHeight(), r.H) << r.what;
        expect_picture(frame(), quad(r.W, r.H, r.qx, r.qy, r.qw, r.qh), std::string("gl_") + r.what);
        host->reset();
    }
}

TEST_F(OpenGlXvfb, LogoFadesOverTheVidelPicture) {
    bx_options.video.videl_refresh = 2;
    const std::string logo = write_logo(200, 100);
    HostScreen::logoPathOverride = logo.c_str();
    set_mode(320, 200, 16, 0x10000);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            guest_w(0x10000 + 640 * y + 2 * x, PIXELS_565[pattern(x, y)]);
    screen()->bootDone();
    screen()->refresh();
    screen()->refresh(); // the logo; the picture is large enough: to the VIDEL state
    EXPECT_EQ(logo_opacity, 100);
    EXPECT_EQ(screen()->getDisplayState(), HostScreen::STATE_VIDEL);
    std::vector<int> seen;
    Picture first;
    for (int i = 0; i < 12; i++) {
        screen()->refresh();
        screen()->refresh();
        seen.push_back(logo_opacity);
        if (i == 1) first = frame();
    }
    EXPECT_EQ(seen, (std::vector<int>{90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0, 0}));
    const Picture plain = quad(640, 480, 160, 140, 320, 200);
    EXPECT_NE(first.px, plain.px) << "the logo is blended over the picture while it fades";
    expect_picture(frame(), plain, "gl_after_fade");
}

TEST_F(OpenGlXvfb, FullScreenToggleRecreatesAndReuploadsEveryTexture) {
    std::vector<HostSurfaceOpenGL *> made;
    for (int bpp : {8, 16, 32}) {
        HostSurfaceOpenGL *s = static_cast<HostSurfaceOpenGL *>(screen()->createSurface(80, 40, bpp));
        randomise(s->getSdlSurface(), (uint32_t)bpp + 7);
        s->clearDirtyRects(); // nothing dirty: only a whole upload brings these pixels
        made.push_back(s);
    }
    screen()->toggleFullScreen();
    for (HostSurfaceOpenGL *s : made) {
        EXPECT_NE(s->getTextureObject(), 0u);
        expect_texture_is_surface(s, "after full screen, depth " + std::to_string(s->getBpp()));
    }
    screen()->toggleFullScreen();
    for (HostSurfaceOpenGL *s : made) {
        expect_texture_is_surface(s, "back in a window, depth " + std::to_string(s->getBpp()));
        screen()->destroySurface(s);
    }
    EXPECT_TRUE(gls()->getSurfaces().size() <= 2u) << "only the VIDEL's and logo's surfaces may remain";
}

TEST_F(OpenGlXvfb, ScreenshotIsTheFrameAtTheWindowsSize) {
    char dir[] = "/tmp/velkor-glsnap-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    show_videl();
    screen()->doScreenshot();
    screen()->refresh();
    SDL_Surface *shot = SDL_LoadBMP("snap000.bmp");
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, screen()->getWidth());
    EXPECT_EQ(shot->h, screen()->getHeight());
    expect_picture(picture_of(shot), frame(), "gl_screenshot");
    SDL_FreeSurface(shot);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

// A server without GLX: the library loads, no OpenGL mode can be set.
class OpenGlNoGlx : public OpenGlTest {
  protected:
    const char *kind() const override { return "noglx"; }
    bool opengl() const override { return false; }
};

TEST_F(OpenGlNoGlx, FallsBackToTheSoftwareScreenWithTheSamePixels) {
    // The software screen's picture first.
    show_videl();
    const Picture software = window();
    display_teardown();

    memset(&bx_options, 0, sizeof(bx_options));
    preset_cfg();
    bx_options.video.videl_refresh = 1;
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_NOPARACHUTE), 0);
    bx_options.opengl.enabled = true;
    testing::internal::CaptureStderr();
    HostScreenOpenGL *gls = new HostScreenOpenGL();
    HostSurface *early = gls->createSurface(100, 50, 8); // made while OpenGL is still on (no context yet)
    gls->reset();
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "Loaded default OpenGL library\nCan not set OpenGL video mode: using software rendering mode\n");
    EXPECT_FALSE(bx_options.opengl.enabled);
    EXPECT_EQ(gls->getWidth(), 640);

    // From now on the early surface makes no OpenGL call: with the table empty any call would crash.
    const DynGL saved = gl;
    memset(&gl, 0, sizeof(gl));
    SDL_Color c[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    early->setPalette(c, 0, 2);
    early->resize(200, 100);
    early->setDirtyRect(0, 0, 200, 100);
    gls->drawSurfaceToScreen(early);
    gls->refreshScreen();
    gls->destroySurface(early);
    gl = saved;
    delete gls;
    SDL_Quit();

    // And a whole machine's screen with OpenGL asked for draws what the software screen drew.
    display_setup(true);
    videl = ::videl;
    EXPECT_FALSE(bx_options.opengl.enabled);
    show_videl();
    expect_picture(window(), software, "noglx_software");
}

} // namespace
