// The interrupt-driven echo program on a pseudo-terminal: what the test writes into the master side comes
// back uppercased, through the SCC's level-5 interrupts, until the marker byte ends the run.
#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <unistd.h>

#include "support/guest_image.h"
#include "support/program_runner.h"

namespace {

// Reads from fd until `want` bytes arrived or nothing came for two seconds.
std::string read_for(int fd, size_t want) {
    std::string got;
    while (got.size() < want) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 2000) != 1) break;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, (size_t)n);
    }
    return got;
}

bool wait_for_text(const std::string &path, const std::string &text) {
    for (int i = 0; i < 1000; i++) {
        if (read_file(path).find(text) != std::string::npos) return true;
        usleep(10000);
    }
    return false;
}

TEST(SerialRun, InterruptDrivenEchoOnAPty) {
    const std::string dir = fresh_dir("serial_echo");
    int master, slave;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string config = dir + "/config";
    write_file(config,
               "[GLOBAL]\nEmuTOS = " + guest_path("scc_echo.bin") +
                   "\nFastRAM = 0\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n[SERIAL]\nSerport = " + name +
                   "\n");
    const pid_t pid = start_program({"-c", config, "-e"}, dir);
    ASSERT_TRUE(wait_for_text(dir + "/stdout.txt", "ready\n")) << read_file(dir + "/stderr.txt");

    const std::string text = "Hello, serial line! 0123 abc xyz\n\r\x11\x13 end";
    ASSERT_EQ(write(master, text.data(), text.size()), (ssize_t)text.size());
    EXPECT_EQ(read_for(master, text.size()), "HELLO, SERIAL LINE! 0123 ABC XYZ\n\r\x11\x13 END");
    ASSERT_EQ(write(master, "~", 1), 1);
    const ProgramRun r = finish_program(pid, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ready\nbye\n");
    close(master);
    close(slave);
}

} // namespace
