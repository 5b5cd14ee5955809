// Shared fixture of the DSP tests: an unthreaded core stepped by the test, DSP programs assembled by
// a56 loaded from their generated tables, and a watchdog for the threaded tests.
#pragma once

#include "dsp/dsp_core.h"
#include "dsp/dsp_cpu.h"
#include "dsp/dsp_internal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// A core with no thread: reset gives the reset values, the test steps the interpreter itself and the
// pauses are counted instead of parking.
class DspCore : public ::testing::Test {
  protected:
    std::unique_ptr<dsp_core_state> core = std::make_unique<dsp_core_state>();
    static inline int pauses;

    void SetUp() override {
        dsp_core_init(core.get(), 0);
        dsp_core_reset(core.get());
        core->pause_hook = [](dsp_core_state *) { pauses++; };
        core->resume_hook = [](dsp_core_state *) {};
        core->running = 1;
        dsp_core = core.get();
        pauses = 0;
        pc_on_rep = false;
    }
    void TearDown() override { dsp_core = nullptr; }

    template <size_t N> void load(const uint32_t (&words)[N][3]) {
        for (const auto &w : words)
            write_memory_raw((int)w[0], w[1], w[2]);
    }
    uint32_t &reg(int n) { return core->reg[n]; }
    void step(int n = 1) {
        for (int i = 0; i < n; i++)
            dsp56k_execute_instruction();
    }
    void run_at(uint32_t pc, int n = 1) {
        core->pc = (uint16_t)pc;
        step(n);
    }
    uint64_t acc(int a) { return dsp_acc_get(a); }
    void set_acc(int a, uint64_t v) { dsp_acc_set(a, v); }
    // The 68k side of the host port.
    void host_write(int offset, uint8_t v) { dsp_core_write_host(core.get(), offset, v); }
    uint8_t host_read(int offset) { return dsp_core_read_host(core.get(), offset); }
    void host_send(uint32_t word) {
        host_write(5, (uint8_t)(word >> 16));
        host_write(6, (uint8_t)(word >> 8));
        host_write(7, (uint8_t)word);
    }
    uint32_t host_receive() {
        uint32_t w = (uint32_t)host_read(5) << 16;
        w |= (uint32_t)host_read(6) << 8;
        return w | host_read(7);
    }
};

// Runs body on this thread and fails the whole test program if it has not returned within the limit,
// so that a hang shows at once instead of at the test runner's timeout.
inline void with_watchdog(int seconds, const char *what, const std::function<void()> &body) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread dog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; })) {
            // Standard output: a test may be capturing standard error.
            printf("watchdog: %s did not return within %d s\n", what, seconds);
            fflush(stdout);
            std::_Exit(3);
        }
    });
    body();
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_one();
    dog.join();
}
