// The packet-filter handler of the Ethernet feature: one guest interface bridged onto a host interface
// through a packet-filter descriptor, which the bundle's bpf_helper opens with the host's privileges and
// passes over the UNIX socket "/tmp/fd_trans_socket".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/types.h>

#include "host/hostbpf.h"
#include "natfeat/ethernet.h"
#include "natfeat/fd_passing.h"

class BPFEthernetHandler : public ETHERNETDriver::Handler {
  public:
    static constexpr int IP_FILTER_LENGTH = 11;

    explicit BPFEthernetHandler(int ethX) : Handler(ethX) {}

    bool open() override;
    bool close() override;
    int recv(uint8_t *buf, int size) override;
    int send(const uint8_t *buf, int len) override;

    // The first record of a read of `length` bytes at `records` into buf (at most size bytes): the
    // bytes delivered, 0 when the read is too short for its first record.
    int deliver(const uint8_t *records, size_t length, uint8_t *buf, int size);
    // The filter that passes ARP and the IPv4 frames from or to `guest` (most significant byte first).
    static std::array<bpf_insn, IP_FILTER_LENGTH> ip_filter(uint32_t guest);

    bool debug = false;
    int fd = -1;
    unsigned bpfBufferSize = 0;
    std::unique_ptr<uint8_t[]> bpfBuffer;

  private:
    // Closes what open has made so far; false, for open to return.
    bool fail();
};

// The descriptor that the process `helper` passes over FD_TRANS_SOCKET, or -1: two attempts of at most
// 5 seconds each, ended early when the helper exits; a connection from any other process is refused.
int receive_fd(pid_t helper);
// A UNIX stream socket bound to `path` (a file left there is removed first); negative on failure.
int setup_server(const char *path);
// Receives one descriptor message from the connected socket: the receive's result, with the descriptor
// (or -1) in *fd.
ssize_t receive_fd_using_sockfd(int *fd, int sock);
// The frame's addresses and type, with its IPv4 or ARP addresses, as debug lines; a line is written
// only when the frame holds every byte it shows.
void dump_frame(const char *label, const uint8_t *frame, size_t length);
