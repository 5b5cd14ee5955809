/*
 * Gives each device test default settings and a configuration folder of its own on top of the CPU
 * fixture. The folder's path goes into the global gVelkorFilesDirectory, so the latest call
 * decides which folder is current, while earlier ones stay on disk until the process exits.
 */
#include "support/device_fixture.h"

#include <cstdlib>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/cmdline.h"
#include "core/hardware.h"
#include "core/parameters.h"

std::string use_private_conf_folder(const std::string &name) {
    const std::string dir = testing::TempDir() + "velkor_conf_" + std::to_string(getpid()) + "_" + name;
    const std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot make " << dir;
    // Removed when the test program ends.
    static std::vector<std::string> made;
    // Registered once, and after made is constructed, so the handler runs before the vector is
    // destroyed.
    if (made.empty())
        atexit([] {
            for (const std::string &d : made)
                if (std::system(("rm -rf '" + d + "'").c_str()) != 0) {
                }
        });
    made.push_back(dir);
    safe_strncpy(gVelkorFilesDirectory, dir.c_str(), sizeof(gVelkorFilesDirectory));
    return dir;
}

void hide_host_serial_port() {
    if (unshare(CLONE_NEWNS) != 0) return;
    // Without private propagation, the bind below could spread to the host's own mounts where / is
    // shared.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    mount("/dev/null", "/dev/ttyS0", nullptr, MS_BIND, nullptr);
}

std::vector<NonImage> non_image_paths(const std::string &dir) {
    const std::string fifo = dir + "/fifo", folder = dir + "/folder";
    if (mkfifo(fifo.c_str(), 0644) != 0 || mkdir(folder.c_str(), 0755) != 0)
        ADD_FAILURE() << "cannot make the FIFO and the folder in " << dir;
    return {{fifo, "Is a FIFO"},
            {folder, "Is a directory"},
            {"/dev/null", "Is a character device"},
            {dir + "/missing.img", "No such file or directory"}};
}

void DeviceTest::SetUp() {
    CpuTest::SetUp();
    preset_cfg();
    bx_options.serial.serport[0] = '\0';
    const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
    // Replaces the per-process folder that CpuTest::SetUp may have set.
    conf = use_private_conf_folder(std::string(t->test_suite_name()) + "_" + t->name());
}

void DeviceTest::TearDown() {
    if (vlkhw[0] || vlkhw[1]) HWExit();
}
