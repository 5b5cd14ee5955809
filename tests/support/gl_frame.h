// The frame last drawn by the OpenGL screen, read back from the window.
#pragma once

#include "support/picture.h"

// The w x h frame as RGB. Mesa's software rasteriser keeps it in the back buffer after the swap (its front
// buffer on Xvfb reads back black).
Picture gl_frame(int w, int h);
