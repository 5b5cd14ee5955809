// Settings from hostile configuration files and command lines: inputs the fuzz targets of tests/fuzz
// found mishandled, one row each.
#include <gtest/gtest.h>

#include "core/cmdline.h"
#include "core/parameters.h"

namespace {

// A hotkey text whose symbol or mask SDL's key types cannot hold leaves the key record as it was
// (storing it would put an out-of-range value into SDL's enums).
TEST(HostileSettings, HotkeyValuesOutsideSdlsRanges) {
    struct Row {
        const char *text;
        bool taken;
        int sym, mod;
    };
    const Row rows[] = {
        {"586:0x40", false, 0, 0},       {"-1:0x400", false, 0, 0},     {"44:0x10000", false, 0, 0},
        {"44:-1", false, 0, 0},          {"2147483647:0", false, 0, 0}, {"322:0xFFFF", true, 322, 0xFFFF},
        {"0x2c:0x400", true, 44, 0x400}, {"0:0", true, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        preset_cfg();
        const SDL_keysym before = bx_options.hotkey_keys.setup;
        safe_strncpy(hotkeys.setup, r.text, sizeof(hotkeys.setup));
        postload_cfg();
        if (r.taken) {
            EXPECT_EQ((int)bx_options.hotkey_keys.setup.sym, r.sym);
            EXPECT_EQ((int)bx_options.hotkey_keys.setup.mod, r.mod);
        } else {
            EXPECT_EQ(bx_options.hotkey_keys.setup.sym, before.sym);
            EXPECT_EQ(bx_options.hotkey_keys.setup.mod, before.mod);
        }
    }
    hotkeys.setup[0] = '\0';
    preset_cfg();
}

} // namespace
