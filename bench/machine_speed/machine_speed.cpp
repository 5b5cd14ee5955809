// Whole-program CPU speed: boots the integer workload of tests/guest/cpu_workload as a ROM image through
// the program's own start-up (SDL_main with `-c CONFIG -e`, dummy SDL drivers), where it runs at IPL 7
// with the 10 ms tick and its VBL requests going, and prints guest instructions per second of the CPU
// thread beside the in-process loop's figure (bench/cpu_speed, translation off).
//
// Each run is a child process that ends through EMULOP_RETURN; an exit handler reports its instruction
// count and CPU-thread time. The start-up and shut-down are taken out by running the workload twice,
// once with 1 round and once with `repeat` rounds, and dividing the differences.
//
//   machine_speed [repeat [trials]]   repeat: workload rounds (default 100), trials: runs of each (3)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/cmdline.h"
#include "core/main.h"
#include "core/shell.h"
#include "cpu/newcpu.h"
#include "guest_bench.h"
#include "workload.h"

namespace {

constexpr uint32_t PAYLOAD_OFFSET = 0x10000; // ROM offset the ROM's start code copies from
constexpr uint32_t PARAMS_OFFSET = 0x40;

struct Report {
    uint64_t instructions;
    double seconds;
};

int report_fd = -1;

void report_at_exit() {
    Report r{};
#ifdef VELKOR_INSTR_COUNT
    r.instructions = m68k_instr_count;
#endif
    r.seconds = thread_seconds();
    if (write(report_fd, &r, sizeof r) != (ssize_t)sizeof r) _exit(3);
}

void put_be32(std::vector<uint8_t> &b, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (24 - 8 * i));
}

std::vector<uint8_t> read_all(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The ROM with the workload and its parameters filled in.
void write_rom(const std::string &path, const BenchImage &img, uint32_t rounds) {
    std::vector<uint8_t> rom = read_all(VELKOR_BENCH_ROM);
    if (rom.size() < PAYLOAD_OFFSET + img.bytes.size()) {
        std::fprintf(stderr, "machine_speed: %s is missing or too small\n", VELKOR_BENCH_ROM);
        std::exit(1);
    }
    std::memcpy(rom.data() + PAYLOAD_OFFSET, img.bytes.data(), img.bytes.size());
    put_be32(rom, PARAMS_OFFSET, img.base);
    put_be32(rom, PARAMS_OFFSET + 4, (uint32_t)img.bytes.size());
    put_be32(rom, PARAMS_OFFSET + 8, img.sym.at("workload_run"));
    put_be32(rom, PARAMS_OFFSET + 12, rounds);
    std::ofstream(path, std::ios::binary).write((const char *)rom.data(), (std::streamsize)rom.size());
}

struct Run {
    Report r;
    uint32_t checksum;
    bool ok;
};

// One boot of the program in a child process.
Run run_machine(const std::string &dir, const BenchImage &img, uint32_t rounds) {
    const std::string rom = dir + "/workload.rom", cfg = dir + "/config", out = dir + "/stdout.txt";
    write_rom(rom, img, rounds);
    std::ofstream(cfg) << "[GLOBAL]\nEmuTOS = " << rom << "\nFastRAM = 16\n[STARTUP]\nGrabMouse = No\n"
                       << "[LILO]\nKernel =\n";
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        report_fd = fds[1];
        if (!std::freopen(out.c_str(), "w", stdout)) _exit(126);
        if (!std::freopen((dir + "/stderr.txt").c_str(), "w", stderr)) _exit(126);
        setenv("HOME", dir.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::atexit(report_at_exit);
        static std::string args[] = {"velkor", "-c", cfg, "-e"};
        static char *argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
        // As the program's entry does before it hands over.
        setupWorkingDirectory(false);
        findVelkorFilesDirectory();
        boot_lilo = true;
        SDL_main(4, argv);
    }
    close(fds[1]);
    Run run{};
    const bool got = read(fds[0], &run.r, sizeof run.r) == (ssize_t)sizeof run.r;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream text(out);
    std::string line, last;
    while (std::getline(text, line))
        if (!line.empty()) last = line;
    run.checksum = (uint32_t)std::strtoul(last.c_str(), nullptr, 16);
    run.ok = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

Run best_of(const std::string &dir, const BenchImage &img, uint32_t rounds, int trials) {
    Run best = run_machine(dir, img, rounds);
    for (int i = 1; i < trials; i++) {
        const Run r = run_machine(dir, img, rounds);
        if (!r.ok || r.r.seconds < best.r.seconds) best = r;
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    const uint32_t repeat = bench_count_arg(argc, argv, 100);
    const int trials = bench_trials_arg(argc, argv);
    const BenchImage img = load_bench_image(VELKOR_BENCH_GUEST, "machine_speed");
    char tmpl[] = "/tmp/velkor_machine_speed.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    const uint32_t native1 = workload_run(1), native = workload_run(repeat);

    std::printf("Whole-program CPU speed: integer workload from ROM at IPL 7 with the tick running, "
                "%u rounds less 1 round, best of %d runs\n",
                repeat, trials);
#ifndef VELKOR_INSTR_COUNT
    std::printf("(instruction counter absent: configure with -DVELKOR_INSTR_COUNT=ON for MIPS figures)\n");
#endif
    const Run one = best_of(dir, img, 1, trials);
    const Run many = best_of(dir, img, repeat, trials);
    const bool ok = one.ok && many.ok && one.checksum == native1 && many.checksum == native;
    const double s = many.r.seconds - one.r.seconds;
    const uint64_t n = many.r.instructions - one.r.instructions;
    std::printf("%-16s %7.3f s cpu  %12llu instructions  %8.1f MIPS  checksum 0x%08x %s\n", "whole program",
                s, (unsigned long long)n, n / s / 1e6, many.checksum,
                ok ? "(matches)" : "(MISMATCH or failed run)");
    std::fflush(stdout);
    std::system(("rm -rf '" + dir + "'").c_str());
    // The in-process loop over the same workload and rounds.
    const std::string cmd = std::string("'") + VELKOR_CPU_SPEED + "' " + std::to_string(repeat) + " " +
                            std::to_string(trials) + " | grep 'translation off'";
    const int in_process = std::system(cmd.c_str());
    return ok && in_process == 0 ? 0 : 1;
}
