// bpf_helper: opens a packet socket with the privilege it runs with (root, or the capability
// cap_net_raw), connects to "/tmp/fd_trans_socket" and passes the socket to the program listening there
// in one descriptor message; then it ends. It hands the socket only to its own parent, the program that
// started it: a listener of any other process gets nothing.
//
// Exit status: 0 when the descriptor was sent, 1 otherwise.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "natfeat/fd_passing.h"

namespace {

// Protocol 0: nothing queues on the socket before the program binds it to its interface.
int open_packet_socket() {
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0) perror("bpf_helper: packet socket");
    return fd;
}

// The listener's process, as the kernel recorded it when the socket started listening.
bool listener_is_parent(int sock) {
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(sock, SOL_SOCKET, SO_PEERCRED, &peer, &len) < 0) {
        perror("bpf_helper: SO_PEERCRED");
        return false;
    }
    if (peer.pid == getppid()) return true;
    fprintf(stderr, "bpf_helper: the listener (process %d) is not the program that started me\n",
            (int)peer.pid);
    return false;
}

} // namespace

int main() {
    const int fd = open_packet_socket();
    if (fd < 0) return 1;
    const int sock = connect_fd_trans_socket();
    if (sock < 0) {
        perror("bpf_helper: connect");
        return 1;
    }
    bool sent = false;
    if (listener_is_parent(sock)) {
        sent = send_fd(sock, fd);
        if (!sent) perror("bpf_helper: sendmsg");
    }
    close(sock);
    close(fd);
    return sent ? 0 : 1;
}
