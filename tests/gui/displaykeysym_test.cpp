// The hotkey texts.
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "gui-sdl/displaykeysym.h"

namespace {

SDL_keysym key(SDLKey sym, unsigned mod) {
    SDL_keysym k = {};
    k.sym = sym;
    k.mod = (SDLMod)mod;
    return k;
}

// SDL names the keys once its video part has started.
class DisplayKeysym : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE), 0); }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(DisplayKeysym, PrefixesInOrderThenTheKeyName) {
    struct Row {
        SDLKey sym;
        unsigned mod;
        const char *text;
    } rows[] = {
        {SDLK_F12, 0, "f12"},
        {SDLK_q, KMOD_LCTRL | KMOD_LALT, "LC+LA+q"},
        {(SDLKey)0, KMOD_LSHIFT, "LS"},
        {(SDLKey)0, 0, ""},
        {SDLK_a, KMOD_MODE | KMOD_RMETA | KMOD_LMETA | KMOD_RALT | KMOD_RCTRL | KMOD_RSHIFT,
         "RS+RC+RA+LM+RM+MO+a"},
        {SDLK_a, KMOD_CAPS | KMOD_NUM, "a"}, // lock keys have no prefix
    };
    for (const Row &r : rows) {
        char buf[32];
        EXPECT_STREQ(displayKeysym(key(r.sym, r.mod), buf), r.text) << r.text;
    }
}

TEST_F(DisplayKeysym, ALongTextIsCutToTheBuffer) {
    char buf[40];
    memset(buf, 'x', sizeof(buf));
    // Nine prefixes (27 characters) and "right shift" need 38: the 32-byte buffer keeps 31 of them.
    displayKeysym(key(SDLK_RSHIFT, HOTKEY_MOD_MASK), buf);
    EXPECT_EQ(std::string(buf), std::string("LS+RS+LC+RC+LA+RA+LM+RM+MO+righ"));
    EXPECT_EQ(buf[32], 'x') << "nothing written past the buffer";
    char small[4];
    EXPECT_STREQ(displayKeysym(key(SDLK_F12, KMOD_LSHIFT), small, sizeof(small)), "LS+");
}

} // namespace
