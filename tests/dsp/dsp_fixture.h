// Shared fixture of the DSP tests: an unthreaded core stepped by the test, DSP programs assembled by
// a56 loaded from their generated tables, the bus device with its thread, and a watchdog for the
// threaded tests.
#pragma once

#include "dsp/dsp_core.h"
#include "dsp/dsp_cpu.h"
#include "dsp/dsp_internal.h"
#include "hardware/dsp.h"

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

// The bus device with its DSP thread, driven from the test's thread in the 68k's place.
struct Board {
    std::unique_ptr<DSP> dev = std::make_unique<DSP>(0xFFA200, 8);
    dsp_core_state &s() { return dev->state; }

    template <size_t N> void boot(const uint32_t (&words)[N][3]) {
        uint32_t image[512] = {};
        for (const auto &w : words)
            if (w[0] == DSP_SPACE_P && w[1] < 512) image[w[1]] = w[2];
        for (uint32_t w : image) {
            dev->handleWrite(0xFFA205, (uint8_t)(w >> 16));
            dev->handleWrite(0xFFA206, (uint8_t)(w >> 8));
            dev->handleWrite(0xFFA207, (uint8_t)w);
        }
    }
    uint64_t steps() { return s().steps.load(); }
    // The 68k's side of a transfer: waits for TXDE / RXDF by polling ISR, which wakes nothing.
    void send(uint32_t w) {
        while (!(dev->handleRead(0xFFA202) & 2))
            std::this_thread::yield();
        dev->handleWrite(0xFFA205, (uint8_t)(w >> 16));
        dev->handleWrite(0xFFA206, (uint8_t)(w >> 8));
        dev->handleWrite(0xFFA207, (uint8_t)w);
    }
    uint32_t receive() {
        while (!(dev->handleRead(0xFFA202) & 1))
            std::this_thread::yield();
        uint32_t w = (uint32_t)dev->handleRead(0xFFA205) << 16;
        w |= (uint32_t)dev->handleRead(0xFFA206) << 8;
        return w | dev->handleRead(0xFFA207);
    }
    // Waits until the thread is parked with nothing new to see; returns the steps it has run.
    uint64_t settle() {
        while (!s().wake_sem.idle.load())
            std::this_thread::yield();
        return steps();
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
