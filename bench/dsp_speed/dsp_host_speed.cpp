// DSP host-port benchmark: words per second through the host port between this thread, in the 68k's
// place, and the DSP thread behind the bus device, blind (no look at TXDE or RXDF between words, as
// Falcon software transfers blocks) and handshaken (a flag poll before every word), each way; and the
// time one host-port access costs this thread when the DSP keeps up.
//
//   dsp_host_speed [rounds [trials]]   defaults: 50 rounds of 4096 words per figure, the fastest of 3
//   trials reported
//
// Block: xfer_block takes the 4096 words, then answers each; the figures are the words written per
// second and the answers read per second. Round trip: xfer_echo answers each word as it arrives; a word
// is written and its answer read before the next. Wrong answers are counted; a DSP program left waiting
// for words that were lost ends the figure ("stuck").
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

#include "dsp_programs/xfer_block.h"
#include "dsp_programs/xfer_echo.h"
#include "hardware/dsp.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t BASE = 0xFFA200;
constexpr int BLOCK = 4096;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

double thread_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

uint32_t answer(uint32_t w) {
    return (3 * w + 5) & 0xFFFFFF;
}

struct Port {
    std::unique_ptr<DSP> dev = std::make_unique<DSP>(BASE, 8);

    template <size_t N> void boot(const uint32_t (&words)[N][3]) {
        dev->reset();
        uint32_t image[512] = {};
        for (const auto &w : words)
            if (w[0] == 2 && w[1] < 512) image[w[1]] = w[2];
        for (uint32_t w : image)
            dev->handleWriteL(BASE + 4, w);
    }
    // Polls ISR until the bit is set; false after a second.
    bool wait(uint8_t bit) {
        const auto start = Clock::now();
        while (!(dev->handleRead(BASE + 2) & bit))
            if (seconds_since(start) > 1.0) return false;
        return true;
    }
    void put(uint32_t w) { dev->handleWriteL(BASE + 4, w); }
    uint32_t get() { return dev->handleReadL(BASE + 4) & 0xFFFFFF; }
};

struct Figure {
    double written = 0, read = 0; // seconds
    long words = 0, wrong = 0;
    bool stuck = false;
};

// The fastest of the trials, each way; any wrong answer or stuck trial is kept.
template <class F> Figure best(int trials, F run) {
    Figure b = run();
    for (int t = 1; t < trials && !b.stuck; t++) {
        const Figure f = run();
        b.stuck = f.stuck;
        b.words = f.words;
        b.wrong = std::max(b.wrong, f.wrong);
        b.written = std::min(b.written, f.written);
        b.read = std::min(b.read, f.read);
    }
    return b;
}

void print(const char *what, const Figure &f) {
    if (f.stuck) {
        printf("%-28s stuck after %ld words\n", what, f.words);
        return;
    }
    if (f.read > 0)
        printf("%-28s %8.0f words/s in, %8.0f words/s out, %ld wrong of %ld\n", what, f.words / f.written,
               f.words / f.read, f.wrong, f.words);
    else
        printf("%-28s %8.0f round trips/s, %ld wrong of %ld\n", what, f.words / f.written, f.wrong, f.words);
}

Figure block(int rounds, bool blind) {
    Port p;
    p.boot(xfer_block_words);
    Figure f;
    uint32_t seed = 1, sent[BLOCK];
    for (int r = 0; r < rounds; r++) {
        if (!p.wait(2)) return f.stuck = true, f;
        auto t = Clock::now();
        p.put(BLOCK);
        for (int i = 0; i < BLOCK; i++) {
            seed = seed * 69069 + 1;
            sent[i] = seed >> 8;
            if (!blind && !p.wait(2)) return f.stuck = true, f;
            p.put(sent[i]);
        }
        f.written += seconds_since(t);
        if (!p.wait(1)) return f.stuck = true, f;
        t = Clock::now();
        for (int i = 0; i < BLOCK; i++) {
            if (!blind && !p.wait(1)) return f.stuck = true, f;
            f.wrong += p.get() != answer(sent[i]);
        }
        f.read += seconds_since(t);
        f.words += BLOCK;
    }
    return f;
}

Figure round_trips(int rounds, bool blind) {
    Port p;
    p.boot(xfer_echo_words);
    Figure f;
    uint32_t seed = 1;
    if (!p.wait(2)) return f.stuck = true, f;
    const auto t = Clock::now();
    for (long i = 0; i < (long)rounds * BLOCK; i++) {
        seed = seed * 69069 + 1;
        const uint32_t w = seed >> 8;
        if (!blind && !p.wait(2)) return f.stuck = true, f;
        p.put(w);
        if (!blind && !p.wait(1)) return f.stuck = true, f;
        f.wrong += p.get() != answer(w);
        f.words++;
    }
    f.written = seconds_since(t);
    return f;
}

// Nanoseconds of this thread's time per access, over a million.
template <class F> double per_access(F access) {
    const int n = 1000000;
    const double start = thread_seconds();
    for (int i = 0; i < n; i++)
        access(i);
    return (thread_seconds() - start) / n * 1e9;
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? atoi(argv[1]) : 50;
    const int trials = argc > 2 ? atoi(argv[2]) : 3;
    printf("%d rounds of %d words per figure, best of %d\n", rounds, BLOCK, trials);
    for (bool blind : {false, true}) {
        print(blind ? "block, blind" : "block, handshaken",
              best(trials, [&] { return block(rounds, blind); }));
        print(blind ? "round trip, blind" : "round trip, handshaken",
              best(trials, [&] { return round_trips(rounds, blind); }));
    }

    // xfer_echo parked with nothing received: TXDE is set, so data writes find the bytes free; after one
    // answer RXDF stays set while only offset 5 is read.
    Port p;
    p.boot(xfer_echo_words);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double isr = per_access([&](int) { p.dev->handleRead(BASE + 2); });
    const double write = per_access([&](int i) { p.dev->handleWrite(BASE + 5, (uint8_t)i); });
    p.dev->handleWrite(BASE + 6, 0);
    p.dev->handleWrite(BASE + 7, 1);
    p.wait(1);
    const double read = per_access([&](int) { p.dev->handleRead(BASE + 5); });
    printf("one access, the DSP keeping up: ISR read %.1f ns, data write %.1f ns, data read %.1f ns\n", isr,
           write, read);
    return 0;
}
