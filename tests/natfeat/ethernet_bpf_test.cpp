// The packet-filter handler and its layer without bpf_helper or privilege: the first record of a read,
// the filter program run by the kernel on a datagram socket, records read from a socket, the wake-up of
// a waiting receive, send's refusal of an empty frame, and frame dumps of short frames.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "natfeat/ethernet_bpf.h"
#include "support/output_checks.h"

namespace {

using Frame = std::vector<uint8_t>;

// Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15 and so on. Different seeds differ at
// every position, which lets a comparison tell one frame from another and catch bytes that were
// shifted.
Frame pattern(size_t size, uint8_t seed) {
    Frame f(size);
    for (size_t i = 0; i < size; i++)
        f[i] = (uint8_t)(seed + i * 7);
    return f;
}

// Records as a read delivers them: each a header, the captured bytes, padding to the next long.
struct Record {
    // The frame's length on the wire. It is separate from captured.size() so that a record can
    // claim more than it holds, as a capture that was cut short does.
    uint32_t datalen;
    Frame captured;
};
Frame read_of(std::initializer_list<Record> records) {
    Frame out;
    for (const Record &r : records) {
        bpf_hdr h{};
        h.bh_caplen = (uint32_t)r.captured.size();
        h.bh_datalen = r.datalen;
        // The captured bytes start BPF_HDRLEN after the start of the record, whatever
        // sizeof(bpf_hdr) is. Only the struct itself is copied in, and bytes between the two would
        // stay zero from the resize.
        h.bh_hdrlen = BPF_HDRLEN;
        const size_t at = out.size();
        out.resize(at + BPF_HDRLEN + r.captured.size());
        std::memcpy(&out[at], &h, sizeof h);
        std::memcpy(&out[at + BPF_HDRLEN], r.captured.data(), r.captured.size());
        // Rounds up to a multiple of sizeof(long), which works as a mask because that size is a
        // power of two. With 8-byte longs, 61 becomes (61 + 7) & ~7 = 64, and 64 stays 64.
        out.resize((out.size() + sizeof(long) - 1) & ~(sizeof(long) - 1));
    }
    return out;
}

// A handler on one end of a datagram socket pair, with the record buffer open() would make.
struct Paired {
    BPFEthernetHandler h{0};
    int peer = -1;
    Paired() {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_DGRAM, 0, sv) != 0) ADD_FAILURE() << strerror(errno);
        h.fd = sv[0];
        peer = sv[1];
        h.bpfBufferSize = BPF_BUFFER_SIZE;
        h.bpfBuffer.reset(new uint8_t[BPF_BUFFER_SIZE]);
    }
    ~Paired() {
        h.close();
        ::close(peer);
    }
};

// A read may hold several records, but deliver hands over the first alone: of the 60- and 100-byte
// records only the 60 arrive. The log line compares the wire length with the 9000 asked for, so a
// record with 50 of 100 bytes captured is reported too, although 100 would have fitted.
TEST(BpfHandler, FirstRecordOfARead) {
    const Frame a = pattern(60, 1), b = pattern(100, 2), big = pattern(9500, 3), part = pattern(50, 4);
    const std::string truncated = "BPF(0): received 9500 bytes on Host but 9000 bytes expected by Atari. "
                                  "Packet truncated to 9000!\n";
    const Frame two = read_of({{60, a}, {100, b}});
    const Frame one_big = read_of({{9500, big}});
    const Frame cut_short = read_of({{100, part}});
    const struct {
        const char *name;
        Frame read;
        // Given apart from the buffer's size so that a case can claim a shorter read. BPF_HDRLEN +
        // 59 is one byte less than the first record needs, and the answer is 0 rather than a
        // partial frame.
        size_t length; // of the read
        int result;
        Frame delivered;
        std::string log;
    } cases[] = {
        {"two records", two, two.size(), 60, a, ""},
        {"a frame above the size", one_big, one_big.size(), 9000, Frame(big.begin(), big.begin() + 9000),
         truncated},
        {"captured less than the wire held", cut_short, cut_short.size(), 50, part,
         "BPF(0): received 100 bytes on Host but 9000 bytes expected by Atari. Packet truncated to 50!\n"},
        {"shorter than its header", two, sizeof(bpf_hdr) - 1, 0, {}, ""},
        {"shorter than its first record", two, BPF_HDRLEN + 59, 0, {}, ""},
    };
    BPFEthernetHandler h(0);
    for (const auto &c : cases) {
        std::vector<uint8_t> buf(9000, 0xEE);
        testing::internal::CaptureStderr();
        EXPECT_EQ(h.deliver(c.read.data(), c.length, buf.data(), 9000), c.result) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log) << c.name;
        EXPECT_EQ(Frame(buf.begin(), buf.begin() + c.result), c.delivered) << c.name;
        // The byte just after the delivered ones must still hold the 0xEE fill, which shows that
        // deliver wrote no further. A result of 9000 fills the buffer, so there is no such byte to
        // look at.
        if (c.result < 9000) {
            EXPECT_EQ(buf[(size_t)c.result], 0xEE) << c.name;
        }
    }
}

