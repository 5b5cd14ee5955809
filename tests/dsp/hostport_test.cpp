// The DSP's memory map, data ROMs, reset values and host port from both sides.
#include "dsp_fixture.h"

#include "hardware/dsp.h"

using HostPort = DspCore;

TEST_F(HostPort, ResetValues) {
    core->reg[DSP_REG_SR] = 0x1234;
    core->host_regs[CPU_HOST_ICR] = 0x18;
    dsp_core_reset(core.get());
    EXPECT_EQ(host_read(CPU_HOST_ISR), 0x06);
    EXPECT_EQ(host_read(CPU_HOST_CVR), 0x12);
    EXPECT_EQ(host_read(CPU_HOST_IVR), 0x0F);
    EXPECT_EQ(host_read(4), 0);
    EXPECT_EQ(host_read(CPU_HOST_ICR), 0x18); // ICR keeps its value
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0xFFE9), 0x02u);
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0xFFFF), 0u);
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0xFFFE), 0xFFFFu);
    EXPECT_EQ(reg(DSP_REG_SR), 0u);
    EXPECT_EQ(reg(DSP_REG_OMR), 2u);
    EXPECT_EQ(reg(DSP_REG_SP), 0u);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(reg(DSP_REG_M0 + i), 0xFFFFu);
    EXPECT_EQ(core->running, 0);
    EXPECT_EQ(core->irq_vector, 0xFFFFFFFFu);
}

TEST_F(HostPort, DataRomsAndExternalRamAliasing) {
    struct {
        int space;
        uint32_t address, value;
    } const roms[] = {
        {1, 0x100, 0},        {1, 0x140, 0x7FFFFF}, {1, 0x180, 0},        {0, 0x100, 0x7D7C00},
        {0, 0x10F, 0x417C00}, {0, 0x110, 0x3E7C00}, {0, 0x17F, 0},        {0, 0x180, 0x158000},
        {0, 0x181, 0x148000}, {0, 0x184, 0x118000}, {0, 0x188, 0x1D8000}, {0, 0x190, 0x0AC000},
        {0, 0x1C0, 0x158000}, {0, 0x1FF, 0x035000},
    };
    // DE clear: the same addresses are external RAM.
    write_memory_raw(DSP_SPACE_Y, 0x140, 0x111111);
    write_memory_raw(DSP_SPACE_X, 0x100, 0x222222);
    EXPECT_EQ(read_memory(DSP_SPACE_Y, 0x140), 0x111111u);
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0x100), 0x222222u);
    reg(DSP_REG_OMR) |= 4;
    for (const auto &r : roms)
        EXPECT_EQ(read_memory(r.space, r.address), r.value) << r.space << ":" << std::hex << r.address;
    write_memory_raw(DSP_SPACE_Y, 0x140, 0); // ROM: not written
    EXPECT_EQ(read_memory(DSP_SPACE_Y, 0x140), 0x7FFFFFu);
    reg(DSP_REG_OMR) &= ~4u;
    EXPECT_EQ(read_memory(DSP_SPACE_Y, 0x140), 0x111111u);

    // X reaches at a the word that Y and P reach at a + $4000; everything repeats every 32K words.
    write_memory_raw(DSP_SPACE_X, 0x0300, 0xABCDEF);
    EXPECT_EQ(read_memory(DSP_SPACE_Y, 0x4300), 0xABCDEFu);
    EXPECT_EQ(read_memory(DSP_SPACE_P, 0x4300), 0xABCDEFu);
    EXPECT_EQ(read_memory(DSP_SPACE_Y, 0xC300), 0xABCDEFu);
    write_memory_raw(DSP_SPACE_P, 0x8250, 0x1234567); // cut to 24 bits
    EXPECT_EQ(read_memory(DSP_SPACE_Y, 0x0250), 0x234567u);
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0x4250), 0x234567u);
    // Internal RAMs are separate per space; P's reaches $1FF.
    write_memory_raw(DSP_SPACE_X, 0x10, 1);
    write_memory_raw(DSP_SPACE_Y, 0x10, 2);
    write_memory_raw(DSP_SPACE_P, 0x10, 3);
    write_memory_raw(DSP_SPACE_P, 0x1F0, 4);
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0x10), 1u);
    EXPECT_EQ(read_memory(DSP_SPACE_Y, 0x10), 2u);
    EXPECT_EQ(read_memory(DSP_SPACE_P, 0x10), 3u);
    EXPECT_EQ(read_memory(DSP_SPACE_P, 0x1F0), 4u);
    EXPECT_EQ(read_memory(DSP_SPACE_Y, 0x1F0), 0u);
}

