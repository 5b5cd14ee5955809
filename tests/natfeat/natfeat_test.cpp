// The native-feature registry and calls, the guest-memory copies and the four small features.
#include <cstring>
#include <string>

#include "core/hardware.h"
#include "cpu/newcpu.h"
#include "driver_fixture.h"
#include "natfeat/guest_memory.h"
#include "natfeat/nf_base.h"
#include "natfeat/nf_basicset.h"

namespace {

// Runs the native-feature code against a registry built afresh by NFCreate for each test, after
// the base fixture's set-up. The tests place arguments or strings in guest memory, call in, then
// check the result, guest memory and any access error. The processor mode is shared state that
// decides what the guest may touch, so tests that depend on it set it first.
class NatFeatTest : public DriverTest {
  protected:
    // Lies in ST-RAM above the first 2 KB, so user mode can reach it as well.
    static constexpr uint32_t BUF = 0x12000;

    void SetUp() override {
        DriverTest::SetUp();
        NFCreate();
    }
    // Changes the mode in the CPU state and in the MMU together, so that privilege checks and
    // address checks agree. It stays in force until the next switch, and A7 is not exchanged.
    void set_user() {
        regs.s = 0;
        mmu_set_super(false);
    }
    void set_super() {
        regs.s = 1;
        mmu_set_super(true);
    }
};

TEST_F(NatFeatTest, RegistryHoldsTheFourteenFeaturesInIdOrder) {
    const struct {
        const char *name;
        bool super;
    } slots[] = {{"NF_NAME", false},   {"NF_VERSION", false},  {"NF_SHUTDOWN", true}, {"NF_STDERR", false},
                 {"BOOTSTRAP", false}, {"DEBUGPRINTF", false}, {"XHDI", true},        {"AUDIO", true},
                 {"fVDI", false},      {"HOSTFS", true},       {"ETHERNET", true},    {"CDROM", true},
                 {"JPEG", false},      {"CLIPBRD", false}};
    ASSERT_EQ(nf_objs_cnt, 14u);
    for (uint32_t i = 0; i < 14; i++) {
        EXPECT_STREQ(nf_objects[i]->name(), slots[i].name);
        EXPECT_EQ(nf_objects[i]->isSuperOnly(), slots[i].super) << slots[i].name;
        // An id is the slot's index plus one, shifted above the 20 bits that select the
        // sub-function: NF_VERSION in slot 1 gets 0x00200000. Zero is thus left to mean "not
        // found".
        EXPECT_EQ(id_of(slots[i].name), (i + 1) << 20) << slots[i].name;
    }
    EXPECT_EQ(NFGetDriver("fvdi"), nf_objects[8]);
    EXPECT_EQ(NFGetDriver("FVDI2"), nullptr);
    NFDestroy();
    for (NF_Base *f : nf_objects)
        EXPECT_EQ(f, nullptr);
}

TEST_F(NatFeatTest, LookupByName) {
    EXPECT_EQ(id_of("nF_nAmE"), 0x00100000u);
    EXPECT_EQ(id_of("NF_NAMEX"), 0u);
    EXPECT_EQ(id_of(""), 0u);
    // The whole 80-byte window must be readable, however short the name.
    poke_text(0x1FFFFD8, "NF_NAME");
    // The fault is reported at the window's last byte: 0x1FFFFD8 + 79 = 0x2000027.
    poke_l(ARGS, 0x1FFFFD8);
    EXPECT_ACCESS_ERROR(nf_get_id(ARGS), 0x2000027, 0x120);
    set_user();
    poke_l(ARGS, 0x100);
    EXPECT_ACCESS_ERROR(nf_get_id(ARGS), 0x100, 0x120);
}

TEST_F(NatFeatTest, CallsAndParameters) {
    EXPECT_EQ(call(0x00F00000, {}), 0) << "slot 14 is empty";
    EXPECT_EQ(call(0, {}), 0);
    EXPECT_EQ(call(0x00200005, {}), 0x00010000) << "NF_VERSION, any sub-function";
    poke_l(ARGS, 0x00200000);
    poke_l(ARGS + 12, 0xA5A5A5A5);
    nf_call(ARGS, true);
    // Parameters are longs that follow the id, so parameter i is at ARGS + 4 + 4 * i and parameter
    // 2 is the long at offset 12. A negative index yields 0, not the id in front of them.
    EXPECT_EQ(nf_getparameter(2), 0xA5A5A5A5u);
    EXPECT_EQ(nf_getparameter(-1), 0u);

    // A supervisor-only feature from user mode: privilege violation, nothing done.
    try {
        call(0x00300000, {}, false);
        FAIL() << "no privilege violation";
    } catch (m68k_exception &e) {
        EXPECT_EQ(e.prb, 8);
    }
    EXPECT_EQ(quit_program, 0);
    EXPECT_EQ(call(0x00300000, {}, true), 0);
    EXPECT_EQ(quit_program, 1) << "NF_SHUTDOWN asks the loop to quit";
    // Withdraws the quit request, which would otherwise outlast this test in the emulator's state.
    quit_program = 0;
    SPCFLAGS_CLEAR(SPC_BREAK);
}

TEST_F(NatFeatTest, HooksChangeOnlyD0) {
    poke_l(0x7000, 0x00200000); // the stack: return address at A7, then the id
    for (int i = 0; i < 8; i++) {
        regs.d[i] = 0x100 + i;
        regs.a[i] = 0x200 + i;
    }
    regs.a[7] = 0x7000 - 4;
    regflags.cznv = FLAGVAL_Z | FLAGVAL_C;
    // regs.sr is composed from the separate flags, so it must be rebuilt before it is saved here
    // and again before the comparison below.
    MakeSR();
    const uint16_t sr = regs.sr;
    m68k_natfeat_call();
    EXPECT_EQ(regs.d[0], 0x00010000u);
    for (int i = 1; i < 8; i++)
        EXPECT_EQ(regs.d[i], 0x100u + i);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(regs.a[i], 0x200u + i);
    MakeSR();
    EXPECT_EQ(regs.sr, sr);

    // A refused call leaves D0 as it was.
    poke_l(0x7000, 0x00300000);
    // A marker that differs from any plausible result, so a store to D0 before the privilege check
    // would show.
    regs.d[0] = 0x1234;
    set_user();
    regs.a[7] = 0x7000 - 4;
    EXPECT_THROW(m68k_natfeat_call(), m68k_exception);
    EXPECT_EQ(regs.d[0], 0x1234u);
}

TEST_F(NatFeatTest, CopyRangeTests) {
    // Zero cannot serve as the marker, because address 0 is the expected fault of the reset-vector
    // write.
    constexpr uint32_t OK = 0xFFFFFFFF; // no fault expected
    const struct Case {
        const char *what;
        bool write, super;
        uint32_t addr;
        size_t len;
        uint32_t fault;
    } cases[] = {
        {"read the reset vectors", false, true, 0, 8, OK},
        {"write the reset vectors", true, true, 0, 8, 0},
        {"write from 8", true, true, 8, 8, OK},
        {"user read in the first 2 KB", false, false, 0x7F0, 0x20, 0x7F0},
        {"user write in the first 2 KB", true, false, 0x700, 4, 0x700},
        {"user write from 0x800", true, false, 0x800, 4, OK},
        {"write past ST-RAM", true, true, 0xDFFFF0, 32, 0xE0000F},
        {"read the ROM", false, true, 0xE00000, 16, OK},
        {"write the ROM", true, true, 0xE00000, 16, 0xE00000},
        {"write from ST-RAM across ROM and I/O into FastRAM", true, true, 0xDFFF00, 0x300000, 0xE00000},
        {"write into FastRAM", true, false, 0x1000000, 0x1000000, OK},
        {"write past FastRAM", true, true, RAM_END - 3, 8, RAM_END + 4},
        {"read from I/O into FastRAM", false, false, 0xFFFF00, 0x200, OK},
        {"read wrapping past 4 GB", false, true, 0x1000, 0xFFFFF001, RAM_END + 1},
        {"write wrapping past 4 GB", true, true, 0x1000, 0xFFFFFFFF, 0xE00000},
        {"zero length in the I/O area", true, false, 0xF00000, 0, OK},
    };
    // The expected address is the first byte if that is refused, otherwise the last byte: 0xDFFFF0
    // + 32 - 1 = 0xE0000F. If both ends are accessible, it is the first refused byte between them,
    // as in the write from 0xDFFF00, which ends in FastRAM but meets the ROM at 0xE00000. Ranges
    // that wrap past 4 GB follow the same rule.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.super)
            set_super();
        else
            set_user();
        if (c.fault == OK && c.write)
            EXPECT_NO_THROW(check_guest_write(c.addr, c.len));
        else if (c.fault == OK)
            EXPECT_NO_THROW(check_guest_read(c.addr, c.len));
        else if (c.write)
            EXPECT_ACCESS_ERROR(check_guest_write(c.addr, c.len), c.fault, 0x20);
        else
            EXPECT_ACCESS_ERROR(check_guest_read(c.addr, c.len), c.fault, 0x120);
    }
}

