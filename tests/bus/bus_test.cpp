// The I/O bus: which device an access reaches, the bus error of an unclaimed address, the order in which
// the table is built, reset and destroyed, and the register map of the real table.
#include <cstring>
#include <string>
#include <vector>

#include "core/hardware.h"
#include "hardware/mfp.h"
#include "hardware/scc.h"
#include "hardware/videl.h"
#include "support/cpu_fixture.h"

namespace {

// One log shared by every fake device and by make_fake, so a single comparison covers both what
// happened and in which order. It lives outside the devices because their destructors still write
// to it.
std::vector<std::string> events;

// Records every access it receives; the word and long forms are BASE_IO's, so they arrive as bytes.
class FakeDevice : public BASE_IO {
  public:
    FakeDevice(int id, uint32_t base, uint32_t size) : BASE_IO(base, size), id(id) {}
    ~FakeDevice() override { events.push_back("delete " + std::to_string(id)); }
    void reset() override { events.push_back("reset " + std::to_string(id)); }
    // The value read is the low byte of the address. A word read therefore shows which two bytes
    // it was put together from, and in which order.
    uint8_t handleRead(uint32_t a) override {
        events.push_back(std::to_string(id) + " rb " + hex(a));
        return (uint8_t)a;
    }
    void handleWrite(uint32_t a, uint8_t v) override {
        events.push_back(std::to_string(id) + " wb " + hex(a) + "=" + hex(v));
    }
    static std::string hex(uint32_t v) {
        char b[16];
        snprintf(b, sizeof b, "%x", v);
        return b;
    }
    int id;
};

// Swaps the global device table for an empty one during each test, so that a test owns whatever it
// puts into the slots.
class BusTest : public CpuTest {
  protected:
    void SetUp() override {
        CpuTest::SetUp();
        // Only the pointers are saved; the devices behind them stay alive. Without the clearing
        // that follows, TearDown would delete them as if the test had made them.
        std::memcpy(saved, vlkhw, sizeof saved);
        std::memset(vlkhw, 0, sizeof vlkhw);
        events.clear();
    }
    void TearDown() override {
        // Deletion has to come before the saved pointers return. Slots that are null, for instance
        // after HWExit, pass through harmlessly.
        for (BASE_IO *&d : vlkhw) {
            delete d;
            d = nullptr;
        }
        std::memcpy(vlkhw, saved, sizeof saved);
    }
    BASE_IO *saved[VLKHW_COUNT];
};

TEST_F(BusTest, FirstClaimerInTableOrderTakesTheAccess) {
    // Device 3 covers ff8000 to ff800f and device 5 covers ff8008 to ff8017. Address ff800a lies
    // in both and goes to the lower slot; ff8012 lies in device 5 alone.
    vlkhw[3] = new FakeDevice(3, 0xFF8000, 0x10);
    vlkhw[5] = new FakeDevice(5, 0xFF8008, 0x10); // overlaps the upper half of device 3
    HWget_b(0xFF800A);
    HWget_b(0xFF8012);
    EXPECT_EQ(events, (std::vector<std::string>{"3 rb ff800a", "5 rb ff8012"}));
}

TEST_F(BusTest, OnlyTheStartAddressIsTested) {
    vlkhw[0] = new FakeDevice(0, 0xFFFA00, 0x30);
    // A long write at the last two bytes of the range goes wholly to the device, high byte first.
    HWput_l(0xFFFA2E, 0x11223344);
    EXPECT_EQ(events, (std::vector<std::string>{"0 wb fffa2e=11", "0 wb fffa2f=22", "0 wb fffa30=33",
                                                "0 wb fffa31=44"}));
    events.clear();
    // The read starts at the last claimed byte, fffa2f, and takes its second byte from fffa30, one
    // past the range: 0x2F, then 0x30.
    EXPECT_EQ(HWget_w(0xFFFA2F), 0x2F30);
    EXPECT_EQ(events, (std::vector<std::string>{"0 rb fffa2f", "0 rb fffa30"}));
}

TEST_F(BusTest, UnclaimedAddressIsABusErrorThatRecordsOnlyTheAddress) {
    vlkhw[0] = new FakeDevice(0, 0xFFFA00, 0x30);
    regs.mmu_ssw = 0x1234;
    // fffa30 is base plus size, the first address past the device, so the end of a range is
    // exclusive.
    for (uint32_t a : {0xFF8100u, 0xFFFA30u}) {
        try {
            HWput_w(a, 0xBEEF);
            FAIL() << "no bus error at " << std::hex << a;
        } catch (m68k_exception &e) {
            EXPECT_EQ(e.prb, 2);
            EXPECT_EQ(regs.mmu_fault_addr, a);
            EXPECT_EQ(regs.mmu_ssw, 0x1234) << "the bus leaves the SSW to the access path";
        }
    }
    EXPECT_TRUE(events.empty());
}

// Through the MMU's slow path the access error carries a fresh SSW for this access.
TEST_F(BusTest, UnclaimedAddressFromTheCpuGetsAFreshSsw) {
    // All bits are set beforehand, so any bit left over from the old value would show in the
    // result.
    regs.mmu_ssw = 0xFFFF;
    EXPECT_THROW(mmu_get_byte(0xFF8100), m68k_exception);
    EXPECT_EQ(regs.mmu_fault_addr, 0xFF8100u);
    // 0x100 marks a read, 0x20 a byte and 5 supervisor data. The word write below has no read bit
    // and gives 0x40 + 5.
    EXPECT_EQ(regs.mmu_ssw, 0x125) << "supervisor data, byte, read";
    regs.mmu_ssw = 0xFFFF;
    EXPECT_THROW(mmu_put_word(0xFF8100, 1), m68k_exception);
    EXPECT_EQ(regs.mmu_ssw, 0x45) << "supervisor data, word, write";
}

// A table row's maker receives just base and size, so the device number has to be a template
// argument to reach the log.
template <int N> BASE_IO *make_fake(uint32_t base, uint32_t size) {
    events.push_back("build " + std::to_string(N));
    return new FakeDevice(N, base, size);
}

TEST_F(BusTest, BuiltInTheMapsOrderResetAndDestroyedInTableOrder) {
    DeviceRow map[VLKHW_COUNT];
    // These 17 makers and the expected build list further down must grow together with
    // VLKHW_COUNT; a slot without an initializer would hold a null maker.
    BASE_IO *(*makers[VLKHW_COUNT])(uint32_t, uint32_t) = {
        make_fake<0>,  make_fake<1>,  make_fake<2>,  make_fake<3>,  make_fake<4>,  make_fake<5>,
        make_fake<6>,  make_fake<7>,  make_fake<8>,  make_fake<9>,  make_fake<10>, make_fake<11>,
        make_fake<12>, make_fake<13>, make_fake<14>, make_fake<15>, make_fake<16>};
    for (int i = 0; i < VLKHW_COUNT; i++)
        map[i] = {"fake", 0xF00000u + 0x100u * i, 0x10, makers[i], nullptr};

    HWInit(map, vlkhw_build_order);
    HWReset();
    HWExit();
    std::vector<std::string> expected;
    // Row 16 is built before rows 14 and 15, while reset and deletion follow the plain index.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 14, 15})
        expected.push_back("build " + std::to_string(i));
    for (int i = 0; i < VLKHW_COUNT; i++)
        expected.push_back("reset " + std::to_string(i));
    for (int i = 0; i < VLKHW_COUNT; i++)
        expected.push_back("delete " + std::to_string(i));
    EXPECT_EQ(events, expected);
    for (BASE_IO *d : vlkhw)
        EXPECT_EQ(d, nullptr);
}

TEST_F(BusTest, RealMapRowsDoNotOverlap) {
    for (int i = 0; i < VLKHW_COUNT; i++)
        for (int j = i + 1; j < VLKHW_COUNT; j++) {
            const DeviceRow &a = vlkhw_map[i], &b = vlkhw_map[j];
            // Ranges are half open, so a row may begin exactly where another ends.
            EXPECT_FALSE(a.base < b.base + b.size && b.base < a.base + a.size) << a.name << " and " << b.name;
        }
}

TEST_F(BusTest, RealTableRoutesByTheRegisterMap) {
    HWInit();
    EXPECT_EQ(getModule(0xFFFA01), (BASE_IO *)getMFP());
    // The claim starts at the odd address, so its even neighbour ff8c80 belongs to no device.
    EXPECT_EQ(getModule(0xFF8C81), (BASE_IO *)getSCC());
    EXPECT_EQ(getModule(0xFF8C80), nullptr);
    EXPECT_EQ(getModule(0xFF9800), (BASE_IO *)getVIDEL()) << "palette claim";
    EXPECT_EQ(getModule(0xFF9BFF), (BASE_IO *)getVIDEL());
    EXPECT_EQ(getModule(0xFF9C00), nullptr);
    EXPECT_EQ(vlkhw[0], (BASE_IO *)mfp);
    EXPECT_EQ(vlkhw[14], (BASE_IO *)scc);

    // Row 15 is plain memory of the guest block, high byte first.
    HWput_w(0xFA0000, 0xCAFE);
    EXPECT_EQ(peek_b(0xFA0000), 0xCA);
    EXPECT_EQ(peek_b(0xFA0001), 0xFE);
    EXPECT_EQ(HWget_w(0xFA0000), 0xCAFE);

    HWExit();
    EXPECT_EQ(getMFP(), nullptr);
    EXPECT_EQ(getVIDEL(), nullptr);
    for (BASE_IO *d : vlkhw)
        EXPECT_EQ(d, nullptr);
}

TEST_F(BusTest, TimerCPeriodInWholeMilliseconds) {
    HWInit();
    struct Case {
        uint8_t tcdcr, tcdr;
        unsigned ms;
    } cases[] = {
        {0x50, 192, 5},  // TOS's 200 Hz
        {0x50, 100, 2},  // 384 Hz
        {0x50, 0, 5},    // data 0 counts as 192
        {0x10, 192, 0},  // 3200 Hz: faster than 1 kHz
        {0x70, 255, 20}, // 12288 / 255 = 48 Hz
        {0x00, 192, 5},  // stopped: 38400 Hz clock
    };
    // Bits 4 to 6 of TCDCR choose the clock and TCDR divides it; the period is cut to whole
    // milliseconds. With 0x50 the clock is 38400 Hz, so data 100 gives 384 Hz, 2.6 ms, and the
    // result 2.
    for (const Case &c : cases) {
        HWput_b(0xFFFA1D, c.tcdcr);
        HWput_b(0xFFFA23, c.tcdr);
        EXPECT_EQ(getMFP()->timerC_ms_ticks(), c.ms)
            << std::hex << "TCDCR " << +c.tcdcr << " TCDR " << +c.tcdr;
    }
    HWExit();
}

} // namespace
