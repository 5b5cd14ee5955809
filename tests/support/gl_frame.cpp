/*
 * Reads the OpenGL back buffer into a top-down Picture.
 */
#include "support/gl_frame.h"

#include <SDL.h>
#include <vector>

#include "host/dyngl.h"

Picture gl_frame(int w, int h) {
    using ReadBufferFn = void(APIENTRY *)(GLenum);
    using FinishFn = void(APIENTRY *)(void);
    const auto readBuffer = (ReadBufferFn)SDL_GL_GetProcAddress("glReadBuffer");
    const auto finish = (FinishFn)SDL_GL_GetProcAddress("glFinish");
    std::vector<uint32_t> buf((size_t)w * h);
    finish();
    readBuffer(GL_BACK);
    gl.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, buf.data());
    Picture p(w, h);
    // OpenGL returns the bottom row first, so with h = 480 picture row 0 comes from buffer row
    // 479; the mask drops alpha.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            p.at(x, y) = buf[(size_t)(h - 1 - y) * w + x] & 0xFFFFFF;
    return p;
}
