// Chips on the real bus for unit tests: default settings without a serial line, and a configuration
// folder of the test's own, so no test reads or writes the user's files.
#pragma once

#include <string>
#include <vector>

#include "support/cpu_fixture.h"

// A fresh, empty folder under the test temporary directory, made the configuration folder; removed when
// the test program ends.
std::string use_private_conf_folder(const std::string &name);

// For a child process about to run the program: in a mount namespace of its own, /dev/ttyS0 becomes
// /dev/null, so that no configuration, not even the default one, reaches the host's serial port. Does
// nothing where namespaces are not allowed.
void hide_host_serial_port();

// Paths that are no image files, with the reason an open of each is refused: a FIFO and a folder (made
// here, in `dir`), /dev/null and a missing file.
struct NonImage {
    std::string path;
    std::string reason;
};
std::vector<NonImage> non_image_paths(const std::string &dir);

class DeviceTest : public CpuTest {
  protected:
    // Default settings with an empty [SERIAL] Serport, the configuration folder `conf`; no device built.
    void SetUp() override;
    // Deletes the devices if the test built them.
    void TearDown() override;

    std::string conf;
};
