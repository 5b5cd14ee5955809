// Runs random instruction streams through the CPU until a number of instructions or seconds is reached,
// or replays one sequence. Exit status 1 on the first broken invariant, with the sequence to replay.
//
//   cpu_random [--seed N] [--instructions N] [--seconds S] [--compare]
//   cpu_random --sequence SEED [--trace]
//
// With --compare every sequence runs twice, through the handlers for instructions inside the instruction
// page and through the ordinary ones only, and the two must end in the same state.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "random_cpu.h"

using clock_type = std::chrono::steady_clock;

static void usage() {
    fprintf(stderr, "usage: cpu_random [--seed N] [--instructions N] [--seconds S] [--compare]\n"
                    "       cpu_random --sequence SEED [--trace]\n");
    exit(2);
}

int main(int argc, char **argv) {
    uint64_t seed = ((uint64_t)std::random_device{}() << 32) | std::random_device{}();
    uint64_t instructions = 0, sequence = 0;
    double seconds = 0;
    bool one = false, trace = false, compare = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--seed")
            seed = strtoull(value(), nullptr, 0);
        else if (a == "--instructions")
            instructions = strtoull(value(), nullptr, 0);
        else if (a == "--seconds")
            seconds = strtod(value(), nullptr);
        else if (a == "--sequence") {
            sequence = strtoull(value(), nullptr, 0);
            one = true;
        } else if (a == "--trace")
            trace = true;
        else if (a == "--compare")
            compare = true;
        else
            usage();
    }
    cpu_random::Stats st;
    cpu_random::Failure f;
    if (one) {
        const bool ok = cpu_random::run_sequence(sequence, st, &f, trace);
        printf("%s\n", st.summary().c_str());
        if (!ok) printf("FAILED at step %llu: %s\n", (unsigned long long)f.step, f.what.c_str());
        return ok ? 0 : 1;
    }
    if (!instructions && !seconds) instructions = 10000000;
    printf("seed 0x%016llx\n", (unsigned long long)seed);
    fflush(stdout);
    const auto start = clock_type::now();
    auto elapsed = [&] { return std::chrono::duration<double>(clock_type::now() - start).count(); };
    auto last_report = start;
    for (uint64_t i = 0;; i++) {
        if (instructions && st.instructions >= instructions) break;
        if (seconds && elapsed() >= seconds) break;
        const uint64_t s = cpu_random::sequence_seed(seed, i);
        if (!(compare ? cpu_random::compare_sequence(s, st, &f) : cpu_random::run_sequence(s, st, &f))) {
            printf("%s\nFAILED in sequence 0x%016llx (index %llu of seed 0x%016llx) at step %llu: %s\n"
                   "replay: cpu_random --sequence 0x%016llx --trace\n",
                   st.summary().c_str(), (unsigned long long)s, (unsigned long long)i,
                   (unsigned long long)seed, (unsigned long long)f.step, f.what.c_str(),
                   (unsigned long long)s);
            return 1;
        }
        if (clock_type::now() - last_report > std::chrono::seconds(60)) {
            last_report = clock_type::now();
            printf("%.0f s: %llu instructions\n", elapsed(), (unsigned long long)st.instructions);
            fflush(stdout);
        }
    }
    const double t = elapsed();
    printf("%s\n%.1f s, %.2f million instructions per second\n", st.summary().c_str(), t,
           st.instructions / t / 1e6);
    return 0;
}
