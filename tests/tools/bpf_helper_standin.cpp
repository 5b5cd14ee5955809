// A stand-in for bpf_helper in a test bundle, unprivileged; what it does comes from the environment the
// program passes on:
//   VELKOR_STANDIN=exit    ends at once
//   VELKOR_STANDIN=never   writes its process id to $VELKOR_STANDIN_OUT and never connects
//   VELKOR_STANDIN=pipe    passes one end of a pipe over "/tmp/fd_trans_socket"
//   VELKOR_STANDIN=fds     writes the numbers of its open descriptors to $VELKOR_STANDIN_OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

#include "natfeat/fd_passing.h"

namespace {

bool write_text(const std::string &text) {
    const char *path = getenv("VELKOR_STANDIN_OUT");
    FILE *f = path ? fopen(path, "w") : nullptr;
    if (!f) return false;
    fputs(text.c_str(), f);
    return fclose(f) == 0;
}

// The descriptors open in this process, without the one that reads the list.
std::string open_descriptors() {
    DIR *d = opendir("/proc/self/fd");
    if (!d) return "?";
    std::string list;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.' || atoi(e->d_name) == dirfd(d)) continue;
        list += std::string(list.empty() ? "" : " ") + e->d_name;
    }
    closedir(d);
    return list;
}

int pass_pipe() {
    int p[2];
    const int sock = connect_fd_trans_socket();
    return sock >= 0 && pipe(p) == 0 && send_fd(sock, p[0]) ? 0 : 1;
}

} // namespace

int main() {
    const char *mode = getenv("VELKOR_STANDIN");
    const std::string m = mode ? mode : "";
    if (m == "never") {
        write_text(std::to_string(getpid()));
        for (;;)
            pause();
    }
    if (m == "pipe") return pass_pipe();
    if (m == "fds") return write_text(open_descriptors()) ? 0 : 1;
    return 0;
}
