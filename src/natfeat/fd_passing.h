// Where the program and bpf_helper meet: the UNIX stream socket at "/tmp/fd_trans_socket", and the
// sending side of a descriptor message (one byte of ordinary data and one SCM_RIGHTS control message).
// Header only, so that bpf_helper links nothing of the core.
#pragma once

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

constexpr const char *FD_TRANS_SOCKET = "/tmp/fd_trans_socket";

// A socket connected to the listener at FD_TRANS_SOCKET, or -1 with errno set.
inline int connect_fd_trans_socket() {
    const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, FD_TRANS_SOCKET, sizeof addr.sun_path - 1);
    if (connect(sock, (const sockaddr *)&addr, sizeof addr) == 0) return sock;
    const int e = errno;
    close(sock);
    errno = e;
    return -1;
}

// True when the message went out whole.
inline bool send_fd(int sock, int fd) {
    char data = 0;
    iovec iov{&data, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr *c = CMSG_FIRSTHDR(&msg);
    c->cmsg_len = CMSG_LEN(sizeof(int));
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    return sendmsg(sock, &msg, MSG_NOSIGNAL) == 1;
}
