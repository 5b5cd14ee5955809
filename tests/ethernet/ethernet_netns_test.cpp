// The program bridged onto one end of a veth pair in a network namespace of the test's own, with the real
// bpf_helper and the guest ROM tests/guest/ethernet_responder.rom.S, which answers ARP and ICMP echo for
// its address and lists the other frames it received. Every test runs itself again inside the
// namespace (as root `unshare --net`, else `unshare --user --map-root-user --net`); the veth pair and
// everything else go with the namespace's processes.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ethernet_runs.h"
#include "natfeat/ethernet_bpf.h"

namespace {

using Frame = std::vector<uint8_t>;
using namespace std::chrono_literals;

const char PROGRAM[] = VELKOR_BUNDLE_DIR "/Contents/MacOS/velkor";
const char HELPER[] = VELKOR_BUNDLE_DIR "/Contents/MacOS/bpf_helper";

std::vector<std::string> unshare_command() {
    if (geteuid() == 0) return {"/usr/bin/unshare", "--net"};
    return {"/usr/bin/unshare", "--user", "--map-root-user", "--net"};
}

std::string joined(const std::vector<std::string> &words) {
    std::string s;
    for (const std::string &w : words)
        s += (s.empty() ? "" : " ") + w;
    return s;
}

// Outside the namespace: runs the current test again inside one; a namespace or veth pair that the
// system refuses skips the test.
void run_inside_namespace() {
    const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = fresh_dir(std::string("eth_netns_") + t->name());
    std::vector<std::string> probe = unshare_command();
    for (const char *w : {"/usr/sbin/ip", "link", "add", "vprobe", "type", "veth", "peer", "name", "vprobe1"})
        probe.push_back(w);
    const ProgramRun p =
        run_program(std::vector<std::string>(probe.begin() + 1, probe.end()), dir, {}, probe[0]);
    if (p.status != 0) {
        if (p.err.find("Operation not permitted") != std::string::npos)
            GTEST_SKIP() << joined(probe) << ": " << p.err;
        FAIL() << joined(probe) << ": " << p.err;
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::vector<std::string> args = unshare_command();
    args.push_back(self);
    args.push_back(std::string("--gtest_filter=") + t->test_suite_name() + "." + t->name());
    const std::string program = args[0];
    args.erase(args.begin());
    const ProgramRun r = run_program(args, dir, {{NETNS_INSIDE, "1"}}, program);
    EXPECT_EQ(r.status, 0) << "inside the namespace:\n" << r.out << r.err;
}

#define IN_A_NETWORK_NAMESPACE()                                                                             \
    if (!getenv(NETNS_INSIDE)) {                                                                                   \
        run_inside_namespace();                                                                              \
        return;                                                                                              \
    }

bool sh(const std::string &command) {
    return std::system(command.c_str()) == 0;
}

// Inside: the program's end vtun without an address, the test's end vpeer with 192.0.2.1/24, both
// with MTU 9500, IPv6 off so that the kernel sends nothing of its own.
class Netns : public testing::Test {
  protected:
    static constexpr const char *GUEST_IP = "192.0.2.2";

    void SetUp() override {
        if (!getenv(NETNS_INSIDE)) return;
        dir = fresh_dir(std::string("eth_inside_") +
                        testing::UnitTest::GetInstance()->current_test_info()->name());
        sh("echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6; echo 1 > "
           "/proc/sys/net/ipv6/conf/default/disable_ipv6");
        ASSERT_TRUE(sh("ip link set lo up && ip link add vtun mtu 9500 type veth peer name vpeer mtu 9500 && "
                       "ip addr add 192.0.2.1/24 dev vpeer && ip link set vtun up && ip link set vpeer up"));
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            finish_program(pid, dir);
        }
    }

    // Starts the program with [ETH0] of `type` on vtun; waits until the guest has said "ready" or "no
    // interface".
    void start(const std::string &type, const std::string &atari_ip = GUEST_IP) {
        const std::string config = ethernet_config(
            dir, "ethernet_responder", "Type = " + type + "\nTunnel = vtun\nAtariIP = " + atari_ip + "\n");
        unlink((dir + "/stdout.txt").c_str()); // the last run's "ready" is not this one's
        pid = start_program({"-c", config, "-e"}, dir, {{"HOME", dir}}, PROGRAM);
        ASSERT_TRUE(wait_for("ready\n") || wait_for("no interface\n")) << read_file(dir + "/stderr.txt");
    }
    bool wait_for(const std::string &text) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (read_file(dir + "/stdout.txt").find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until) return false;
            siginfo_t info{};
            if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                return read_file(dir + "/stdout.txt").find(text) != std::string::npos;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    // Sends the frame into vpeer, so that it arrives at vtun.
    void send_frame(const Frame &f) {
        const int s = socket(AF_PACKET, SOCK_RAW, 0);
        ASSERT_GE(s, 0) << strerror(errno);
        sockaddr_ll addr{};
        addr.sll_family = AF_PACKET;
        addr.sll_ifindex = (int)if_nametoindex("vpeer");
        addr.sll_halen = 6;
        ASSERT_EQ(sendto(s, f.data(), f.size(), 0, (const sockaddr *)&addr, sizeof addr), (ssize_t)f.size())
            << strerror(errno);
        close(s);
    }
    bool ping() {
        return sh("ping -c 3 -i 0.2 -W 2 " + std::string(GUEST_IP) + " > " + dir + "/ping.txt 2>&1");
    }
    // Sends the closing frame and waits for the program to end.
    ProgramRun close_run() {
        send_frame(ipv4(0xA0, "192.0.2.1", GUEST_IP, 253, 60));
        const ProgramRun r = finish_program(pid, dir);
        pid = -1;
        return r;
    }

    // An IPv4 frame of `size` bytes from 02:00:00:00:00:<mac> with protocol `proto`.
    static Frame ipv4(uint8_t mac, const char *from, const char *to, uint8_t proto, size_t size) {
        Frame f = ethernet(mac, 0x0800, size);
        f[14] = 0x45;
        f[16] = (uint8_t)((size - 14) >> 8), f[17] = (uint8_t)(size - 14);
        f[22] = 64, f[23] = proto;
        const in_addr_t s = inet_addr(from), d = inet_addr(to);
        std::memcpy(&f[26], &s, 4);
        std::memcpy(&f[30], &d, 4);
        return f;
    }
    static Frame ethernet(uint8_t mac, uint16_t type, size_t size) {
        Frame f(size);
        for (int i = 0; i < 6; i++)
            f[i] = 0xFF;
        f[6] = 0x02, f[11] = mac;
        f[12] = (uint8_t)(type >> 8), f[13] = (uint8_t)type;
        return f;
    }
    // The guest's line for a counted frame.
    static std::string other(uint16_t type, uint8_t mac, uint32_t length) {
        char b[64];
        snprintf(b, sizeof b, "other %04x00%02x %08x\n", type, mac, length);
        return b;
    }

    std::string dir;
    pid_t pid = -1;
};

TEST_F(Netns, PingAndTheFilter) {
    IN_A_NETWORK_NAMESPACE();
    for (const char *type : {"bridge", "bridge nofilter"}) {
        SCOPED_TRACE(type);
        start(type);
        EXPECT_TRUE(ping()) << read_file(dir + "/ping.txt") << read_file(dir + "/stderr.txt");
        send_frame(ipv4(0xA1, "192.0.2.7", "192.0.2.8", 17, 60));
        send_frame(ethernet(0xA2, 0x86DD, 70));
        const ProgramRun r = close_run();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("done\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("arp "), std::string::npos);
        const bool filtered = std::string(type) == "bridge";
        EXPECT_EQ(r.out.find(other(0x0800, 0xA1, 60)) == std::string::npos, filtered) << r.out;
        EXPECT_EQ(r.out.find(other(0x86DD, 0xA2, 70)) == std::string::npos, filtered) << r.out;
        EXPECT_NE(r.err.find(filtered ? "BPF(0): IP filter program loaded\n"
                                      : "BPF(0): IP filter program skipped\n"),
                  std::string::npos)
            << r.err;
    }
}

TEST_F(Netns, DebugDumpsBothDirections) {
    IN_A_NETWORK_NAMESPACE();
    start("bridge debug");
    EXPECT_TRUE(ping()) << read_file(dir + "/ping.txt");
    const ProgramRun r = close_run();
    for (const char *line :
         {"BPF(0): send(len=42)\n", "  send: 00:41:45:54:48:30 > ",
          "  send: ARP packet 192.0.2.2 > 192.0.2.1", "  recv: ARP packet 192.0.2.1 > 192.0.2.2",
          "  recv: IP packet 192.0.2.1 > 192.0.2.2  (Type 0001",
          "  send: IP packet 192.0.2.2 > 192.0.2.1  (Type 0001", " data bytes\n", " bytes in buf:\n"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
}

TEST_F(Netns, InvalidGuestAddress) {
    IN_A_NETWORK_NAMESPACE();
    start("bridge", "192.0.2.300");
    const ProgramRun r = finish_program(pid, dir);
    pid = -1;
    EXPECT_NE(r.err.find("BPF(0): Invalid IP address specified: 192.0.2.300\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("no interface\n"), std::string::npos) << r.out;
}

TEST_F(Netns, LongFrameIsTruncated) {
    IN_A_NETWORK_NAMESPACE();
    start("bridge");
    send_frame(ipv4(0xA3, "192.0.2.1", GUEST_IP, 17, 9500));
    const ProgramRun r = close_run();
    EXPECT_NE(r.out.find(other(0x0800, 0xA3, 9000)), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("BPF(0): received 9500 bytes on Host but 9000 bytes expected by Atari. Packet "
                         "truncated to 9000!\n"),
              std::string::npos)
        << r.err;
}

// A local process that connects to the rendezvous first, before bpf_helper, is refused unread.
TEST_F(Netns, AnotherConnectionIsRefused) {
    IN_A_NETWORK_NAMESPACE();
    const pid_t intruder = fork();
    if (intruder == 0) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < until) {
            const int s = connect_fd_trans_socket();
            if (s >= 0) {
                // Refused unread: closed before the message went out, or with it unread, which resets the
                // connection (a read of the message and a close would give end of file).
                int p[2];
                if (pipe(p) != 0) _exit(3);
                if (!send_fd(s, p[0])) _exit(errno == EPIPE || errno == ECONNRESET ? 0 : 4);
                char data;
                const ssize_t n = read(s, &data, 1);
                _exit(n < 0 && errno == ECONNRESET ? 0 : 5);
            }
            usleep(1000);
        }
        _exit(2);
    }
    start("bridge");
    int status = -1;
    ASSERT_EQ(waitpid(intruder, &status, 0), intruder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(ping()) << read_file(dir + "/ping.txt");
    const ProgramRun r = close_run();
    EXPECT_NE(r.err.find("receiver: refused a connection from process " + std::to_string(intruder)),
              std::string::npos)
        << r.err;
}

// bpf_helper hands its socket only to the process that started it.
TEST_F(Netns, HelperSendsOnlyToItsParent) {
    IN_A_NETWORK_NAMESPACE();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t listener = fork();
    if (listener == 0) {
        const int s = setup_server(FD_TRANS_SOCKET);
        if (s < 0 || listen(s, 1) != 0 || write(ready[1], "x", 1) != 1) _exit(2);
        const int conn = accept(s, nullptr, nullptr);
        char byte;
        _exit(conn >= 0 && read(conn, &byte, 1) == 0 ? 0 : 1);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    const pid_t helper = fork();
    if (helper == 0) {
        execl(HELPER, HELPER, (char *)nullptr);
        _exit(127);
    }
    int status = -1;
    ASSERT_EQ(waitpid(helper, &status, 0), helper);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    ASSERT_EQ(waitpid(listener, &status, 0), listener);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the listener read more than end of file";

    // Started by this process, it sends this process a packet socket.
    const pid_t child = fork();
    if (child == 0) {
        sleep(1);
        execl(HELPER, HELPER, (char *)nullptr);
        _exit(127);
    }
    const int fd = receive_fd(child);
    ASSERT_GE(fd, 0);
    int domain = 0;
    socklen_t len = sizeof domain;
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len), 0);
    EXPECT_EQ(domain, AF_PACKET);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(fd);
}

} // namespace
