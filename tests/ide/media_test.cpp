// What is not an image file or a disk device is not taken as a medium: one line with the path and the
// reason, the drive without its medium, and neither the start nor a reset waits in the open.
#include "hardware/diskimage.h"
#include "ide_fixture.h"
#include "support/device_fixture.h"

namespace {

using namespace ide_test;

TEST_F(IdeTest, OnlyImageFilesAndDisksAreMedia) {
    for (const NonImage &c : non_image_paths(dir))
        for (const bool readonly : {false, true}) {
            SCOPED_TRACE(c.path + (readonly ? " read-only" : " read-write"));
            preset_ide();
            disk(0, c.path, 1, 1, 8, false, readonly);
            cdrom(1, c.path);
            const std::string said = "could not open hard drive image file '" + c.path + "': " + c.reason +
                                     "\n" + "open cd failed for " + c.path + ": " + c.reason + "\n";
            alarm(5); // a wait in an open ends the test here
            testing::internal::CaptureStderr();
            start();
            EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
            testing::internal::CaptureStderr();
            HWReset();
            EXPECT_EQ(testing::internal::GetCapturedStderr(), said) << "the reset tries again, as quickly";
            alarm(0);
            EXPECT_EQ(static_cast<default_image_t *>(drive(0).image)->fd, -1);
            EXPECT_FALSE(drive(1).cdrom.ready);
            EXPECT_EQ(bx_hard_drive.get_cd_media_status(1), 0u);
            lba(0, 0, 1);
            cmd(0x20);
            EXPECT_EQ(status(), ST_DRDY | ST_ERR) << "the disk has no sectors to give";
            HWExit();
            up = false;
        }
}

} // namespace