TEST_F(NatFeatTest, CopiesMoveNothingWhenTheyFault) {
    poke_l(0xDFFFF0, 0x11111111);
    const std::string src(32, 'z');
    // The first 16 bytes would fit into ST-RAM, so the unchanged long below shows that the whole
    // range is checked before anything is copied.
    EXPECT_ACCESS_ERROR(Host2Atari_memcpy(0xDFFFF0, src.data(), src.size()), 0xE0000F, 0x20);
    EXPECT_EQ(peek_l(0xDFFFF0), 0x11111111u);

    ROMBaseHost[0] = 0x5A;
    std::vector<uint8_t> out(16);
    Atari2Host_memcpy(out.data(), 0xE00000, 16);
    EXPECT_EQ(out[0], 0x5A) << "ROM bytes are readable";
}

TEST_F(NatFeatTest, SafeStringCopies) {
    std::memset(MEMBaseDiff + BUF, 0x77, 16);
    Host2AtariSafeStrncpy(BUF, "abc", 8);
    // The count is filled exactly: three characters, then five zeros, with the ninth byte
    // untouched. With a count of 3, the terminator takes the last place and "c" is dropped.
    EXPECT_EQ(std::memcmp(MEMBaseDiff + BUF, "abc\0\0\0\0\0\x77", 9), 0);
    Host2AtariSafeStrncpy(BUF, "abc", 3);
    EXPECT_EQ(std::memcmp(MEMBaseDiff + BUF, "ab\0", 3), 0);

    poke_text(RAM_END - 99, "short");
    char host[2048];
    // The check covers the full count and not just the string, so 2048 bytes fault although
    // "short" ends well inside RAM. A count of 100 ends exactly at RAM_END, the last valid byte.
    EXPECT_ACCESS_ERROR(Atari2HostSafeStrncpy(host, RAM_END - 99, sizeof host), RAM_END - 99 + 2047, 0x120);
    Atari2HostSafeStrncpy(host, RAM_END - 99, 100);
    EXPECT_STREQ(host, "short");
}