// The filter program run by the kernel: frames that it drops never reach the socket's other end.
TEST(BpfHandler, IpFilterPassesTheGuestsFramesAndArp) {
    // ip_filter takes the address in host order, because packet loads in a filter program convert
    // from network order before they compare.
    const uint32_t guest = ntohl(inet_addr("192.168.0.2"));
    std::array<bpf_insn, BPFEthernetHandler::IP_FILTER_LENGTH> prog = BPFEthernetHandler::ip_filter(guest);
    // Instructions 3 and 5 carry the guest's address. These indices depend on the program's
    // layout, so reordering its instructions means changing them here.
    EXPECT_EQ(prog[3].k, 0xC0A80002u);
    EXPECT_EQ(prog[5].k, 0xC0A80002u);

    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, sv), 0);
    // Waiting before the filter goes in: dropped with it.
    const Frame early = pattern(60, 9);
    // A socket filter judges datagrams as they arrive, so one already queued would stay. If it
    // did, the first recv below would return this frame and the "from the guest" case would fail.
    ASSERT_EQ(send(sv[1], early.data(), early.size(), 0), 60);
    bpf_program program{BPFEthernetHandler::IP_FILTER_LENGTH, prog.data()};
    ASSERT_EQ(bpf_ioctl(sv[0], BIOCSETF, &program), 0) << strerror(errno);

    // The Ethernet header takes 14 bytes with the type at 12, high byte first. The IPv4 source
    // lies at 14 + 12 = 26 and the destination at 14 + 16 = 30. inet_addr already answers in
    // network order, so the addresses are copied as they are. The ARP and IPv6 cases use the same
    // offsets: the first passes without the guest's address, the second is dropped despite having
    // it twice.
    auto frame = [](uint16_t type, const char *from, const char *to) {
        Frame f(60);
        f[12] = (uint8_t)(type >> 8), f[13] = (uint8_t)type;
        const in_addr_t s = inet_addr(from), d = inet_addr(to);
        std::memcpy(&f[26], &s, 4);
        std::memcpy(&f[30], &d, 4);
        return f;
    };
    const struct {
        const char *name;
        Frame f;
        bool passes;
    } cases[] = {
        {"from the guest", frame(0x0800, "192.168.0.2", "10.0.0.1"), true},
        {"to the guest", frame(0x0800, "10.0.0.1", "192.168.0.2"), true},
        {"between others", frame(0x0800, "10.0.0.1", "10.0.0.2"), false},
        {"ARP", frame(0x0806, "10.0.0.1", "10.0.0.2"), true},
        {"IPv6", frame(0x86DD, "192.168.0.2", "192.168.0.2"), false},
    };
    for (const auto &c : cases) {
        // The send reports all 60 bytes even for a frame that the filter drops, so only the
        // receiving end can tell the cases apart.
        ASSERT_EQ(send(sv[1], c.f.data(), c.f.size(), 0), 60);
        uint8_t got[64];
        const ssize_t n = recv(sv[0], got, sizeof got, MSG_DONTWAIT);
        // Two checks, so that an odd result fails either way: a short or altered frame is neither
        // a pass nor EAGAIN.
        EXPECT_EQ(n == 60 && Frame(got, got + 60) == c.f, c.passes) << c.name;
        EXPECT_EQ(n == -1 && errno == EAGAIN, !c.passes) << c.name;
    }
    close(sv[0]);
    close(sv[1]);
}

