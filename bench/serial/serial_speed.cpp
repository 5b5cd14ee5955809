// Bytes per second through the guest's interrupt-driven serial echo: the program runs headless with its
// channel B on a pseudo-terminal; this side writes a stream into the master and reads the uppercased
// echo at the same time. Usage: serial_speed [bytes]
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    const size_t total = argc > 1 ? strtoul(argv[1], nullptr, 10) : 200000;
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char dir[] = "/tmp/velkor-serial-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    int master, slave;
    char name[256];
    // The slave's name goes into the configuration as the serial port. The parent keeps its slave
    // descriptor open, so the master sees no hang-up before the program opens its end.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return 1;
    const std::string config = std::string(dir) + "/config";
    FILE *f = fopen(config.c_str(), "w");
    fprintf(f,
            "[GLOBAL]\nEmuTOS = %s\nFastRAM = 0\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n"
            "[SERIAL]\nSerport = %s\n",
            VELKOR_BENCH_GUEST, name);
    fclose(f);
    int out[2];
    if (pipe(out) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leaves through _exit on failure, so it doesn't flush stdio buffers inherited
        // from the parent.
        if (chdir(dir) != 0) _exit(126);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        setenv("HOME", dir, 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(VELKOR_PROGRAM, VELKOR_PROGRAM, "-c", config.c_str(), "-e", (char *)nullptr);
        _exit(127);
    }
    // Without this close the parent would hold a write end itself, and the read below would never
    // see end of file if the child died early.
    close(out[1]);
    char ready[16] = {};
    if (read(out[0], ready, 6) != 6) {
        fprintf(stderr, "serial_speed: the echo program did not start\n");
        return 1;
    }

    // A blocking write could stall on a full terminal buffer while the echo waits to be read,
    // leaving both sides stuck.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string stream(total, 0);
    for (size_t i = 0; i < total; i++)
        stream[i] = (char)('a' + i % 26);
    size_t sent = 0, received = 0, wrong = 0;
    const auto start = std::chrono::steady_clock::now();
    while (received < total) {
        // POLLOUT is requested only while data is left; otherwise a writable master would make
        // poll return at once and the loop would spin.
        pollfd p = {master, (short)(POLLIN | (sent < total ? POLLOUT : 0)), 0};
        // Three seconds without any event ends the run, and the final check then reports failure
        // through the exit status.
        if (poll(&p, 1, 3000) <= 0) break;
        if ((p.revents & POLLOUT) && sent < total) {
            const ssize_t n = write(master, stream.data() + sent, std::min<size_t>(total - sent, 1024));
            if (n > 0) sent += (size_t)n;
        }
        if (p.revents & POLLIN) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            // A failed read gives n = -1 and skips the loop. Upper case is 0x20 below lower case:
            // 'a' 0x61 must come back as 'A' 0x41.
            for (ssize_t i = 0; i < n; i++, received++)
                if (buf[i] != stream[received] - 0x20) wrong++;
        }
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    write(master, "~", 1);
    int status = 0;
    waitpid(pid, &status, 0);
    printf("serial echo: %zu bytes in, %zu bytes back (%zu wrong) in %.2f s: %.0f bytes/s each way\n", sent,
           received, wrong, s, received / s);
    // Ten bits travel per byte, start and stop bits included, so 115200 / 10 = 11520.
    printf("115200 baud needs 11520 bytes/s: %s\n", received / s >= 11520 ? "kept up" : "falls behind");
    system((std::string("rm -rf ") + dir).c_str());
    return received == total && wrong == 0 ? 0 : 1;
}
