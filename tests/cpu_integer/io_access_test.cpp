// Operands in the I/O area: a read-modify-write reaches the device as one read and then one write, and
// CLR only writes, so a register whose read has side effects is not read by it.
#include "integer_cases.h"
#include "mmu/mmu_support.h"

using namespace integer;

namespace {

class IoAccess : public IntegerTest {};

TEST_F(IoAccess, EachInstructionMakesItsOwnDeviceAccessesOnly) {
    using A = FakeDevice::Access;
    constexpr uint32_t REG = 0xFF8800; // FakeDevice reads give the low bits of the address
    const struct {
        const char *name;
        std::vector<uint16_t> code;
        std::vector<A> log;
    } cases[] = {
        {"CLR.W (A0)", {0x4250}, {{'w', 2, REG, 0}}},
        {"CLR.L (A0)", {0x4290}, {{'w', 4, REG, 0}}},
        {"CLR.B (xxx).L", {0x4239, 0x00FF, 0x8801}, {{'w', 1, REG + 1, 0}}},
        {"ADDI.W #1,(A0)", {0x0650, 0x0001}, {{'r', 2, REG, 0x8800}, {'w', 2, REG, 0x8801}}},
        {"NOT.B (A0)", {0x4610}, {{'r', 1, REG, 0x00}, {'w', 1, REG, 0xFF}}},
        {"TAS (A0)", {0x4AD0}, {{'r', 1, REG, 0x00}, {'w', 1, REG, 0x80}}},
        {"TST.W (A0)", {0x4A50}, {{'r', 2, REG, 0x8800}}},
        // An absolute short address is sign-extended: 0x8800 is 0xFFFF8800, the mirror of the I/O area.
        {"TST.W (0x8800).W", {0x4A78, 0x8800}, {{'r', 2, REG, 0x8800}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FakeDevice dev(REG, 4);
        DeviceOnBus on_bus(&dev);
        regs.a[0] = REG;
        exec(c.code);
        EXPECT_EQ(at_vector(), -1);
        EXPECT_EQ(regs.pc, CODE + 2 * c.code.size());
        EXPECT_EQ(dev.log, c.log);
    }
}

} // namespace
