// The Berkeley Packet Filter requests of the packet-filter handler, served on a Linux packet socket
// (AF_PACKET, SOCK_RAW): interface binding, the classic filter program, promiscuous mode and reads in
// records that carry the filter's per-record header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <net/if.h>
#include <sys/time.h>
#include <sys/types.h>

// One instruction of a classic filter program.
struct bpf_insn {
    uint16_t code;
    uint8_t jt, jf; // relative skips when the test holds, when it fails
    uint32_t k;
};

struct bpf_program {
    unsigned bf_len;
    bpf_insn *bf_insns;
};

// The header in front of every record a read delivers; the frame's bytes start bh_hdrlen bytes after it.
struct bpf_hdr {
    timeval bh_tstamp;
    uint32_t bh_caplen;  // bytes of the frame in the record
    uint32_t bh_datalen; // bytes of the frame on the wire
    uint16_t bh_hdrlen;
};

constexpr uint16_t BPF_HDRLEN = (sizeof(bpf_hdr) + sizeof(long) - 1) & ~(sizeof(long) - 1);
// The record buffer: a header and the largest frame a read takes.
constexpr unsigned BPF_BUFFER_SIZE = BPF_HDRLEN + 65535;

enum BpfRequest : unsigned long {
    BIOCSETIF,     // struct ifreq: bind to the interface ifr_name, every protocol
    BIOCIMMEDIATE, // unsigned: frames are delivered as they arrive (always so here)
    BIOCGBLEN,     // unsigned out: the record buffer's length
    BIOCPROMISC,   // none: receive every frame on the wire of the bound interface
    BIOCSHDRCMPLT, // unsigned: sent frames keep their source address (always so here)
    BIOCSSEESENT,  // unsigned: 0 = frames sent through the descriptor are not read back
    BIOCSETF,      // bpf_program: the filter; what queued before it is dropped
};

// 0, or -1 with errno set.
int bpf_ioctl(int fd, BpfRequest request, void *arg);
// One frame as a record (header, then up to size - BPF_HDRLEN bytes of the frame): the record's bytes,
// or the socket's result when it is 0 or less.
ssize_t bpf_read(int fd, void *buf, size_t size);
