// The packet-filter handler's start-up in the program, run from a copy of the bundle whose bpf_helper is
// a stand-in (tests/tools/bpf_helper_standin.cpp), unprivileged: the Type words, and a helper that ends
// at once, never connects, passes a pipe, cannot be run, or lists the descriptors it inherited.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include "ethernet_runs.h"

namespace {

const char FAILED_RECEIVE[] = "BPF(0): failed receiving file descriptor from bpf_helper.\n";

struct Case {
    const char *name;
    std::string type;
    std::string standin; // VELKOR_STANDIN; empty: the helper is never started
    bool executable;
    std::string line; // the BPF line the run logs; empty: none
    double min_seconds, max_seconds;
    bool deep = false; // the bundle lies deeper than 2,048 bytes of path
    friend void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }
};

class HelperStandIn : public testing::TestWithParam<Case> {};

TEST_P(HelperStandIn, StartUp) {
    const Case &c = GetParam();
    const std::string dir = fresh_dir(std::string("eth_bundle_") + c.name);
    std::string bundle = dir;
    while (c.deep && bundle.size() <= 2048)
        bundle += "/" + std::string(200, 'd');
    bundle += "/Velkor.app";
    ASSERT_EQ(std::system(("mkdir -p '" + bundle + "' && cp -R '" VELKOR_BUNDLE_DIR "/.' '" + bundle +
                           "' && cp '" VELKOR_HELPER_STANDIN "' '" + bundle + "/Contents/MacOS/bpf_helper'")
                              .c_str()),
              0);
    if (!c.executable) {
        ASSERT_EQ(chmod((bundle + "/Contents/MacOS/bpf_helper").c_str(), 0644), 0);
    }
    // A floppy image, open in the program when the helper starts.
    write_file(dir + "/floppy.img", std::string(737280, '\0'));
    const std::string config = ethernet_config(
        dir, "machine_shutdown", "Type = " + c.type + "\nTunnel = lo\n", "Floppy = " + dir + "/floppy.img\n");
    const std::string out = dir + "/standin.txt";

    const auto t0 = std::chrono::steady_clock::now();
    const ProgramRun r =
        run_program({"-c", config, "-e"}, dir,
                    {{"HOME", dir}, {"VELKOR_STANDIN", c.standin}, {"VELKOR_STANDIN_OUT", out}},
                    bundle + "/Contents/MacOS/velkor");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("shutting down\n") != std::string::npos, true) << r.out;
    if (c.line.empty()) {
        EXPECT_EQ(r.err.find("BPF("), std::string::npos) << r.err;
    } else {
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    }
    EXPECT_GE(seconds, c.min_seconds);
    EXPECT_LE(seconds, c.max_seconds);

    if (c.standin == "never") {
        const pid_t helper = (pid_t)std::atoi(read_file(out).c_str());
        ASSERT_GT(helper, 0);
        EXPECT_EQ(kill(helper, 0), -1) << "the helper outlived the program";
    }
    if (c.standin == "fds") {
        EXPECT_EQ(read_file(out), "0 1 2");
    }
    // What the program printed before the fork is printed once.
    std::map<std::string, int> seen;
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("-->", 0) == 0) seen[l]++;
    EXPECT_FALSE(seen.empty()) << r.out;
    for (const auto &[l, count] : seen)
        EXPECT_EQ(count, 1) << l;
}

// The helper starts 2 seconds after the fork; each of the two waits for it lasts up to 5 seconds and is
// followed by 1 second.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelperStandIn,
    testing::Values(Case{"ptp", "ptp", "", true, "BPF(0): unsupported type 'ptp\n", 0, 60},
                    Case{"none", "none", "", true, "", 0, 60}, Case{"empty", "", "", true, "", 0, 60},
                    Case{"exits", "bridge", "exit", true, FAILED_RECEIVE, 2, 6},
                    Case{"never_connects", "bridge", "never", true, FAILED_RECEIVE, 12, 60},
                    Case{"passes_a_pipe", "bridge", "pipe", true,
                         "BPF(0): Failed associating to lo: Socket operation on non-socket\n", 2, 60},
                    Case{"not_executable", "bridge", "exit", false, FAILED_RECEIVE, 2, 6},
                    Case{"lists_descriptors", "bridge", "fds", true, FAILED_RECEIVE, 2, 60},
                    Case{"deep_bundle", "bridge", "exit", true,
                         "BPF(0): the bundle's path is longer than 2048 bytes: ", 0, 2, true}),
    [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace
