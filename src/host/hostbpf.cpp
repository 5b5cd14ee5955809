/*
 * Serves packet-filter requests and reads on a packet socket that the caller has opened. Requests
 * turn into bind or setsockopt calls, or are answered at once. Promiscuous mode takes its
 * interface from the socket's binding, so BIOCSETIF has to come first. All state stays with the
 * descriptor; nothing is kept here between calls.
 */
#include "host/hostbpf.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The interface the socket is bound to, or 0.
int bound_interface(int fd) {
    sockaddr_ll addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd, (sockaddr *)&addr, &len) < 0) return 0;
    return addr.sll_family == AF_PACKET ? addr.sll_ifindex : 0;
}

int attach(int fd, const sock_filter *insns, unsigned count) {
    sock_fprog prog{(unsigned short)count, const_cast<sock_filter *>(insns)};
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &prog, sizeof prog);
}

// A filter replaces nothing that already waits in the queue: a program that drops everything goes in
// first, the queue is emptied, then the real program takes its place.
int set_filter(int fd, const bpf_program *p) {
    static_assert(sizeof(bpf_insn) == sizeof(sock_filter));
    static const sock_filter drop_all = {BPF_RET | BPF_K, 0, 0, 0};
    if (attach(fd, &drop_all, 1) < 0) return -1;
    char byte;
    // Each recv consumes a whole frame although the buffer holds one byte; the loop ends when the
    // empty queue makes the non-blocking call fail.
    while (recv(fd, &byte, 1, MSG_DONTWAIT | MSG_TRUNC) >= 0) {
    }
    return attach(fd, reinterpret_cast<const sock_filter *>(p->bf_insns), p->bf_len);
}

} // namespace

int bpf_ioctl(int fd, BpfRequest request, void *arg) {
    switch (request) {
    case BIOCSETIF: {
        const ifreq *ifr = static_cast<const ifreq *>(arg);
        // One byte longer than ifr_name, so a name that fills all IFNAMSIZ bytes still ends in a
        // zero.
        char name[IFNAMSIZ + 1] = {};
        std::memcpy(name, ifr->ifr_name, IFNAMSIZ);
        sockaddr_ll addr{};
        addr.sll_family = AF_PACKET;
        addr.sll_protocol = htons(ETH_P_ALL);
        addr.sll_ifindex = (int)if_nametoindex(name);
        // Binding to index 0 would receive from every interface, so an unknown name fails here
        // instead.
        if (addr.sll_ifindex == 0) {
            errno = ENXIO;
            return -1;
        }
        return bind(fd, (const sockaddr *)&addr, sizeof addr);
    }
    case BIOCIMMEDIATE:
    case BIOCSHDRCMPLT:
        return 0;
    case BIOCGBLEN:
        *static_cast<unsigned *>(arg) = BPF_BUFFER_SIZE;
        return 0;
    case BIOCPROMISC: {
        packet_mreq mr{};
        mr.mr_ifindex = bound_interface(fd);
        mr.mr_type = PACKET_MR_PROMISC;
        return setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &mr, sizeof mr);
    }
    case BIOCSSEESENT: {
        // The two options have opposite senses: a request value of 0 turns ignoring on.
        const int ignore = *static_cast<const unsigned *>(arg) == 0;
        return setsockopt(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &ignore, sizeof ignore);
    }
    case BIOCSETF:
        return set_filter(fd, static_cast<const bpf_program *>(arg));
    }
    errno = EINVAL;
    return -1;
}

ssize_t bpf_read(int fd, void *buf, size_t size) {
    if (size < BPF_HDRLEN) {
        errno = EINVAL;
        return -1;
    }
    uint8_t *record = static_cast<uint8_t *>(buf);
    iovec iov{record + BPF_HDRLEN, size - BPF_HDRLEN};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // MSG_TRUNC: the frame's length on the wire, also when the record holds less of it.
    const ssize_t n = recvmsg(fd, &msg, MSG_TRUNC);
    if (n <= 0) return n;
    bpf_hdr h{};
    gettimeofday(&h.bh_tstamp, nullptr);
    h.bh_datalen = (uint32_t)n;
    // With size = BPF_HDRLEN + 68, a 1514-byte frame gives bh_datalen 1514, bh_caplen 68 and a
    // result of BPF_HDRLEN + 68.
    h.bh_caplen = (uint32_t)((size_t)n < iov.iov_len ? (size_t)n : iov.iov_len);
    h.bh_hdrlen = BPF_HDRLEN;
    std::memcpy(record, &h, sizeof h);
    return BPF_HDRLEN + h.bh_caplen;
}
