// The physical map without FastRAM. A process of its own: the shared CPU fixture reserves 16 MB of
// FastRAM once per process, so this executable reserves its own block with reserve_guest_memory(0) and
// sets up only what the access path needs. Also the bounds of the reservation itself.
#include <cstring>
#include <string>

#include "mmu/mmu_support.h"

namespace {

class NoFastRam : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (RAMBaseHost == nullptr) {
            ASSERT_TRUE(reserve_guest_memory(0));
            InitMEM();
        }
    }
    void SetUp() override {
        std::memset(&regs, 0, sizeof regs);
        mmu_reset();
        mmu_set_tc(0);
        set_super(true);
        flush_phys_page_caches();
    }
};

TEST_F(NoFastRam, BlockLayout) {
    EXPECT_EQ(FastRAMSize, 0u);
    EXPECT_EQ(MEMBaseDiff, RAMBaseHost);
    EXPECT_EQ(ROMBaseHost, RAMBaseHost + 0xE00000);
    EXPECT_EQ(HWBaseHost, RAMBaseHost + 0xF00000);
    EXPECT_EQ(FastRAMBaseHost, RAMBaseHost + 0x1000000);
    MEMBaseDiff[0xFFFFFF] = 0x5A; // the block's last byte
    EXPECT_EQ(HWBaseHost[0xFFFFF], 0x5A);
}

TEST_F(NoFastRam, EverythingFrom16MBUpIsAnAccessError) {
    struct Case {
        uint32_t addr;
        bool super, write;
        int size;
        uint16_t ssw;
    } cases[] = {
        {0x1000000, true, false, 1, 0x0525},  {0x1000000, false, false, 4, 0x0501},
        {0x1000000, true, true, 4, 0x0405},   {0x1FFFFFF, false, true, 1, 0x0421},
        {0x7FFFF000, true, false, 2, 0x0545}, {0xFFEFFFFC, true, false, 4, 0x0505},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.addr));
        set_super(c.super);
        const Outcome o = attempt([&]() -> uint32_t {
            if (c.write) {
                if (c.size == 1)
                    mmu_put_byte(c.addr, 1);
                else
                    mmu_put_long(c.addr, 1);
                return 0;
            }
            return c.size == 1   ? mmu_get_byte(c.addr)
                   : c.size == 2 ? mmu_get_word(c.addr)
                                 : mmu_get_long(c.addr);
        });
        ASSERT_TRUE(o.fault);
        EXPECT_EQ(o.fault_addr, c.addr);
        EXPECT_EQ(o.ssw, c.ssw);
    }
    // Below it, ST-RAM and ROM as usual.
    mmu_put_long(0xDFFFFC, 0x01020304);
    EXPECT_EQ(mmu_get_long(0xDFFFFC), 0x01020304u);
    EXPECT_EQ(mmu_get_long(0xEFFFFC), do_get_mem_long(MEMBaseDiff + 0xEFFFFC));
}

// The I/O area is the last megabyte of the block: a word at its end is split, and its second byte, at
// 16 MB, faults instead of being read past the block.
TEST_F(NoFastRam, IoAreaEndAndMirror) {
    FakeDevice dev(0xFFFF00, 0x100);
    FakeDevice low(0xF00000, 0x10);
    DeviceOnBus on_bus(&dev, 0), on_bus2(&low, 1);
    EXPECT_EQ(mmu_get_long(0xFFFFFFFC), 0xA0FFFFFCu);
    EXPECT_EQ(mmu_get_byte(0xFFF00003), 0x03u);
    EXPECT_EQ(low.log.size(), 1u);
    for (bool instr : {false, true}) {
        const Outcome o = attempt([&] { return instr ? mmu_get_iword(0xFFFFFF) : mmu_get_word(0xFFFFFF); });
        ASSERT_TRUE(o.fault);
        EXPECT_EQ(o.fault_addr, 0xFFFFFFu);
        EXPECT_EQ(o.ssw, instr ? 0x0D46 : 0x0D45);
    }
    EXPECT_EQ(dev.log.back(), (FakeDevice::Access{'r', 1, 0xFFFFFF, 0xFF}));

    // The physical accessors.
    EXPECT_EQ(phys_get_long(0xFFFFFC), 0xA0FFFFFCu);
    EXPECT_EQ(phys_get_long(0xFFFFFFFC), 0xA0FFFFFCu);
    const Outcome r = attempt([] { return phys_get_long(0x1000000); });
    EXPECT_TRUE(r.fault);
    EXPECT_EQ(r.fault_addr, 0x1000000u);
    EXPECT_EQ(r.ssw, 0x100);
    const Outcome w = attempt([] {
        phys_put_long(0x1000000, 0);
        return 0u;
    });
    EXPECT_TRUE(w.fault);
    EXPECT_EQ(w.ssw, 0);
    EXPECT_FALSE(attempt([] { return phys_get_long(0xFFFFFD); }).fault); // I/O: the device decides
}

TEST_F(NoFastRam, ReservationRefusesBadSizes) {
    uint8_t *const block = RAMBaseHost;
    const int64_t MB = 1 << 20;
    struct Case {
        int64_t bytes;
        const char *message;
    } cases[] = {
        {-MB, "negative"},
        {-1, "negative"},
        {4065 * MB, "too large"},
        {(int64_t)1 << 40, "too large"},
        {MB + 4096, "whole number of megabytes"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(reserve_guest_memory(c.bytes)) << c.bytes;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(RAMBaseHost, block);
        EXPECT_EQ(FastRAMSize, 0u);
    }
}

// The largest FastRAM ends at 0xFF000000, where the physical accessors start folding addresses.
TEST_F(NoFastRam, LargestFastRamIsReachable) {
    release_guest_memory();
    EXPECT_EQ(RAMBaseHost, nullptr);
    EXPECT_EQ(FastRAMBaseHost, nullptr);
    const bool big = reserve_guest_memory((int64_t)FastRAMMaxSize);
    if (big) {
        InitMEM();
        EXPECT_EQ(FastRAMSize, 0xFE000000u);
        mmu_put_long(0xFEFFFFFC, 0xCAFEBABE);
        EXPECT_EQ(mmu_get_long(0xFEFFFFFC), 0xCAFEBABEu);
        EXPECT_EQ(phys_get_long(0xFEFFFFFC), 0xCAFEBABEu);
        EXPECT_TRUE(attempt([] { return mmu_get_byte(0xFF000000); }).fault);
        do_put_mem_long(MEMBaseDiff + 0x800, 0x600DCAFE);
        EXPECT_EQ(phys_get_long(0xFF000800), 0x600DCAFEu); // folded onto 0x800
        release_guest_memory();
    }
    ASSERT_TRUE(reserve_guest_memory(0));
    InitMEM();
    if (!big) GTEST_SKIP() << "the host refused a 4 GB reservation";
}

} // namespace
