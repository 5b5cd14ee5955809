// Ethernet speed benchmark: the echo driver of tests/guest/ethernet_echo.S (level-3 handler, packet
// length, read packet, send, acknowledgement) runs through the real CPU loop while the interface's
// receive thread feeds it from a handler whose every receive answers at once with a frame of a given
// size. Prints frames per second of wall time and one frame's round trip: from a receive's return,
// through level 3, the guest's fetch, send and acknowledgement, to the next receive (mean and median),
// and the median of its first part, up to the guest's send.
//
//   ethernet_speed [frames [trials]]   frames per run (default 20000), trials: 3
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"
#include "guest_bench.h"
#include "natfeat/ethernet.h"
#include "natfeat/nf_base.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the handler saw; written by the receive thread only, read once the driver is gone.
struct Figures {
    uint32_t received = 0, sent = 0;
    std::vector<double> round_trips; // microseconds
    std::vector<double> to_send;     // from a receive's return to the guest's send of that frame
};

// Every receive returns the same frame at once.
class ImmediateHandler : public ETHERNETDriver::Handler {
  public:
    ImmediateHandler(int n, size_t size, uint32_t frames, Figures &f)
        : Handler(n), frame(size), wanted(frames), f(f) {
        for (size_t i = 0; i < size; i++)
            frame[i] = (uint8_t)i;
        f.round_trips.reserve(frames);
        f.to_send.reserve(frames);
    }
    bool open() override { return true; }
    bool close() override { return true; }
    int recv(uint8_t *buf, int size) override {
        const Clock::time_point now = Clock::now();
        if (f.received > 0 && f.round_trips.size() < wanted - 1)
            f.round_trips.push_back(std::chrono::duration<double, std::micro>(now - returned).count());
        f.received++;
        const int n = std::min(size, (int)frame.size());
        std::memcpy(buf, frame.data(), (size_t)n);
        returned = Clock::now();
        return n;
    }
    // On the CPU thread, after the guest has seen the frame's pending bit, so after `returned` was set.
    int send(const uint8_t *buf, int len) override {
        if (f.to_send.size() < wanted)
            f.to_send.push_back(std::chrono::duration<double, std::micro>(Clock::now() - returned).count());
        f.sent++;
        return len;
    }

  private:
    std::vector<uint8_t> frame;
    const uint32_t wanted;
    Figures &f;
    Clock::time_point returned;
};

struct Result {
    double frames_per_second, mean_us, median_us, to_send_us;
    bool ok;
};

double median_of(std::vector<double> &v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

Result run(const BenchImage &img, size_t size, uint32_t frames) {
    Figures f;
    ETHERNETDriver::setHandlerFactory([&](int n) -> ETHERNETDriver::Handler * {
        return n == 0 ? new ImmediateHandler(n, size, frames, f) : nullptr;
    });
    NFCreate();
    bench_load_kernel(img, img.sym.at("_start"));
    bench_poke_l(img.sym.at("wanted"), frames);
    const Clock::time_point t0 = Clock::now();
    bench_execute();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const bool ended = regs.pc == img.sym.at("done") && bench_peek_l(img.sym.at("sent")) == frames;
    NFDestroy(); // ends the receive thread
    ETHERNETDriver::setHandlerFactory({});
    std::vector<double> &rt = f.round_trips;
    const bool ok = ended && rt.size() == frames - 1 && f.sent == frames;
    double mean = 0;
    for (double v : rt)
        mean += v;
    mean = rt.empty() ? 0 : mean / (double)rt.size();
    return {frames / seconds, mean, median_of(rt), median_of(f.to_send), ok};
}

} // namespace

int main(int argc, char **argv) {
    const uint32_t frames = std::max(bench_count_arg(argc, argv, 20000), 2u);
    const int trials = bench_trials_arg(argc, argv);
    const BenchImage img = load_bench_image(VELKOR_BENCH_GUEST, "ethernet_speed");
    bench_guest_block("ethernet_speed");
    Init680x0(); // the STOP wait's lock and condition
    std::printf("Ethernet speed: %u frames echoed per run, best of %d runs\n", frames, trials);
    std::printf("%-12s %10s %18s %20s %20s\n", "frame bytes", "frames/s", "round trip mean",
                "round trip median", "to the send, median");
    int status = 0;
    for (size_t size : {60, 1514, 9000}) {
        Result best{};
        bool ok = true;
        for (int t = 0; t < trials; t++) {
            const Result r = run(img, size, frames);
            ok = ok && r.ok;
            if (t == 0 || r.frames_per_second > best.frames_per_second) best = r;
        }
        std::printf("%-12zu %10.0f %15.1f us %17.1f us %17.1f us%s\n", size, best.frames_per_second,
                    best.mean_us, best.median_us, best.to_send_us,
                    ok ? "" : "  [the guest did not echo every frame]");
        if (!ok) status = 1;
    }
    return status;
}
