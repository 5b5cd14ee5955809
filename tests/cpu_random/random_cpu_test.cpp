// Random instruction streams through the real decode table, handlers and loop; every instruction is
// followed by the invariant checks of random_cpu.cpp. A fixed seed and one fresh seed per run. A failing
// sequence is replayed alone with bench/cpu_random (--sequence SEED --trace); once the fault is fixed
// its seed becomes a row of a regression table here (run_sequence per row). A seed replays the same
// stream only with the generator it was found with, so a row that must outlive generator changes is
// better turned into a plain table-driven test of the instruction it caught.
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

#include "random_cpu.h"

namespace {

// Instructions per run: a few million, fewer under the sanitizers; VELKOR_CPU_RANDOM_INSTRUCTIONS
// overrides both.
uint64_t budget() {
    if (const char *e = std::getenv("VELKOR_CPU_RANDOM_INSTRUCTIONS")) return std::strtoull(e, nullptr, 0);
    return cpu_random::sanitized_build() ? 300000 : 3000000;
}

void expect_run(uint64_t seed) {
    cpu_random::Stats st;
    cpu_random::Failure f;
    const bool ok = cpu_random::run(seed, budget(), st, &f);
    std::cout << st.summary() << "\n";
    EXPECT_TRUE(ok) << "run seed 0x" << std::hex << seed << ", sequence 0x" << f.sequence_seed << std::dec
                    << ", step " << f.step << ": " << f.what << "\nreplay: cpu_random --sequence 0x"
                    << std::hex << f.sequence_seed << " --trace";
    // The streams must reach the machinery they are meant to exercise.
    EXPECT_GT(st.user_instructions, 0u);
    EXPECT_GT(st.translated_instructions, 0u);
    EXPECT_GT(st.vectors[2], 0u);
}

TEST(CpuRandom, FixedSeed) {
    expect_run(0x5EED0F0E6E4F2A11ull);
}

TEST(CpuRandom, FreshSeed) {
    uint64_t seed = ((uint64_t)std::random_device{}() << 32) | std::random_device{}();
    if (const char *e = std::getenv("VELKOR_CPU_RANDOM_SEED")) seed = std::strtoull(e, nullptr, 0);
    std::cout << "fresh seed 0x" << std::hex << seed << std::dec << " (VELKOR_CPU_RANDOM_SEED repeats it)\n";
    ::testing::Test::RecordProperty("seed", std::to_string(seed));
    expect_run(seed);
}

// Sequences that once failed, one row each.
TEST(CpuRandom, Regressions) {
    struct Row {
        uint64_t sequence;
        const char *what;
    };
    const Row rows[] = {
        {0x83f7fbac3324dbb1ull, "an access-error frame stacked through a second-level line while the first-level "
                                "read line of its page is stale must be read back through the former"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        cpu_random::Stats st;
        cpu_random::Failure f;
        EXPECT_TRUE(cpu_random::run_sequence(r.sequence, st, &f)) << "step " << f.step << ": " << f.what;
    }
}

// The handlers for instructions inside the instruction page read their words without the page test;
// random code, which also rewrites itself and its neighbours, must end exactly as through the ordinary
// handlers.
TEST(CpuRandom, InteriorHandlersMatchOrdinaryOnes) {
    const uint64_t seed = ((uint64_t)std::random_device{}() << 32) | std::random_device{}();
    std::cout << "seed 0x" << std::hex << seed << std::dec << "\n";
    cpu_random::Stats st;
    cpu_random::Failure f;
    bool ok = true;
    for (uint64_t i = 0; ok && i < (cpu_random::sanitized_build() ? 40u : 300u); i++)
        ok = cpu_random::compare_sequence(cpu_random::sequence_seed(seed, i), st, &f);
    std::cout << st.summary() << "\n";
    EXPECT_TRUE(ok) << "sequence 0x" << std::hex << f.sequence_seed << std::dec << ", step " << f.step << ": "
                    << f.what;
    EXPECT_GT(st.instructions, 0u);
}

} // namespace
