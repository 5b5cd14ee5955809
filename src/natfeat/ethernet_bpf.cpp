/*
 * Bridges a guest Ethernet interface to a host interface over a packet-filter descriptor obtained
 * from a forked helper process. open checks the configured type, starts the helper, takes the
 * descriptor through receive_fd, binds it to the interface, makes the set-up requests and loads
 * the address filter unless the type turns it off. After that send writes frames straight to fd,
 * while recv waits, reads into bpfBuffer and lets deliver unpack one record. fd and bpfBuffer are
 * the state these calls share: open fills them and close drops them.
 */
#include "natfeat/ethernet_bpf.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/ndebug.h"
#include "core/parameters.h"
#include "core/shell.h"

namespace {

constexpr size_t MAX_BUNDLE_PATH = 2048;
// Bounds one poll in accept_from. receive_fd makes up to two attempts with a one-second pause
// after each, so a helper that stays alive and silent holds open up for about 12 seconds.
constexpr int CONNECTION_WAIT_MS = 5000;
constexpr int RECEIVE_WAIT_MS = 2000;

// Skips are relative: instruction i + 1 + jt or i + 1 + jf comes next.
constexpr std::array<bpf_insn, BPFEthernetHandler::IP_FILTER_LENGTH> ip_filter_template = {{
    {0x28, 0, 0, 12},         // EtherType
    {0x15, 0, 5, 0x0800},     // IPv4? else 7
    {0x20, 0, 0, 26},         // source address
    {0x15, 2, 0, 0},          // from the guest? 6
    {0x20, 0, 0, 30},         // destination address
    {0x15, 0, 1, 0},          // to the guest? 6, else 7
    {0x06, 0, 0, 0xFFFFFFFF}, // accept
    {0x28, 0, 0, 12},         // EtherType
    {0x15, 0, 1, 0x0806},     // ARP?
    {0x06, 0, 0, 0xFFFFFFFF}, // accept
    {0x06, 0, 0, 0},          // drop
}};

// A connection from `helper` within the bounded wait, or -1 with errno set (ETIMEDOUT when the wait
// expired, ESRCH when the helper ended first, EPERM for a connection from another process).
int accept_from(int sock, int pidfd, pid_t helper) {
    pollfd fds[2] = {{sock, POLLIN, 0}, {pidfd, POLLIN, 0}};
    const int ready = poll(fds, pidfd >= 0 ? 2 : 1, CONNECTION_WAIT_MS);
    if (ready < 0) return -1;
    // The socket is tested first: a helper that connected and has already exited makes both
    // descriptors ready, and its waiting connection must still be taken.
    if (!(fds[0].revents & POLLIN)) {
        errno = ready == 0 ? ETIMEDOUT : ESRCH;
        return -1;
    }
    const int conn = accept4(sock, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) return -1;
    // The kernel recorded the peer's process at connect time, which tells the helper from other
    // processes that can reach the socket file. If getsockopt fails, the zeroed pid does not match
    // the helper either.
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.pid == helper) return conn;
    fprintf(stderr, "receiver: refused a connection from process %d, which is not bpf_helper\n",
            (int)peer.pid);
    ::close(conn);
    // Set after fprintf and close, which may change errno; receive_fd prints it.
    errno = EPERM;
    return -1;
}

// Closes the descriptors that a refused message brought in: the kernel installs every one that fits in
// the control buffer (two of them in a message with a wrong length, for one).
void close_passed(msghdr *msg) {
    for (cmsghdr *c = CMSG_FIRSTHDR(msg); c; c = CMSG_NXTHDR(msg, c)) {
        // A cmsg_len below the header size would make the unsigned subtraction below wrap to a
        // huge count.
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len < CMSG_LEN(0)) continue;
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; i++) {
            int passed;
            std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
            ::close(passed);
        }
    }
}

// Waits for the helper to end, ending it first when it still runs.
void reap(pid_t pid) {
    if (waitpid(pid, nullptr, WNOHANG) != 0) return;
    if (kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
}

} // namespace

