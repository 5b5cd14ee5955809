// What the Ethernet program runs share: a configuration for a guest ROM with its own [ETH0] section.
#pragma once

#include <string>

#include "support/guest_image.h"
#include "support/program_runner.h"

// Set in a test's run of itself inside a network namespace.
constexpr const char *NETNS_INSIDE = "VELKOR_NETNS";

// Writes dir/config: the guest ROM `rom` (a name in the guest folder), no FastRAM, no kernel, no serial
// line, `extra` sections, and [ETH0] with the key lines `eth0` ("Type = bridge\n..."); returns its path.
inline std::string ethernet_config(const std::string &dir, const std::string &rom, const std::string &eth0,
                                   const std::string &extra = "") {
    const std::string path = dir + "/config";
    write_file(path, "[GLOBAL]\nEmuTOS = " + guest_path(rom + ".bin") + "\nFastRAM = 0\n" + extra +
                         "[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n[SERIAL]\nSerport =\n[ETH0]\n" + eth0);
    return path;
}
