// ETHERNET with scripted handlers (frames, time-outs and errors on cue): the dispatch answers and log
// lines, the MAC and address strings, the set-up rule, and the receive threads with their interrupt and
// acknowledgement protocol, stop, reset and tear-down, also with a guest driver run by the CPU loop.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/parameters.h"
#include "cpu/mmu.h"
#include "driver_fixture.h"
#include "mmu/mmu_support.h"
#include "natfeat/ethernet.h"

namespace {

using namespace std::chrono_literals;
using Frame = std::vector<uint8_t>;

using enum ETHERNETDriver::SubFunction;

// What a scripted handler does and saw; it outlives the handler, which the driver deletes.
struct Script {
    // One receive's outcome: a frame, or a result of 0 (time-out) or below (error).
    struct Item {
        int result;
        Frame frame;
    };
    std::mutex m;
    std::deque<Item> items;
    std::vector<Frame> sent;
    std::atomic<int> threads{0};                              // receive threads seen
    const int ready = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); // written when an item is queued
    bool open_result = true;
    int send_result = 0;
    std::atomic<int> recv_calls{0}, active{0}, max_active{0}, closes{0}, deletes{0};
    std::atomic<bool> recv_during_close{false};

    ~Script() { ::close(ready); }
    void push(Item item) {
        {
            std::lock_guard<std::mutex> lock(m);
            items.push_back(std::move(item));
        }
        const uint64_t one = 1;
        if (write(ready, &one, sizeof one) < 0) ADD_FAILURE() << "eventfd";
    }
    void frame(const Frame &f) { push({(int)f.size(), f}); }
    void timeout() { push({0, {}}); }
    void error(int e) { push({e, {}}); }
    std::vector<Frame> sent_frames() {
        std::lock_guard<std::mutex> lock(m);
        return sent;
    }
};

// Receives the queued items in order; with none queued it waits, as the packet-filter handler does, up
// to 2 seconds for one, and returns 0 at once when the wake-up descriptor fires.
class ScriptedHandler : public ETHERNETDriver::Handler {
  public:
    ScriptedHandler(int n, Script &s) : Handler(n), s(s) {}
    ~ScriptedHandler() override { s.deletes++; }
    bool open() override { return s.open_result; }
    bool close() override {
        s.closes++;
        if (s.active) s.recv_during_close = true;
        return true;
    }
    int recv(uint8_t *buf, int size) override {
        const int now = ++s.active;
        int seen = s.max_active;
        while (now > seen && !s.max_active.compare_exchange_weak(seen, now)) {
        }
        s.recv_calls++;
        thread_local bool counted = false;
        if (!counted) s.threads++;
        counted = true;
        const int r = next(buf, size);
        s.active--;
        return r;
    }
    int send(const uint8_t *buf, int len) override {
        std::lock_guard<std::mutex> lock(s.m);
        s.sent.emplace_back(buf, buf + len);
        return s.send_result;
    }

  private:
    int next(uint8_t *buf, int size) {
        const auto until = std::chrono::steady_clock::now() + 2s;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(s.m);
                if (!s.items.empty()) {
                    Script::Item item = std::move(s.items.front());
                    s.items.pop_front();
                    if (item.result <= 0) return item.result;
                    const int n = std::min(size, (int)item.frame.size());
                    std::memcpy(buf, item.frame.data(), (size_t)n);
                    return n;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return 0;
            pollfd fds[2] = {{wakeupFd(), POLLIN, 0}, {s.ready, POLLIN, 0}};
            if (poll(fds, 2, (int)left.count()) <= 0) return 0;
            if (fds[0].revents & POLLIN) return 0;
            uint64_t count;
            if (read(s.ready, &count, sizeof count) < 0) {
            }
        }
    }
    Script &s;
};

// A frame of `size` bytes whose bytes follow from `seed`.
Frame pattern(size_t size, uint8_t seed) {
    Frame f(size);
    for (size_t i = 0; i < size; i++)
        f[i] = (uint8_t)(seed + i * 13);
    return f;
}

// True once `cond` holds; false after 10 seconds.
template <class F> bool eventually(F cond) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