// ---- Descriptor passing ----

int setup_server(const char *path) {
    const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        perror("socket");
        return sock;
    }
    // bind fails on a path that exists, and closing the socket later leaves its file behind for
    // the next call.
    unlink(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    safe_strncpy(addr.sun_path, path, sizeof addr.sun_path);
    if (bind(sock, (const sockaddr *)&addr, sizeof addr) < 0) {
        ::close(sock);
        return -1;
    }
    return sock;
}

ssize_t receive_fd_using_sockfd(int *fd, int sock) {
    char data;
    iovec iov{&data, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    *fd = -1;
    // The flag sets close-on-exec as the descriptor arrives, so a program started by another
    // thread in between cannot inherit it.
    const ssize_t r = recvmsg(sock, &msg, MSG_CMSG_CLOEXEC);
    if (r <= 0) {
        perror("recvmsg");
        return r;
    }
    if (msg.msg_controllen >= sizeof(cmsghdr)) {
        const cmsghdr *c = CMSG_FIRSTHDR(&msg);
        // Counts the mismatches, 0 to 3. The length must be that of exactly one descriptor: on a
        // 64-bit host two give 24 where 20 is expected.
        const int errors = (c->cmsg_len != CMSG_LEN(sizeof(int))) + (c->cmsg_level != SOL_SOCKET) +
                           (c->cmsg_type != SCM_RIGHTS);
        if (errors == 0) {
            std::memcpy(fd, CMSG_DATA(c), sizeof(int));
            return r;
        }
        fprintf(stderr, "receiver: %d errors in received message\n", errors);
    }
    // r is positive here although *fd stays -1, which is why receive_fd tests both.
    close_passed(&msg);
    return r;
}

int receive_fd(pid_t helper) {
    const int sock = setup_server(FD_TRANS_SOCKET);
    if (sock < 0) {
        fputs("receiver: failed to create socket.\n", stderr);
        return -1;
    }
    listen(sock, 0);
    const int pidfd = (int)syscall(SYS_pidfd_open, helper, 0); // readable once the helper has ended
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; attempt++) {
        const int conn = accept_from(sock, pidfd, helper);
        if (conn < 0) {
            perror("accept");
        } else {
            const ssize_t r = receive_fd_using_sockfd(&fd, conn);
            if (r < 0 || fd < 0) fputs("receiver: failed to receive file descriptor\n", stderr);
            ::close(conn);
        }
        // The pause follows a success as well, which leaves the helper a second to exit before
        // open's reap kills it.
        sleep(1);
    }
    if (pidfd >= 0) ::close(pidfd);
    ::close(sock);
    return fd;
}

// ---- Frame dumps ----

void dump_frame(const char *label, const uint8_t *f, size_t length) {
    if (length < 14) return;
    const unsigned type = (unsigned)f[12] << 8 | f[13];
    ndebug::dbprintf("  %s: %02x:%02x:%02x:%02x:%02x:%02x > %02x:%02x:%02x:%02x:%02x:%02x  (Type %04x)",
                     label, f[6], f[7], f[8], f[9], f[10], f[11], f[0], f[1], f[2], f[3], f[4], f[5], type);
    // 34 = 14 + 20, the Ethernet header and an IPv4 header without options. The payload is
    // reckoned with those 20 bytes, so total length bytes 00 54 show as 84 with payload 64.
    if (type == 0x0800 && length >= 34) {
        const int total = f[16] << 8 | f[17];
        ndebug::dbprintf(
            "  %s: IP packet %d.%d.%d.%d > %d.%d.%d.%d  (Type %04x Total %02x%02x = %d, Payload=%d)", label,
            f[26], f[27], f[28], f[29], f[30], f[31], f[32], f[33], f[23], f[16], f[17], total, total - 20);
    } else if (type == 0x0806 && length >= 42) {
        ndebug::dbprintf("  %s: ARP packet %d.%d.%d.%d > %d.%d.%d.%d  (Type %04x)", label, f[28], f[29],
                         f[30], f[31], f[38], f[39], f[40], f[41], f[16] << 8 | f[17]);
    }
}

