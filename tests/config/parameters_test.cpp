// The settings record: defaults, the post-load and pre-save conversions, the FastRAM bound and the
// values a configuration file can hold.
#include <gtest/gtest.h>

#include "config_test_util.h"
#include "cpu/memory.h"

namespace {

// reset_settings zeroes the record first, so the values set here are the test's own and preset_cfg
// has to leave them as they are.
TEST(Settings, DefaultsLeaveTheKeptFieldsAlone) {
    reset_settings();
    bx_options.global.fastram = 32;
    safe_strncpy(bx_options.global.bootstrap_args, "-v", 512);
    bx_options.global.boot_drive = 'C';
    bx_options.jit.jitinline = true;
    safe_strncpy(hotkeys.setup, "1:2", 20);
    bx_options.ide[0].device_type = 2;
    bx_options.ide[1].media_status = 1;
    preset_cfg();
    EXPECT_EQ(bx_options.global.fastram, 32);
    EXPECT_STREQ(bx_options.global.bootstrap_args, "-v");
    EXPECT_EQ(bx_options.global.boot_drive, 'C');
    EXPECT_TRUE(bx_options.jit.jitinline);
    EXPECT_STREQ(hotkeys.setup, "1:2");
    EXPECT_EQ(bx_options.ide[0].device_type, 2);
    EXPECT_EQ(bx_options.ide[1].media_status, 1);

    // These fields were zero before the call, so the names, the -1 values and the keys can only
    // come from preset_cfg.
    EXPECT_STREQ(bx_options.ide[0].model_name, "Master");
    EXPECT_STREQ(bx_options.ide[1].model_name, "Slave");
    EXPECT_TRUE(bx_options.ide_status_flag);
    EXPECT_EQ(bx_options.tos.nvram_locale, -1);
    EXPECT_EQ(bx_options.video.boot_color_depth, -1);
    EXPECT_STREQ(bx_options.ethernet[0].mac, "00:41:45:54:48:30");
    EXPECT_STREQ(bx_options.ethernet[3].type, "");
    EXPECT_EQ(bx_options.hotkey_keys.screenshot.sym, SDLK_s);
    EXPECT_EQ(bx_options.hotkey_keys.ungrab.sym, SDLK_ESCAPE);
    EXPECT_TRUE(bx_options.vlkfs[25].case_flag);
}

// 4064 and 4065 pin the limit from both sides. A refusal must also be reported on stderr, and an
// accepted size must not produce that message.
TEST(Settings, FastRamIsBoundedByTheGuestMap) {
    struct Row {
        int64_t mb;
        bool ok;
    } rows[] = {{0, true}, {16, true}, {4064, true}, {4065, false}, {-1, false}, {INT32_MAX, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.mb);
        testing::internal::CaptureStderr();
        EXPECT_EQ(check_fastram(r.mb), r.ok);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("refused") != std::string::npos, !r.ok) << err;
    }

    reset_settings();
    preset_cfg();
    bx_options.global.fastram = 4064;
    EXPECT_TRUE(postload_cfg());
    // 4064 MB is 0xFE0 shifted left by 20 bits, which is 0xFE000000 bytes.
    EXPECT_EQ(FastRAMSize, 0xFE000000u);
    // The sum is taken in 64 bits because a 32-bit one could wrap and pass: a base of 0x02000000
    // would give 0x100000000, which truncates to 0.
    EXPECT_LE(FastRAMBase + (uint64_t)FastRAMSize, 0xFF000000ull);

    // FastRAMSize still holds the size from the load above, so the final check shows that a
    // refused value resets it to 0.
    bx_options.global.fastram = -16;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(postload_cfg());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(FastRAMSize, 0u);
}

// Loading turns the texts into working values, and saving rebuilds the texts from those values.
// The trailing colon of a host path is taken off, clears case_flag, and is put back on saving.
TEST(Settings, PostLoadAndPreSaveConversions) {
    reset_settings();
    preset_cfg();
    bx_options.global.boot_drive = '1';
    bx_options.video.videl_refresh = 0;
    safe_strncpy(hotkeys.debug, "0x2c:0x400", 20);
    safe_strncpy(bx_options.vlkfs[0].config_path, "/mnt/a:", 520);
    postload_cfg();
    EXPECT_EQ(bx_options.global.boot_drive, 0);
    EXPECT_EQ(bx_options.video.videl_refresh, 2);
    EXPECT_EQ(bx_options.hotkey_keys.debug.sym, SDLK_COMMA);
    EXPECT_STREQ(bx_options.vlkfs[0].root_path, "/mnt/a");
    EXPECT_FALSE(bx_options.vlkfs[0].case_flag);

    bx_options.hotkey_keys.quit.mod = KMOD_NONE;
    presave_cfg();
    EXPECT_EQ(bx_options.global.boot_drive, ' ');
    // The symbol is read as hexadecimal 0x2c but saved in decimal as 44, while the mask stays
    // hexadecimal. An empty mask is saved as a plain 0, as in the quit key below.
    EXPECT_STREQ(hotkeys.debug, "44:0x400");
    EXPECT_STREQ(hotkeys.quit, "113:0");
    EXPECT_STREQ(bx_options.vlkfs[0].config_path, "/mnt/a:");
    EXPECT_STREQ(bx_options.vlkfs[1].config_path, "");
}

// The first path has 516 characters: it fits the 520-byte config_path but is too long for
// root_path, which must then stay empty and not hold a shortened path that names another folder.
// The message names the drive by letter, index 4 being E.
TEST(Settings, HostDrivePathTooLongIsNotMappedCut) {
    reset_settings();
    preset_cfg();
    std::string p = "/" + std::string(515, 'd');
    safe_strncpy(bx_options.vlkfs[4].config_path, p.c_str(), 520);
    std::string fits = "/" + std::string(510, 'e') + ":"; // 511 characters once the colon is removed
    safe_strncpy(bx_options.vlkfs[5].config_path, fits.c_str(), 520);
    testing::internal::CaptureStderr();
    postload_cfg();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(bx_options.vlkfs[4].root_path, "");
    EXPECT_NE(err.find("HostFS drive E:"), std::string::npos) << err;
    EXPECT_EQ(strlen(bx_options.vlkfs[5].root_path), 511u);
    EXPECT_FALSE(bx_options.vlkfs[5].case_flag);
}

// A '#', a ';', a line break, or a blank at either end makes a value unstorable; inner spaces and
// '=' are accepted, and so are empty and null values.
TEST(Settings, StorableValues) {
    struct Row {
        const char *v;
        bool ok;
    } rows[] = {{"", true},       {nullptr, true},    {"/a b/c", true},      {"a#b", false}, {"a;b", false},
                {" lead", false}, {"trail\t", false}, {"two\nlines", false}, {"x=y", true}};
    // The failure message replaces a null value with a text, since streaming a null char pointer
    // is undefined.
    for (const Row &r : rows)
        EXPECT_EQ(config_value_storable(r.v), r.ok) << (r.v ? r.v : "(null)");
}

} // namespace