template <class F> double seconds_of(F f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string not_found(int n) {
    return "Ethernet: handler for " + std::to_string(n) + " not found\n";
}

class EthernetTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        for (bx_ethernet_options_t &e : bx_options.ethernet)
            e = {};
        old_factory = ETHERNETDriver::setHandlerFactory([this](int n) -> ETHERNETDriver::Handler * {
            return configured[n] ? new ScriptedHandler(n, scripts[n]) : nullptr;
        });
        __atomic_store_n(&regs.spcflags, 0u, __ATOMIC_RELAXED);
    }
    void TearDown() override {
        DriverTest::TearDown();
        ETHERNETDriver::setHandlerFactory(old_factory);
        mmu_set_tc(0);
        __atomic_store_n(&regs.spcflags, 0u, __ATOMIC_RELAXED);
    }
    // The registry with scripted handlers in the given slots.
    void create(std::initializer_list<int> slots) {
        for (int n : slots)
            configured[n] = true;
        NFCreate();
        id = id_of("ETHERNET");
        eth = static_cast<ETHERNETDriver *>(NFGetDriver("ETHERNET"));
    }
    int32_t fn(uint32_t sub, std::initializer_list<uint32_t> params) { return call(id + sub, params); }
    // What a call logged; its answer in `result`.
    std::string logged(uint32_t sub, std::initializer_list<uint32_t> params, int32_t *result = nullptr) {
        testing::internal::CaptureStderr();
        const int32_t r = fn(sub, params);
        if (result) *result = r;
        return testing::internal::GetCapturedStderr();
    }
    uint32_t pending() { return (uint32_t)fn(XIF_IRQ, {0}); }
    bool int3_requested() { return __atomic_load_n(&regs.spcflags, __ATOMIC_ACQUIRE) & SPC_INT3; }
    Frame guest_bytes(uint32_t a, size_t n) { return Frame(MEMBaseDiff + a, MEMBaseDiff + a + n); }
    // The frame the guest fetches for interface n.
    Frame fetch(int n) {
        const int32_t length = fn(XIF_READLENGTH, {(uint32_t)n});
        if (length <= 0) return {};
        fn(XIF_READBLOCK, {(uint32_t)n, BUF, (uint32_t)length});
        return guest_bytes(BUF, (size_t)length);
    }
    // Waits until interface n holds a frame.
    void await_pending(int n) {
        ASSERT_TRUE(eventually([&] { return pending() & (1u << n); })) << n;
    }
    // A while later interface 0 still holds `frame`, its bit set, and has received `receives` times.
    void expect_held(const Frame &frame, int receives) {
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(pending(), 1u);
        EXPECT_EQ(fetch(0), frame);
        EXPECT_EQ(scripts[0].recv_calls, receives);
    }

    // Runs the CPU loop until the guest returns; a watchdog ends a run that takes longer than a minute.
    void run_guest() {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(m);
            if (!cv.wait_for(lock, 60s, [&] { return done; })) Quit680x0();
        });
        quit_program = 0;
        m68k_execute();
        {
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        cv.notify_one();
        watchdog.join();
        quit_program = 0;
    }

    Script scripts[4];
    bool configured[4] = {};
    ETHERNETDriver::HandlerFactory old_factory;
    ETHERNETDriver *eth = nullptr;
    uint32_t id = 0;
};

TEST_F(EthernetTest, DispatchAnswersAndLines) {
    create({});
    EXPECT_EQ(fn(GET_VERSION, {}), 5);
    EXPECT_EQ(fn(XIF_INTLEVEL, {}), 3);
    NFDestroy();

    // Slots 1 and 3 hold handlers never started; 0 and 2 are empty.
    create({1, 3});
    const std::string wrong = "Ethernet: wrong XIF_IRQ(3)\n" + not_found(-1);
    const struct {
        uint32_t sub;
        std::vector<uint32_t> params;
        int32_t result;
        std::string log;
    } cases[] = {
        {GET_VERSION, {}, 5, ""},
        {XIF_INTLEVEL, {}, 3, ""},
        {12, {}, 0, ""},
        {0xFFFFF, {}, 0, ""},
        {XIF_IRQ, {0}, 0, ""},
        {XIF_IRQ, {1}, 0, not_found(0)},
        {XIF_IRQ, {2}, 0, ""},
        {XIF_IRQ, {4}, 0, not_found(2)},
        {XIF_IRQ, {8}, 0, ""},
        {XIF_IRQ, {0x10}, 0, not_found(4)},
        {XIF_IRQ, {0x20}, 0, not_found(5)},
        {XIF_IRQ, {0x40}, 0, not_found(6)},
        {XIF_IRQ, {0x80}, 0, not_found(7)},
        {XIF_IRQ, {3}, 0, wrong},
        {XIF_IRQ, {0x100}, 0, "Ethernet: wrong XIF_IRQ(256)\n" + not_found(-1)},
    };
    for (const auto &c : cases) {
        poke_l(ARGS, id + c.sub);
        for (size_t i = 0; i < c.params.size(); i++)
            poke_l(ARGS + 4 + 4 * (uint32_t)i, c.params[i]);
        testing::internal::CaptureStderr();
        EXPECT_EQ(nf_call(ARGS, true), c.result) << c.sub << " " << (c.params.empty() ? 0 : c.params[0]);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log) << c.sub;
    }
    // 3-7 for numbers without a handler: the number as the line shows it.
    for (uint32_t sub : {XIF_START, XIF_STOP, XIF_READLENGTH, XIF_READBLOCK, XIF_WRITEBLOCK})
        for (auto [n, shown] : {std::pair{4u, 4}, {0xFFFFFFFFu, -1}, {0u, 0}, {2u, 2}}) {
            int32_t r = -7;
            EXPECT_EQ(logged(sub, {n, BUF, 16}, &r), not_found(shown)) << sub << " " << n;
            EXPECT_EQ(r, 0);
        }
    EXPECT_EQ(eth->handler(1)->receiveThread.joinable(), false);
    EXPECT_EQ(fault_of([&] { call(id + GET_VERSION, {}, false); }), 8);
}

