// The host screen drawn through OpenGL: every surface it hands out mirrors its pixels into a texture
// (changed cells uploaded as sub-images) and is drawn as one textured quad, stretched, blended and
// filtered as asked. Without an OpenGL library or video mode it falls back to the software screen.
#pragma once

#include <vector>

#include "host/dyngl.h"
#include "host/hostscreen.h"

class HostSurfaceOpenGL : public HostSurface {
  public:
    HostSurfaceOpenGL(int width, int height, int bpp);
    HostSurfaceOpenGL(int width, int height, const SDL_PixelFormat *format);
    ~HostSurfaceOpenGL() override;

    SDL_Surface *createSdlSurface(int width, int height, const SDL_PixelFormat *format) override;
    void update() override { updateTexture(); }
    using HostSurface::resize;
    void resize(int width, int height, bool force = false) override;
    void setPalette(const SDL_Color *colours, int first, int count) override;

    // The texture size for a logical size: at least 64 and a multiple of 16 each way, and a power of two
    // unless the extensions offer non-power-of-two or rectangle textures; sets the target and whether it
    // is two-dimensional.
    void calcGlDimensions(int *width, int *height);
    static bool calcGlDimensions(const char *extensions, int *width, int *height, GLenum *target);
    void updateTexture();
    void createTextureObject();
    void destroyTextureObject();
    GLenum getTextureTarget() const { return textureTarget; }
    GLuint getTextureObject() const { return textureObject; }
    bool isTwoDimensional() const { return twoDimensional; }
    bool isPaletted() const { return paletted; }
    GLenum getTextureFormat() const { return textureFormat; }
    GLenum getPixelType() const { return pixelType; }

    // The extension string of the current context; empty while OpenGL is off or without a context.
    static const char *extensions();

  private:
    void createTexture();
    // Decides the paletted upload for the current context and sends the whole image.
    void uploadWhole();
    void loadColourTable();

    GLenum textureTarget = GL_TEXTURE_2D;
    GLenum textureFormat = GL_RGBA;
    GLenum pixelType = GL_UNSIGNED_BYTE;
    GLuint textureObject = 0;
    bool twoDimensional = true;
    bool paletted = false;
    bool fullUpload = true;
    std::vector<uint8_t> scratch; // packed rows of 8-bit cells for the pixel-map upload
};

class HostScreenOpenGL : public HostScreen {
  public:
    // Loads the OpenGL library; without it, says so and switches [OPENGL] Enabled off.
    HostScreenOpenGL();
    ~HostScreenOpenGL() override;

    void setVideoMode(int width, int height, int bpp) override;
    void makeSnapshot() override;
    void refreshScreen() override;
    void initScreen() override;
    void clearScreen() override;
    void drawSurfaceToScreen(HostSurface *surface, int *x = nullptr, int *y = nullptr) override;
    int getBpp() override;
    HostSurface *createSurface(int width, int height, int bpp) override;
    HostSurface *createSurface(int width, int height, const SDL_PixelFormat *format) override;
    void destroySurface(HostSurface *surface) override;

    const std::vector<HostSurfaceOpenGL *> &getSurfaces() const { return surfaces; }

  private:
    std::vector<HostSurfaceOpenGL *> surfaces; // made by createSurface, not yet destroyed; not owned
};
