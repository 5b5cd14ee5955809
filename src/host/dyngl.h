// The OpenGL entry points the OpenGL screen calls, looked up by name through SDL at run time from SDL's
// default OpenGL library (the program does not link against one).
#pragma once

#include <SDL_opengl.h>

#ifndef GL_TEXTURE_RECTANGLE_ARB
// Texture target for images whose sides need not be powers of two. Its texture coordinates count
// texels instead of running from 0 to 1, so the right edge of a 640-texel image is at 640, not 1.
// The guard keeps the definition of SDL's header where there is one.
#define GL_TEXTURE_RECTANGLE_ARB 0x84F5
#endif
#ifndef GL_COLOR_INDEX8_EXT
// Internal format that stores one 8-bit palette index per texel. The colours come from a separate
// table, which ColorTableEXT uploads, so a palette change needs a new table but no new texels.
#define GL_COLOR_INDEX8_EXT 0x80E5
#endif
#ifndef GL_BGRA_EXT
// Pixel layout with blue first, then green, red and alpha. Read as bytes on a little-endian host,
// this is a 32-bit pixel of the form 0xAARRGGBB, so such pixels can be uploaded without swapping
// red and blue.
#define GL_BGRA_EXT 0x80E1
#endif

// X(return type, name without "gl", parameter list)
#define DYNGL_FUNCTIONS(X)                                                                                   \
    X(void, Begin, (GLenum mode))                                                                            \
    X(void, BindTexture, (GLenum target, GLuint texture))                                                    \
    X(void, BlendFunc, (GLenum sfactor, GLenum dfactor))                                                     \
    X(void, Clear, (GLbitfield mask))                                                                        \
    X(void, ClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha))                       \
    X(void, Color4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha))                              \
    X(void, ColorTableEXT,                                                                                   \
      (GLenum target, GLenum internalformat, GLsizei width, GLenum format, GLenum type,                      \
       const GLvoid *table))                                                                                 \
    X(void, DeleteTextures, (GLsizei n, const GLuint *textures))                                             \
    X(void, Disable, (GLenum cap))                                                                           \
    X(void, Enable, (GLenum cap))                                                                            \
    X(void, End, (void))                                                                                     \
    X(void, GenTextures, (GLsizei n, GLuint * textures))                                                     \
    X(const GLubyte *, GetString, (GLenum name))                                                             \
    X(void, LoadIdentity, (void))                                                                            \
    X(void, MatrixMode, (GLenum mode))                                                                       \
    X(void, Ortho,                                                                                           \
      (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar))         \
    X(void, PixelMapfv, (GLenum map, GLsizei mapsize, const GLfloat *values))                                \
    X(void, PixelStorei, (GLenum pname, GLint param))                                                        \
    X(void, PixelTransferi, (GLenum pname, GLint param))                                                     \
    X(void, PopMatrix, (void))                                                                               \
    X(void, PushMatrix, (void))                                                                              \
    X(void, ReadPixels,                                                                                      \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid * pixels))        \
    X(void, Scalef, (GLfloat x, GLfloat y, GLfloat z))                                                       \
    X(void, TexCoord2f, (GLfloat s, GLfloat t))                                                              \
    X(void, TexEnvi, (GLenum target, GLenum pname, GLint param))                                             \
    X(void, TexImage2D,                                                                                      \
      (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,        \
       GLenum format, GLenum type, const GLvoid *pixels))                                                    \
    X(void, TexParameteri, (GLenum target, GLenum pname, GLint param))                                       \
    X(void, TexSubImage2D,                                                                                   \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,              \
       GLenum format, GLenum type, const GLvoid *pixels))                                                    \
    X(void, Translatef, (GLfloat x, GLfloat y, GLfloat z))                                                   \
    X(void, Vertex2f, (GLfloat x, GLfloat y))                                                                \
    X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height))

// One function pointer per entry of DYNGL_FUNCTIONS. The loader walks the same list, so a new
// entry there both declares the member and gets it looked up; nothing has to be added here. The
// entry's name must be the exact OpenGL name without its prefix, since the lookup string is made
// from it. The global instance has static storage, so its pointers start as null and must not be
// called before dyngl_load has succeeded.
struct DynGL {
// The entry (void, Vertex2f, (GLfloat x, GLfloat y)) becomes void(APIENTRY *Vertex2f)(GLfloat x,
// GLfloat y). The parameter list carries its own parentheses, so its commas do not split it into
// further macro arguments. APIENTRY gives the pointer the calling convention of the OpenGL
// library. The loader casts the looked-up address to this type, so the compiler cannot notice an
// entry whose types differ from the real function.
#define DYNGL_MEMBER(ret, name, params) ret(APIENTRY *name) params;
    // No semicolon follows, as each expanded member brings its own.
    DYNGL_FUNCTIONS(DYNGL_MEMBER)
#undef DYNGL_MEMBER
};

// The table; gl.Begin is glBegin and so on. Empty until dyngl_load.
extern DynGL gl;

// Loads SDL's default OpenGL library and fills the table; false (with a message) when there is none.
bool dyngl_load();