TEST_F(EthernetTest, ReadAndSendPacketsCapTheirLength) {
    create({1});
    // Before any frame the buffer holds zeros, no stale host memory.
    std::memset(MEMBaseDiff + BUF, 0xEE, 9000);
    EXPECT_EQ(fn(XIF_READBLOCK, {1, BUF, 9000}), 0);
    EXPECT_EQ(guest_bytes(BUF, 9000), Frame(9000, 0));
    const Frame frame = pattern(9000, 5);
    std::memcpy(eth->handler(1)->buffer, frame.data(), frame.size());
    for (auto [length, shown] : {std::pair{10000u, "10000"}, {0x80000000u, "-2147483648"}}) {
        std::memset(MEMBaseDiff + BUF, 0xEE, 10000);
        int32_t r = -7;
        EXPECT_EQ(logged(XIF_READBLOCK, {1, BUF, length}, &r),
                  std::string("ETHERNETDriver::readPacket() - length ") + shown + " > 9000\n");
        EXPECT_EQ(r, 0);
        EXPECT_EQ(guest_bytes(BUF, 9000), frame);
        EXPECT_EQ(peek_b(BUF + 9000), 0xEE);
    }
    // Reading within the frame copies that much and logs nothing.
    std::memset(MEMBaseDiff + BUF, 0xEE, 100);
    EXPECT_EQ(logged(XIF_READBLOCK, {1, BUF, 60}), "");
    EXPECT_EQ(guest_bytes(BUF, 60), Frame(frame.begin(), frame.begin() + 60));
    EXPECT_EQ(peek_b(BUF + 60), 0xEE);

    const Frame out = pattern(10000, 9);
    std::memcpy(MEMBaseDiff + BUF, out.data(), out.size());
    scripts[1].send_result = -1;
    EXPECT_EQ(fn(XIF_WRITEBLOCK, {1, BUF, 10000}), 0);
    EXPECT_EQ(fn(XIF_WRITEBLOCK, {1, BUF, 14}), 0);
    ASSERT_EQ(scripts[1].sent_frames().size(), 2u);
    EXPECT_EQ(scripts[1].sent_frames()[0], Frame(out.begin(), out.begin() + 9000));
    EXPECT_EQ(scripts[1].sent_frames()[1], Frame(out.begin(), out.begin() + 14));
    // A bad guest buffer raises the access error before anything is sent.
    EXPECT_ACCESS_ERROR(fn(XIF_WRITEBLOCK, {1, RAM_END - 10, 60}), RAM_END + 49, 0x120);
    EXPECT_ACCESS_ERROR(fn(XIF_READBLOCK, {1, 0xE00000, 60}), 0xE00000, 0x20);
    EXPECT_EQ(scripts[1].sent_frames().size(), 2u);
}