TEST_F(NatFeatTest, WriteAtariInt32) {
    HWInit();
    WriteAtariInt32(0xFFFFFA20, 0x000000C0); // the MFP through the I/O mirror
    // The long is stored high byte first from 0xFFFA20, which puts its low byte, 0xC0, at
    // 0xFFFA23.
    EXPECT_EQ(HWget_b(0xFFFA23), 0xC0);
    WriteAtariInt32(0xFF012340, 0xCAFEF00D);
    EXPECT_EQ(peek_l(0x12340), 0xCAFEF00Du) << "folded to 24 bits";
    EXPECT_ACCESS_ERROR(WriteAtariInt32(0xE00000, 1), 0xE00000, 0);
    HWExit();

    // A write to the first 2 KB in supervisor mode leaves no cache behind that user mode could use.
    flush_phys_page_caches();
    WriteAtariInt32(0x100, 1);
    const uint32_t before = peek_l(0x104);
    set_user();
    // 0x104 shares a page with the supervisor write to 0x100, so a cached translation left by that
    // write would let this one through.
    EXPECT_ACCESS_ERROR(WriteAtariInt32(0x104, 2), 0x104, 0);
    EXPECT_EQ(peek_l(0x104), before);
}

TEST_F(NatFeatTest, NfName) {
    std::memset(MEMBaseDiff + BUF, 0x77, 64);
    EXPECT_EQ(call(0x00100000, {BUF, 16}), 6);
    EXPECT_STREQ((char *)MEMBaseDiff + BUF, "Velkor");
    // The result is the full name's length even when the copy is cut. A size of 4 yields two
    // characters and a terminator.
    EXPECT_EQ(call(0x00100000, {BUF, 4}), 6);
    EXPECT_STREQ((char *)MEMBaseDiff + BUF, "Ve");
    EXPECT_EQ(call(0x00100007, {BUF, 64}), (int32_t)strlen("Unimplemented NF_NAME sub-id"));
    EXPECT_EQ(call(0x00100001, {BUF, 64}), (int32_t)strlen(nf_long_name()));
    EXPECT_STREQ((char *)MEMBaseDiff + BUF, nf_long_name());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the host part open.
    EXPECT_EQ(std::string(nf_long_name()).rfind("Velkor " VELKOR_VERSION " (Host: ", 0), 0u);

    MEMBaseDiff[BUF] = 0x77;
    EXPECT_EQ(call(0x00100000, {BUF, 1}), 6);
    EXPECT_EQ(MEMBaseDiff[BUF], 0x77) << "a buffer below 2 bytes gets nothing";

    // From user mode, a buffer that would reach from ST-RAM over the ROM into FastRAM is refused.
    set_user();
    const uint8_t rom0 = ROMBaseHost[0];
    // Both ends of this buffer are in writable RAM, and "Velkor" is far shorter than the size
    // given. The refusal comes from checking the whole stretch the guest named, which includes the
    // ROM.
    EXPECT_ACCESS_ERROR(call(0x00100000, {0xDFFFFC, 0x300000}, false), 0xE00000, 0x20);
    EXPECT_EQ(ROMBaseHost[0], rom0);
}

TEST_F(NatFeatTest, NfStdErrPrintsAtMost2047Characters) {
    std::memset(MEMBaseDiff + TEXT, 'x', 3000);
    // The guest string ends only after 3000 characters, so it is the limit that stops the output.
    // The result counts what was printed, not the string's length.
    MEMBaseDiff[TEXT + 3000] = 0;
    testing::internal::CaptureStderr();
    const int32_t n = call(0x00400000, {TEXT});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(2047, 'x'));
    EXPECT_EQ(n, 2047);
}

} // namespace