// ---- The handler ----

std::array<bpf_insn, BPFEthernetHandler::IP_FILTER_LENGTH> BPFEthernetHandler::ip_filter(uint32_t guest) {
    std::array<bpf_insn, IP_FILTER_LENGTH> prog = ip_filter_template;
    prog[3].k = guest;
    prog[5].k = guest;
    return prog;
}

bool BPFEthernetHandler::fail() {
    close();
    return false;
}

bool BPFEthernetHandler::open() {
    const int n = ethX;
    const bx_ethernet_options_t &o = bx_options.ethernet[n];
    // An empty type or "none" switches the interface off without a log line. The other words are
    // searched as substrings, so one type can combine bridge, debug and nofilter.
    if (!o.type[0] || strcmp(o.type, "none") == 0) return false;
    if (!strstr(o.type, "bridge")) {
        ndebug::pdbprintf("BPF(%d): unsupported type '%s", n, o.type);
        return false;
    }
    debug = strstr(o.type, "debug") != nullptr;

    const std::string bundle = main_bundle_path();
    if (bundle.size() > MAX_BUNDLE_PATH) {
        ndebug::pdbprintf("BPF(%d): the bundle's path is longer than %d bytes: %s", n, (int)MAX_BUNDLE_PATH,
                          bundle.c_str());
        return false;
    }
    // The child runs only calls that are safe after a fork of a threaded process; it inherits no
    // descriptor past standard error, and it leaves without the parent's exit handlers and buffers.
    std::string helper = bundle + "/Contents/MacOS/bpf_helper";
    // Built before fork, since allocating in the child could hang on a lock that another thread
    // held.
    char *const argv[] = {helper.data(), nullptr};
    const pid_t pid = fork();
    if (pid < 0) {
        ndebug::pdbprintf("BPF(%d): ERROR: fork() failed. Ethernet disabled!", n);
        return false;
    }
    if (pid == 0) {
        // Gives the parent time to reach listen in receive_fd before the helper tries to connect.
        sleep(2);
        close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
        // execv returns only on failure; the exit then makes the pidfd readable and ends the
        // parent's wait early.
        _exit(execv(argv[0], argv));
    }
    fd = receive_fd(pid);
    reap(pid);
    if (fd < 0) {
        ndebug::pdbprintf("BPF(%d): failed receiving file descriptor from bpf_helper.", n);
        return false;
    }

    ifreq ifr{};
    std::memcpy(ifr.ifr_name, o.tunnel, std::min(sizeof ifr.ifr_name, sizeof o.tunnel));
    ifr.ifr_name[sizeof ifr.ifr_name - 1] = 0;
    if (bpf_ioctl(fd, BIOCSETIF, &ifr) < 0) {
        ndebug::pdbprintf("BPF(%d): Failed associating to %s: %s", n, ifr.ifr_name, strerror(errno));
        return fail();
    }
    // The set-up requests in order, each with the line its failure logs.
    unsigned one = 1, zero = 0;
    // Immediate mode lets a read return as soon as a frame is in, header complete mode keeps the
    // guest's source address in sent frames, and see sent 0 keeps those frames from coming back.
    // Each text is a format that takes the interface number, then the error string.
    const struct {
        BpfRequest request;
        void *arg;
        const char *failure;
    } steps[] = {
        {BIOCIMMEDIATE, &one, "BPF(%d): Unable to set immediate mode: %s"},
        {BIOCGBLEN, &bpfBufferSize, "BPF(%d): Unable to get buffer length: %s"},
        {BIOCPROMISC, nullptr, "BPF(%d): Unable to set promiscious mode: %s"},
        {BIOCSHDRCMPLT, &one, "BPF(%d): Unable to set header complete mode: %s"},
        {BIOCSSEESENT, &zero, "BPF(%d): Unable to disable see sent mode: %s"},
    };
    for (const auto &step : steps) {
        if (bpf_ioctl(fd, step.request, step.arg) < 0) {
            ndebug::pdbprintf(step.failure, n, strerror(errno));
            return fail();
        }
        // Allocated as soon as the length is known: a packet-filter read has to ask for the
        // device's own buffer size, as recv does with bpfBufferSize.
        if (step.request == BIOCGBLEN) bpfBuffer.reset(new uint8_t[bpfBufferSize]);
    }
    if (strstr(o.type, "nofilter")) {
        ndebug::dbprintf("BPF(%d): IP filter program skipped", n);
        return true;
    }
    const in_addr_t guest = inet_addr(o.atari_ip);
    if (guest == INADDR_NONE) {
        ndebug::pdbprintf("BPF(%d): Invalid IP address specified: %s", n, o.atari_ip);
        return fail();
    }
    std::array<bpf_insn, IP_FILTER_LENGTH> prog = ip_filter(ntohl(guest));
    bpf_program program{IP_FILTER_LENGTH, prog.data()};
    if (bpf_ioctl(fd, BIOCSETF, &program) < 0) {
        ndebug::pdbprintf("BPF(%d): Unable to load filter program: %s", n, strerror(errno));
        return fail();
    }
    ndebug::dbprintf("BPF(%d): IP filter program loaded", n);
    return true;
}