TEST(BpfHandler, ReceiveReadsOneRecordOrWakesUp) {
    Paired p;
    const Frame f = pattern(1514, 5);
    ASSERT_EQ(send(p.peer, f.data(), f.size(), 0), 1514);
    std::vector<uint8_t> buf(9000);
    // The peer sends the bare frame. The record header is added in the layer's read and taken off
    // again before the frame reaches buf.
    EXPECT_EQ(p.h.recv(buf.data(), 9000), 1514);
    EXPECT_EQ(Frame(buf.begin(), buf.begin() + 1514), f);
    // The record the layer made for it.
    bpf_hdr h;
    std::memcpy(&h, p.h.bpfBuffer.get(), sizeof h);
    EXPECT_EQ(h.bh_hdrlen, BPF_HDRLEN);
    EXPECT_EQ(h.bh_caplen, 1514u);
    EXPECT_EQ(h.bh_datalen, 1514u);
    // A record buffer shorter than the frame keeps its start and the frame's length on the wire.
    ASSERT_EQ(send(p.peer, f.data(), f.size(), 0), 1514);
    // Calls the layer directly to choose the buffer size: the header plus 100 bytes leaves room
    // for 100 of the 1514.
    EXPECT_EQ(bpf_read(p.h.fd, p.h.bpfBuffer.get(), BPF_HDRLEN + 100), BPF_HDRLEN + 100);
    std::memcpy(&h, p.h.bpfBuffer.get(), sizeof h);
    EXPECT_EQ(h.bh_caplen, 100u);
    EXPECT_EQ(h.bh_datalen, 1514u);

    // The stop's wake-up ends the wait at once.
    const uint64_t one = 1;
    // Written before recv is called, so the test needs no second thread: the wake-up is already
    // pending when the wait begins.
    ASSERT_EQ(write(p.h.wakeupFd(), &one, sizeof one), 8);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(p.h.recv(buf.data(), 9000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}

TEST(BpfHandler, SendOfNothingIsRefused) {
    Paired p;
    const Frame f = pattern(60, 6);
    EXPECT_EQ(p.h.send(f.data(), 0), -1);
    EXPECT_EQ(p.h.send(f.data(), -5), -1);
    uint8_t got[64];
    // An empty datagram is a valid message and would make recv return 0, so -1 shows that neither
    // call sent one.
    EXPECT_EQ(recv(p.peer, got, sizeof got, MSG_DONTWAIT), -1) << "nothing arrived";
    EXPECT_EQ(p.h.send(f.data(), 60), 60);
    EXPECT_EQ(recv(p.peer, got, sizeof got, MSG_DONTWAIT), 60);
    EXPECT_EQ(Frame(got, got + 60), f);
}

// Sends one byte with an SCM_RIGHTS message carrying `fds`, or with no control message for none.
void send_rights(int sock, std::initializer_list<int> fds) {
    // On a stream socket, descriptors must travel with at least one byte of ordinary data.
    char data = 0;
    iovec iov{&data, 1};
    // Aligned because the CMSG macros access it as a cmsghdr. It has room for four descriptors, so
    // callers must not pass more.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (fds.size()) {
        msg.msg_control = control;
        // The buffer length counts the padding after the data, while cmsg_len below leaves it out.
        // For three descriptors on 64-bit Linux that is 32 against 28.
        msg.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
        cmsghdr *c = CMSG_FIRSTHDR(&msg);
        c->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        std::memcpy(CMSG_DATA(c), fds.begin(), fds.size() * sizeof(int));
    }
    ASSERT_EQ(sendmsg(sock, &msg, 0), 1) << strerror(errno);
}

// One descriptor arrives close-on-exec; a message that is refused leaves none of its descriptors open.
TEST(BpfHandler, DescriptorMessages) {
    int sv[2], p[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ASSERT_EQ(pipe(p), 0);
    // Counted once the sockets and the pipe exist. Passing a descriptor makes a new one in the
    // receiver, so any that a case leaves open raises the count above this.
    const int before = open_descriptors();
    const struct {
        const char *name;
        std::initializer_list<int> fds;
        bool accepted;
        std::string log;
    } cases[] = {
        {"one", {p[0]}, true, ""},
        {"two", {p[0], p[1]}, false, "receiver: 1 errors in received message\n"},
        {"three, truncated", {p[0], p[1], p[0]}, false, "receiver: 1 errors in received message\n"},
        {"none", {}, false, ""},
    };
    for (const auto &c : cases) {
        send_rights(sv[1], c.fds);
        // Neither a valid descriptor nor -1, so the check for -1 proves that the call stored it.
        // The call answers 1 for refused messages too, which leaves fd as the sign of refusal.
        int fd = -7;
        testing::internal::CaptureStderr();
        EXPECT_EQ(receive_fd_using_sockfd(&fd, sv[0]), 1) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log) << c.name;
        if (c.accepted) {
            struct stat st;
            ASSERT_EQ(fstat(fd, &st), 0) << c.name;
            EXPECT_TRUE(S_ISFIFO(st.st_mode)) << c.name;
            // The pipe was made without this flag, and so the receiving side must have set it.
            EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC) << c.name;
            close(fd);
        } else {
            EXPECT_EQ(fd, -1) << c.name;
        }
        EXPECT_EQ(open_descriptors(), before) << c.name;
    }
    for (int f : {sv[0], sv[1], p[0], p[1]})
        close(f);
}