TEST_F(EthernetTest, MacAddress) {
    create({1});
    const struct {
        const char *mac;
        uint32_t length;
        Frame bytes;
        const char *stored;
        std::string log;
    } cases[] = {
        {"02-00-11-22-33-44", 6, {0x02, 0x00, 0x11, 0x22, 0x33, 0x44}, "02:00:11:22:33:44", ""},
        {"02:00:11:22:33:44", 10, {0x02, 0x00, 0x11, 0x22, 0x33, 0x44}, "02:00:11:22:33:44", ""},
        {"a0-b1.c2-d3/e4-f5", 6, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}, "a0:b1:c2:d3:e4:f5", ""},
        {"", 6, {0x00, 0x41, 0x45, 0x54, 0x48, 0x31}, "", "MAC Address of [ETH1] in incorrect format\n"},
        {"02-00-11-22-33",
         6,
         {0x00, 0x41, 0x45, 0x54, 0x48, 0x31},
         "02-00-11-22-33",
         "MAC Address of [ETH1] in incorrect format\n"},
        {"02-00-11-22-33-zz",
         6,
         {0x00, 0x41, 0x45, 0x54, 0x48, 0x31},
         "02:00:11:22:33:zz",
         "MAC Address of [ETH1] in incorrect format\n"},
        {"02-00-11-22-33-44", 4, {0x02, 0x00, 0x11, 0x22}, "02:00:11:22:33:44", ""},
    };
    for (const auto &c : cases) {
        safe_strncpy(bx_options.ethernet[1].mac, c.mac, sizeof bx_options.ethernet[1].mac);
        std::memset(MEMBaseDiff + BUF, 0xEE, 16);
        int32_t r = -7;
        EXPECT_EQ(logged(XIF_GET_MAC, {1, BUF, c.length}, &r), c.log) << c.mac;
        EXPECT_EQ(r, 1);
        EXPECT_EQ(guest_bytes(BUF, c.bytes.size()), c.bytes) << c.mac;
        EXPECT_EQ(peek_b(BUF + (uint32_t)c.bytes.size()), 0xEE) << c.mac;
        EXPECT_STREQ(bx_options.ethernet[1].mac, c.stored);
    }
    // No handler, or no such interface: 0, nothing logged or written.
    for (uint32_t n : {0u, 4u, 0xFFFFFFFFu}) {
        std::memset(MEMBaseDiff + BUF, 0xEE, 16);
        int32_t r = -7;
        EXPECT_EQ(logged(XIF_GET_MAC, {n, BUF, 6}, &r), "") << n;
        EXPECT_EQ(r, 0);
        EXPECT_EQ(peek_b(BUF), 0xEE);
    }
}

TEST_F(EthernetTest, AddressStrings) {
    create({});
    bx_ethernet_options_t &e = bx_options.ethernet[2];
    safe_strncpy(e.host_ip, "10.20.30.1", sizeof e.host_ip);
    safe_strncpy(e.atari_ip, "10.20.30.2", sizeof e.atari_ip);
    safe_strncpy(e.netmask, "255.255.255.0", sizeof e.netmask);
    for (auto [sub, text] : {std::pair{XIF_GET_IPHOST, "10.20.30.1"},
                             {XIF_GET_IPATARI, "10.20.30.2"},
                             {XIF_GET_NETMASK, "255.255.255.0"}}) {
        std::memset(MEMBaseDiff + BUF, 0xEE, 32);
        EXPECT_EQ(fn(sub, {2, BUF, 18}), (int32_t)strlen(text));
        EXPECT_STREQ((const char *)MEMBaseDiff + BUF, text);
        EXPECT_EQ(peek_b(BUF + 17), 0);
        EXPECT_EQ(peek_b(BUF + 18), 0xEE);
        // A short buffer cuts the copy; the answer is still the whole length.
        std::memset(MEMBaseDiff + BUF, 0xEE, 32);
        EXPECT_EQ(fn(sub, {2, BUF, 5}), (int32_t)strlen(text));
        EXPECT_EQ(std::string((const char *)MEMBaseDiff + BUF), std::string(text, 4));
        EXPECT_EQ(peek_b(BUF + 5), 0xEE);
    }
    // The range is one piece of write-valid memory; the fault names the buffer's start.
    for (uint32_t at : {4u, 0xDFFFF8u, 0xE00000u, RAM_END - 10})
        EXPECT_ACCESS_ERROR(fn(XIF_GET_IPHOST, {2, at, 18}), at, 0x40);
    EXPECT_EQ(fn(XIF_GET_IPHOST, {2, RAM_END - 17, 18}), 10);
    EXPECT_ACCESS_ERROR(fn(XIF_GET_IPHOST, {2, 0x1000000 - 8, 17}), 0x1000000 - 8, 0x20);
    // Past [ETH3]: 0, nothing written.
    std::memset(MEMBaseDiff + BUF, 0xEE, 32);
    for (uint32_t sub : {XIF_GET_IPHOST, XIF_GET_IPATARI, XIF_GET_NETMASK})
        EXPECT_EQ(fn(sub, {4, BUF, 18}), 0);
    EXPECT_EQ(fn(XIF_GET_IPHOST, {4, 4, 18}), 0);
    EXPECT_EQ(peek_b(BUF), 0xEE);

    // With translation on the string lands at the buffer's physical address.
    PageTables t(false, 0x100000, 0x140000);
    for (uint32_t p = 0; p < 0x100000; p += 0x1000)
        t.map(p, p);
    t.map(0x400000, 0x30000);
    t.enable();
    std::memset(MEMBaseDiff + 0x30000, 0xEE, 64);
    EXPECT_EQ(fn(XIF_GET_NETMASK, {2, 0x400010, 18}), 13);
    EXPECT_STREQ((const char *)MEMBaseDiff + 0x30010, "255.255.255.0");
    EXPECT_EQ(peek_b(0x30000), 0xEE);
    // An unmapped buffer: the translation's own access error.
    EXPECT_EQ(fault_of([&] { fn(XIF_GET_NETMASK, {2, 0x500000, 18}); }), 2);
}