bool BPFEthernetHandler::close() {
    if (fd >= 0) ::close(fd);
    // Lets close run twice without closing a number that has since been given to another file.
    fd = -1;
    bpfBuffer.reset();
    return true;
}

// Waits for a frame, or for the wake-up descriptor that stop fires.
int BPFEthernetHandler::recv(uint8_t *buf, int size) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeupFd(), POLLIN, 0}};
    // A wake-up wins over a waiting frame. Timeout, poll error and wake-up give 0, so the caller
    // sees no frame, while a failed read gives a negative result.
    if (poll(fds, 2, RECEIVE_WAIT_MS) <= 0 || fds[1].revents || !fds[0].revents) return 0;
    const ssize_t n = bpf_read(fd, bpfBuffer.get(), bpfBufferSize);
    if (n <= 0) return (int)n;
    return deliver(bpfBuffer.get(), (size_t)n, buf, size);
}

// Only the first record of a read counts; one that reaches past what was read delivers nothing.
int BPFEthernetHandler::deliver(const uint8_t *records, size_t length, uint8_t *buf, int size) {
    bpf_hdr h;
    if (length < sizeof h) return 0;
    std::memcpy(&h, records, sizeof h);
    // Added in 64 bits: in 32 a caplen near 4 GB could wrap to a small sum and pass.
    if ((uint64_t)h.bh_hdrlen + h.bh_caplen > length) return 0;
    const uint8_t *frame = records + h.bh_hdrlen;
    if (debug) {
        ndebug::dbprintf("BPF(%d): recv %d bytes => %d data bytes", ethX, (int)length, (int)h.bh_datalen);
        if (h.bh_datalen != 0) {
            ndebug::dbprintf("  %s: %d bytes in buf:", "recv", (int)h.bh_datalen);
            dump_frame("recv", frame, h.bh_caplen);
        }
    }
    // The smallest of what the buffer holds, the frame had and the capture kept; a negative size
    // counts as 0. With size 1500 and a 1514-byte frame, 1500 bytes are copied and the cut is
    // logged.
    const uint32_t count = std::min({(uint32_t)std::max(size, 0), h.bh_datalen, h.bh_caplen});
    std::memcpy(buf, frame, count);
    if (count != h.bh_datalen)
        ndebug::dbprintf(
            "BPF(%d): received %d bytes on Host but %d bytes expected by Atari. Packet truncated to %d!",
            ethX, (int)h.bh_datalen, size, (int)count);
    return (int)count;
}

int BPFEthernetHandler::send(const uint8_t *buf, int len) {
    if (len <= 0) return -1;
    if (debug) {
        ndebug::dbprintf("BPF(%d): send(len=%d)", ethX, len);
        dump_frame("send", buf, (size_t)len);
    }
    return (int)write(fd, buf, (size_t)len);
}