// Each line of a dump needs every byte it shows; the frames lie in allocations of exactly their length.
TEST(BpfHandler, DumpShowsWhatTheFrameHolds) {
    // The dump puts the source first, although the frame holds the destination in bytes 0 to 5 and
    // the source in 6 to 11.
    const std::string addresses = "  send: 02:00:00:00:00:01 > ff:ff:ff:ff:ff:ff  (Type ";
    const struct {
        uint16_t type;
        size_t length;
        std::string dump;
    } cases[] = {
        {0x0806, 13, ""},
        {0x0806, 20, addresses + "0806)\n"},
        {0x0806, 41, addresses + "0806)\n"},
        {0x0806, 42, addresses + "0806)\n  send: ARP packet 10.0.0.1 > 10.0.0.2  (Type 0800)\n"},
        {0x0800, 33, addresses + "0800)\n"},
        {0x0800, 34,
         addresses +
             "0800)\n  send: IP packet 10.0.0.1 > 10.0.0.2  (Type 0011 Total 0054 = 84, Payload=64)\n"},
        {0x86DD, 60, addresses + "86dd)\n"},
    };
    for (const auto &c : cases) {
        Frame full(60);
        for (int i = 0; i < 6; i++)
            full[i] = 0xFF;
        full[6] = 0x02, full[11] = 0x01;
        full[12] = (uint8_t)(c.type >> 8), full[13] = (uint8_t)c.type;
        if (c.type == 0x0806) {
            full[16] = 0x08;
            const uint8_t sender[] = {10, 0, 0, 1}, target[] = {10, 0, 0, 2};
            std::memcpy(&full[28], sender, 4);
            std::memcpy(&full[38], target, 4);
        } else {
            // Total length 0x0054 = 84 and protocol 17, shown as 0011. The payload of 64 is 84
            // less a 20-byte header; byte 14, which would hold the header length, stays 0 here.
            full[17] = 0x54, full[23] = 17;
            const uint8_t from[] = {10, 0, 0, 1}, to[] = {10, 0, 0, 2};
            std::memcpy(&full[26], from, 4);
            std::memcpy(&full[30], to, 4);
        }
        // In the 60-byte frame a read past c.length would find valid memory and go unnoticed; here
        // it leaves the allocation, where a memory checker can report it.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.length]);
        std::memcpy(exact.get(), full.data(), c.length);
        testing::internal::CaptureStderr();
        dump_frame("send", exact.get(), c.length);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.dump) << c.length;
    }
}

} // namespace