TEST_F(EthernetTest, SetUpKeepsTheHandlersThatOpen) {
    scripts[2].open_result = false;
    create({0, 2});
    EXPECT_NE(eth->handler(0), nullptr);
    EXPECT_EQ(eth->handler(0)->ethX, 0);
    EXPECT_EQ(eth->handler(2), nullptr);
    EXPECT_EQ(scripts[2].deletes, 1);
    EXPECT_EQ(scripts[2].closes, 0);
    EXPECT_EQ(logged(XIF_READLENGTH, {2}), not_found(2));
    EXPECT_EQ(logged(XIF_READLENGTH, {0}), "");
    NFDestroy();
    EXPECT_EQ(scripts[0].closes, 1);
    EXPECT_EQ(scripts[0].deletes, 1);
}

// ---- The receive threads ----

class EthernetThreads : public EthernetTest {};

TEST_F(EthernetThreads, TimeOutAndErrorRaiseLevel3) {
    create({0});
    scripts[0].timeout();
    fn(XIF_START, {0});
    // The bit is set before the request is raised.
    ASSERT_TRUE(eventually([&] { return int3_requested(); }));
    EXPECT_EQ(pending(), 1u);
    EXPECT_EQ(fn(XIF_READLENGTH, {0}), 0);
    __atomic_and_fetch(&regs.spcflags, ~(uint32_t)SPC_INT3, __ATOMIC_ACQ_REL);
    scripts[0].error(-5);
    fn(XIF_IRQ, {1});
    ASSERT_TRUE(eventually([&] { return int3_requested(); }));
    EXPECT_EQ(pending(), 1u);
    EXPECT_EQ(fn(XIF_READLENGTH, {0}), -5);
}

TEST_F(EthernetThreads, AFrameStaysUntilItsAcknowledgement) {
    create({0});
    const Frame a = pattern(60, 1), b = pattern(1514, 2);
    scripts[0].frame(a);
    scripts[0].frame(b);
    fn(XIF_START, {0});
    await_pending(0);
    EXPECT_EQ(fetch(0), a);
    expect_held(a, 1);
    fn(XIF_IRQ, {1});
    await_pending(0);
    EXPECT_EQ(fetch(0), b);
}

// An acknowledgement with nothing pending, and a second one for the same frame, must not count for the
// next frame: that frame keeps its bit and its buffer until it is acknowledged itself.
TEST_F(EthernetThreads, StrayAcknowledgementsChangeNothing) {
    create({0});
    fn(XIF_START, {0});
    ASSERT_TRUE(eventually([&] { return scripts[0].active == 1; }));
    fn(XIF_IRQ, {1}); // before the first frame
    const Frame a = pattern(100, 3), b = pattern(200, 4), c = pattern(300, 5);
    scripts[0].frame(a);
    await_pending(0);
    expect_held(a, 1);

    fn(XIF_IRQ, {1});
    fn(XIF_IRQ, {1}); // the same frame once more
    scripts[0].frame(b);
    scripts[0].frame(c);
    await_pending(0);
    expect_held(b, 2);
    fn(XIF_IRQ, {1});
    await_pending(0);
    EXPECT_EQ(fetch(0), c);
}

