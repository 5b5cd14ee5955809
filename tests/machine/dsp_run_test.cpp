// DSP programs run from the 68k: a guest ROM program, booted headless, resets the DSP, sends it a
// bootstrap assembled by a56 and exchanges words with it; the answers are checked against values
// computed here.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/guest_image.h"
#include "support/program_runner.h"

namespace {

int64_t s24(uint32_t v) {
    return (v & 0x800000) ? (int64_t)v - 0x1000000 : (int64_t)v;
}

std::string words(const std::vector<uint32_t> &v) {
    std::string out;
    char b[16];
    for (uint32_t w : v) {
        snprintf(b, sizeof b, "%08x ", w);
        out += b;
    }
    return out;
}

// An FIR output as the chip forms it: fractional products summed exactly, then rounded to even at
// the high word.
uint32_t fir_output(const std::vector<uint32_t> &c, const std::vector<uint32_t> &x, size_t n) {
    int64_t sum = 0;
    for (size_t k = 0; k < c.size() && k <= n; k++)
        sum += s24(c[k]) * s24(x[n - k]) * 2;
    const int64_t unit = 1 << 24;
    int64_t q = sum >> 24; // floor
    const int64_t rem = sum - q * unit;
    if (rem * 2 > unit || (rem * 2 == unit && (q & 1))) q++;
    return (uint32_t)q & 0xFFFFFF;
}

TEST(DspRun, ProgramsSentThroughTheHostPortAnswer) {
    const std::string dir = fresh_dir("dsp_host");
    const std::string config = dir + "/config";
    write_file(config,
               "[GLOBAL]\nEmuTOS = " + guest_path("dsp_host.bin") +
                   "\nFastRAM = 16\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n[SERIAL]\nSerport =\n");
    const ProgramRun r = run_program({"-c", config, "-e"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;

    const std::vector<uint32_t> coef = {0x200000, 0x100000, 0x080000, 0x040000};
    const std::vector<uint32_t> samples = {0x400000, 0x100000, 0xC00000, 0x7FFFFF,
                                           0x000001, 0x800000, 0x123456, 0x000000};
    std::vector<uint32_t> fir;
    for (size_t n = 0; n < samples.size(); n++)
        fir.push_back(fir_output(coef, samples, n));

    std::vector<uint32_t> rev;
    for (uint32_t i = 0; i < 8; i++)
        rev.push_back(0x10 + (((i & 1) << 2) | (i & 2) | ((i >> 2) & 1)));

    std::string expect = "fir: " + words(fir) + "\nbitrev: " + words(rev) + "\n";
    const uint32_t divs[][2] = {{0x100000, 0x400000}, {0x123456, 0x654321}, {0x000001, 0x7FFFFF}};
    for (auto [d, s] : divs)
        expect += "div: " + words({(uint32_t)(((uint64_t)d << 23) / s)}) + "\n";
    // Normalised: shifted left until bit 23 differs from bit 22; the count comes back negative.
    for (uint32_t v : {0x001234u, 0xFFF000u}) {
        int shift = 0;
        uint32_t m = v;
        while (((m >> 23) & 1) == ((m >> 22) & 1)) {
            m = (m << 1) & 0xFFFFFF;
            shift++;
        }
        expect += "norm: " + words({m, (uint32_t)(-shift) & 0xFFFF}) + "\n";
    }
    expect += "irq mode\nsum: " + words({0x1111}) +
              "\nsum: " + words({(0x111111 + 0x222222 + 0x0F0F0F + 3) & 0xFFFFFF}) + "\nbye\n";
    const size_t at = r.out.find("fir: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(at), expect);
    // One line per interrupt taken: the eight words of the interrupt mode.
    size_t lines = 0;
    for (size_t p = r.err.find("Dsp: IPL"); p != std::string::npos; p = r.err.find("Dsp: IPL", p + 1))
        lines++;
    EXPECT_EQ(lines, 8u);
}

} // namespace
