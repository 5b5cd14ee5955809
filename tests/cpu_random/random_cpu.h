// Random-instruction runs of the CPU: random opcode and extension words at random PCs, random registers,
// SR, page tables and transparent translation, executed through the real decode table, handlers, special
// pass and fault path, with the machine's invariants checked after every instruction.
// Shared by test_cpu_random and the bench/cpu_random tool; it needs nothing of GoogleTest.
#pragma once

#include <cstdint>
#include <string>

namespace cpu_random {

struct Stats {
    uint64_t instructions = 0;
    uint64_t sequences = 0;
    uint64_t user_instructions = 0;
    uint64_t translated_instructions = 0; // executed with TC enabled
    uint64_t exceptions = 0;
    uint64_t vectors[256] = {};
    uint64_t interrupts_injected = 0;
    uint64_t double_faults = 0;
    uint64_t stops = 0;        // sequences ended by STOP
    uint64_t host_opcodes = 0; // EMUL_OPs and RESETs met in supervisor mode (skipped)
    // Landings through vectors the guest rewrote, guest jumps onto a stub, and steps left without a
    // reference because the guest's vector table no longer points at the stubs.
    uint64_t redirected = 0;
    void add(const Stats &o);
    std::string summary() const;
};

struct Failure {
    uint64_t sequence_seed = 0;
    uint64_t step = 0;
    std::string what;
};

// Reserves the guest block inside a 4 GB window of inaccessible pages (so that any host access that
// leaves the block faults at once), builds the CPU tables and installs the host-opcode stubs. Once per
// process; later calls do nothing.
void setup();

// The seed of sequence `index` of a run.
uint64_t sequence_seed(uint64_t run_seed, uint64_t index);

// One sequence from its seed: a fresh guest memory and machine state, then up to max_steps
// instructions. False on a broken invariant (details in *failure). With trace, every instruction is
// printed to stderr.
bool run_sequence(uint64_t seed, Stats &stats, Failure *failure, bool trace = false, int max_steps = 4000);

// Sequences of a run until at least `instructions` were executed; stops at the first failure.
bool run(uint64_t run_seed, uint64_t instructions, Stats &stats, Failure *failure);

// Runs one sequence twice, through the interior handlers (as the loop runs instructions that lie wholly
// in the instruction page) and through the ordinary handlers only, and compares the registers, the FPU
// and the whole guest memory they end with. False on a broken invariant or a difference (details in
// *failure); the statistics are those of the first run.
bool compare_sequence(uint64_t seed, Stats &stats, Failure *failure);

// True when built with AddressSanitizer or UndefinedBehaviorSanitizer (smaller default runs).
bool sanitized_build();

} // namespace cpu_random