TEST_F(EthernetThreads, OneThreadPerStartedInterface) {
    create({0});
    Script &s = scripts[0];
    fn(XIF_START, {0});
    fn(XIF_START, {0});
    ASSERT_TRUE(eventually([&] { return s.active == 1; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(s.max_active, 1);
    fn(XIF_STOP, {0});
    EXPECT_EQ(s.active, 0);
    fn(XIF_START, {0});
    fn(XIF_START, {0});
    ASSERT_TRUE(eventually([&] { return s.active == 1; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(s.max_active, 1);
    EXPECT_EQ(s.threads, 2);
}

// Stop needs no 2-second receive to run out, and a thread back from its receive after the stop raises
// nothing.
TEST_F(EthernetThreads, StopEndsTheThreadWhereverItWaits) {
    create({0});
    Script &s = scripts[0];
    fn(XIF_START, {0});
    ASSERT_TRUE(eventually([&] { return s.active == 1; }));
    EXPECT_LT(seconds_of([&] { fn(XIF_STOP, {0}); }), 1.0) << "in recv";
    EXPECT_EQ(s.active, 0);
    EXPECT_FALSE(int3_requested());
    EXPECT_EQ(pending(), 0u);

    s.frame(pattern(64, 7));
    fn(XIF_START, {0});
    await_pending(0);
    EXPECT_LT(seconds_of([&] { fn(XIF_STOP, {0}); }), 1.0) << "awaiting the acknowledgement";
    EXPECT_EQ(pending(), 0u);
    EXPECT_EQ(s.recv_calls, 2);
    EXPECT_FALSE(eth->handler(0)->receiveThread.joinable());
    // Acknowledging the stopped interface does nothing; stopping it again neither.
    EXPECT_EQ(logged(XIF_IRQ, {1}), "");
    fn(XIF_STOP, {0});
}

TEST_F(EthernetThreads, GuestResetStopsEveryInterface) {
    create({0, 2, 3});
    scripts[2].frame(pattern(64, 8));
    fn(XIF_START, {0});
    fn(XIF_START, {2});
    await_pending(2);
    ASSERT_TRUE(eventually([&] { return scripts[0].active == 1; }));
    NFReset();
    EXPECT_EQ(pending(), 0u);
    for (int n : {0, 2, 3}) {
        EXPECT_FALSE(eth->handler(n)->receiveThread.joinable()) << n;
        EXPECT_EQ(scripts[n].active, 0) << n;
    }
    EXPECT_EQ(scripts[3].recv_calls, 0);
    // Started again after the reset, interface 2 receives the next frame.
    const Frame next = pattern(70, 9);
    scripts[2].frame(next);
    fn(XIF_START, {2});
    await_pending(2);
    EXPECT_EQ(fetch(2), next);
}

TEST_F(EthernetThreads, TearDownStopsBeforeClose) {
    create({0, 1, 2, 3});
    scripts[1].frame(pattern(64, 10));
    for (uint32_t n = 0; n < 4; n++)
        fn(XIF_START, {n});
    await_pending(1);
    ASSERT_TRUE(eventually(
        [&] { return scripts[0].active == 1 && scripts[2].active == 1 && scripts[3].active == 1; }));
    const double took = seconds_of([] { NFDestroy(); });
    EXPECT_LT(took, 1.0);
    for (int n = 0; n < 4; n++) {
        EXPECT_EQ(scripts[n].closes, 1) << n;
        EXPECT_EQ(scripts[n].deletes, 1) << n;
        EXPECT_FALSE(scripts[n].recv_during_close) << n;
    }
}

// The guest driver of the guest library, run by the CPU loop: it echoes each frame and acknowledges
// each receive, a time-out without a send.
TEST_F(EthernetThreads, GuestDriverEchoesFrames) {
    Init680x0(); // the STOP wait's lock and condition
    create({0});
    const GuestImage img = load_image("ethernet_echo");
    const std::vector<Frame> frames = {pattern(60, 11), pattern(1514, 12), pattern(9000, 13),
                                       pattern(42, 14)};
    Script &s = scripts[0];
    s.frame(frames[0]);
    s.timeout();
    s.frame(frames[1]);
    s.error(-5);
    s.frame(frames[2]);
    s.frame(frames[3]);
    poke_l(img.sym("wanted"), 6);
    regs.pc = img.sym("_start");
    run_guest();
    EXPECT_EQ(regs.pc, img.sym("done")) << std::hex << regs.pc;
    EXPECT_EQ(peek_l(img.sym("handled")), 6u);
    EXPECT_EQ(peek_l(img.sym("sent")), 4u);
    EXPECT_EQ(s.sent_frames(), frames);
}

} // namespace