// Word and long accesses reach the port as bytes in ascending order, through the device.
TEST(HostPortDevice, LongWritesThroughTheBusDevice) {
    auto dev = std::make_unique<DSP>(0xFFA200, 8);
    dsp_core_state *s = &dev->state;
    s->hsr = 1u << DSP_HSR_HTDE;
    s->host_regs[CPU_HOST_ISR] = 0x06;
    s->running = 1; // as after a bootstrap; this device has no thread, its wake-ups do nothing
    dsp_core = s;
    dev->handleWriteL(0xFFA204, 0x00123456);
    EXPECT_EQ(s->hrx, 0x123456u);
    EXPECT_TRUE(s->hsr & 1);
    EXPECT_EQ(dev->handleRead(0xFFA202) & 0x07, 0x02); // TXDE set, TRDY clear, RXDF clear
    dev->handleWriteL(0xFFA204, 0x00654321);
    EXPECT_EQ(dev->handleRead(0xFFA202) & 0x02, 0); // the second word waits
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0xFFEB), 0x123456u);
    EXPECT_EQ(s->hrx, 0x654321u);
    EXPECT_EQ(dev->handleRead(0xFFA202) & 0x02, 0x02);
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0xFFEB), 0x654321u);
    EXPECT_FALSE(s->hsr & 1);
    EXPECT_EQ(dev->handleRead(0xFFA202) & 0x07, 0x06); // TRDY back
    dsp_core = nullptr;
}

TEST_F(HostPort, DspToHostWaitsForTheRead) {
    write_memory_raw(DSP_SPACE_X, 0xFFEB, 0x0A0B0C);
    EXPECT_EQ(host_read(CPU_HOST_ISR) & 1, 1);
    EXPECT_TRUE(core->hsr & (1 << DSP_HSR_HTDE));
    write_memory_raw(DSP_SPACE_X, 0xFFEB, 0x0D0E0F);
    EXPECT_FALSE(core->hsr & (1 << DSP_HSR_HTDE));
    EXPECT_EQ(host_receive(), 0x0A0B0Cu);
    EXPECT_TRUE(core->hsr & (1 << DSP_HSR_HTDE));
    EXPECT_EQ(host_read(CPU_HOST_ISR) & 1, 1);
    EXPECT_EQ(host_receive(), 0x0D0E0Fu);
    EXPECT_EQ(host_read(CPU_HOST_ISR) & 1, 0);
}

// Words waiting in both directions at once: each side gets the other's words, in order, never its own.
TEST_F(HostPort, FullDuplexLosesAndEchoesNothing) {
    host_send(0x111111);                             // into HRX
    host_send(0x222222);                             // waits in the 68k's transmit bytes
    write_memory_raw(DSP_SPACE_X, 0xFFEB, 0xAAAAAA); // into the 68k's receive bytes
    write_memory_raw(DSP_SPACE_X, 0xFFEB, 0xBBBBBB); // waits in HTX
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0xFFEB), 0x111111u);
    EXPECT_EQ(host_receive(), 0xAAAAAAu);
    host_send(0x333333);
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0xFFEB), 0x222222u);
    write_memory_raw(DSP_SPACE_X, 0xFFEB, 0xCCCCCC);
    EXPECT_EQ(host_receive(), 0xBBBBBBu);
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0xFFEB), 0x333333u);
    EXPECT_EQ(host_receive(), 0xCCCCCCu);
    EXPECT_EQ(host_read(CPU_HOST_ISR) & 0x07, 0x06);
    EXPECT_EQ(core->hsr & 3, 2u);
}

TEST_F(HostPort, FlagsAndHostCommand) {
    host_write(CPU_HOST_ICR, 0x18);
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0xFFE9) & 0x18, 0x18u);
    host_write(CPU_HOST_ICR, 0x0C);
    EXPECT_EQ(host_read(CPU_HOST_ICR), 0x08); // bit 2 is not stored
    EXPECT_EQ(read_memory(DSP_SPACE_X, 0xFFE9) & 0x18, 0x08u);
    write_memory_raw(DSP_SPACE_X, 0xFFE8, 0x18);
    EXPECT_EQ(host_read(CPU_HOST_ISR) & 0x18, 0x18);
    const uint32_t hsr = core->hsr;
    write_memory_raw(DSP_SPACE_X, 0xFFE9, 0xFF);
    EXPECT_EQ(core->hsr, hsr);
    host_write(CPU_HOST_ISR, 0xFF); // ignored
    EXPECT_EQ(host_read(CPU_HOST_ISR), 0x1E);
    host_write(CPU_HOST_CVR, 0xE5);
    EXPECT_EQ(host_read(CPU_HOST_CVR), 0x85);
    EXPECT_TRUE(core->hsr & (1 << DSP_HSR_HCP));
}

TEST_F(HostPort, BootstrapFillsInternalProgramRam) {
    core->running = 0;
    for (uint32_t i = 0; i < 100; i++)
        host_send(0x100000 + i);
    EXPECT_EQ(core->boot_count, 100);
    dsp_core_reset(core.get()); // a reset mid-way restarts at word 0
    for (uint32_t i = 0; i < 511; i++)
        host_send(0x200000 + i);
    EXPECT_EQ(core->running, 0);
    EXPECT_EQ(host_read(CPU_HOST_ISR), 0x06); // ISR and HSR do not change
    host_send(0x2001FF);
    EXPECT_EQ(core->running, 1);
    for (uint32_t i = 0; i < 512; i++)
        ASSERT_EQ(read_memory(DSP_SPACE_P, i), 0x200000 + i) << i;
    // Later words are transmissions.
    host_send(0x777777);
    EXPECT_EQ(core->hrx, 0x777777u);
    EXPECT_EQ(read_memory(DSP_SPACE_P, 0), 0x200000u);
}
