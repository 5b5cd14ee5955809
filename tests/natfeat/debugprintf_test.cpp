// DEBUGPRINTF: the formatter's conversions, widths and flags to their exact text and count, the guest
// strings it copies, and the width bound.
#include <string>

#include "driver_fixture.h"

namespace {

class DebugPrintfTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        NFCreate();
        id = id_of("DEBUGPRINTF");
    }
    // Prints `format` with the values; answers what reached standard error, and the count in `count`.
    std::string print(const std::string &format, std::initializer_list<uint32_t> values, int32_t &count,
                      bool super = true) {
        poke_text(0x30000, format);
        std::vector<uint32_t> params{0x30000};
        params.insert(params.end(), values);
        poke_l(ARGS, id);
        for (size_t i = 0; i < params.size(); i++)
            poke_l(ARGS + 4 + 4 * (uint32_t)i, params[i]);
        testing::internal::CaptureStderr();
        count = nf_call(ARGS, super);
        return testing::internal::GetCapturedStderr();
    }
    uint32_t id = 0;
};

TEST_F(DebugPrintfTest, Conversions) {
    poke_text(0x40000, "guest");
    const struct {
        const char *format;
        std::vector<uint32_t> values;
        const char *text;
    } cases[] = {
        {"plain text\n", {}, "plain text\n"},
        {"[%5d]", {(uint32_t)-42}, "[-  42]"},
        {"[%05d]", {(uint32_t)-42}, "[-0042]"},
        {"[%d|%i|%u]", {0x80000000u, 7, 0xFFFFFFFFu}, "[-2147483648|7|4294967295]"},
        {"[%ld|%Li]", {(uint32_t)-42, (uint32_t)-1}, "[-42|-1]"},
        {"[%x|%4x|%04x|%o|%b]", {255, 0xAB, 0xAB, 8, 5}, "[FF|  AB|00AB|10|101]"},
        {"[%08b]", {5}, "[00000101]"},
        {"[%-5d]", {99}, "[5d]"},
        {"[%3c|%c]", {'A', 0x142}, "[A  |B]"},
        {"[%%|%3%]", {}, "[%|%  ]"},
        {"[%s|%8s|%2s]", {0x40000, 0x40000, 0x40000}, "[guest|guest   |guest]"},
        {"[%y%.2d]", {12}, "[2d]"},
        {"[%d]", {0}, "[0]"},
        {"end %", {}, "end "},
        {"end %05l", {}, "end "},
    };
    for (const auto &c : cases) {
        poke_text(0x30000, c.format);
        poke_l(ARGS, id);
        poke_l(ARGS + 4, 0x30000);
        for (size_t i = 0; i < c.values.size(); i++)
            poke_l(ARGS + 8 + 4 * (uint32_t)i, c.values[i]);
        testing::internal::CaptureStderr();
        const int32_t count = nf_call(ARGS, false);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, c.text) << c.format;
        EXPECT_EQ(count, (int32_t)out.size()) << c.format;
    }
}

TEST_F(DebugPrintfTest, GuestTextAndTheWidthBound) {
    int32_t count;
    // A 's' argument 100 bytes below the RAM end: the whole 256-byte window must be guest memory.
    poke_text(RAM_END - 99, "short");
    poke_text(0x30000, "%10s");
    poke_l(ARGS, id);
    poke_l(ARGS + 4, 0x30000);
    poke_l(ARGS + 8, RAM_END - 99);
    testing::internal::CaptureStderr();
    EXPECT_EQ(fault_of([&] { nf_call(ARGS, true); }), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(regs.mmu_fault_addr, RAM_END - 99 + 255);

    // So must the 2,048-byte window of the format itself.
    poke_text(RAM_END - 999, "fmt");
    poke_l(ARGS + 4, RAM_END - 999);
    EXPECT_EQ(fault_of([&] { nf_call(ARGS, true); }), 2);

    // 255 characters of a longer string arrive; the format's 2,047.
    poke_text(0x40000, std::string(300, 's'));
    EXPECT_EQ(print("%s", {0x40000}, count), std::string(255, 's'));
    EXPECT_EQ(print(std::string(3000, 'f'), {}, count).size(), 2047u);

    // Widths are bounded at 1,024 and parsed without overflow, whatever the guest writes.
    const std::string wide = print("%2000000000d", {7}, count);
    EXPECT_EQ(count, 1024);
    EXPECT_EQ(wide, std::string(1023, ' ') + "7");
    EXPECT_EQ(print("%099999999999999999999x|", {0xF}, count), std::string(1023, '0') + "F|");
    EXPECT_EQ(print("%-2147483648d", {1}, count), "2147483648d");
}

} // namespace
