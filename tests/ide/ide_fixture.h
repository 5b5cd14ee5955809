// The IDE tests' machine: the real MFP and IDE devices on the bus (the other rows plain memory), drives
// configured through bx_options, image files in a fresh folder per test, and the task-file steps a
// driver performs, all through HWget_*/HWput_*.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/cmdline.h"
#include "core/hardware.h"
#include "core/parameters.h"
#include "hardware/harddrive.h"
#include "support/cpu_fixture.h"

namespace ide_test {

constexpr uint32_t DATA = 0xF00000, ERROR = 0xF00005, FEATURES = 0xF00005, COUNT = 0xF00009,
                   SECTOR = 0xF0000D, CYL_LO = 0xF00011, CYL_HI = 0xF00015, DRIVE_HEAD = 0xF00019,
                   STATUS = 0xF0001D, COMMAND = 0xF0001D, ALT_STATUS = 0xF00039, CONTROL = 0xF00039;
constexpr uint8_t ST_BSY = 0x80, ST_DRDY = 0x40, ST_DSC = 0x10, ST_DRQ = 0x08, ST_ERR = 0x01;

inline BASE_IO *plain_row(uint32_t base, uint32_t size) {
    return new BASE_IO(base, size);
}

class IdeTest : public CpuTest {
  protected:
    void SetUp() override {
        CpuTest::SetUp();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = ::testing::TempDir() + "velkor_ide_" + name;
        EXPECT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        preset_ide();
    }
    void TearDown() override {
        if (up) HWExit();
    }

    // Starts the bus with the drives as configured: MFP (row 0) and IDE (row 6) real.
    void start() {
        for (int i = 0; i < VLKHW_COUNT; i++) {
            map[i] = vlkhw_map[i];
            if (i != 0 && i != 6) map[i] = {"plain", vlkhw_map[i].base, vlkhw_map[i].size, plain_row, nullptr};
        }
        HWInit(map, vlkhw_build_order);
        up = true;
        // Channel 7 (GPIP 5) enabled, so that each falling edge of the line is counted as pending.
        HWput_b(0xFFFA09, 0x80);
    }

    std::string path(const std::string &file) const { return dir + "/" + file; }

    // An image of `sectors` sectors, each holding its own number as big-endian longs.
    std::string numbered_image(const std::string &file, uint32_t sectors) {
        std::vector<uint8_t> bytes((size_t)sectors * 512);
        for (uint32_t s = 0; s < sectors; s++)
            for (int i = 0; i < 512; i += 4) {
                uint8_t *p = &bytes[(size_t)s * 512 + i];
                p[0] = s >> 24, p[1] = s >> 16, p[2] = s >> 8, p[3] = s;
            }
        const std::string p = path(file);
        FILE *f = fopen(p.c_str(), "wb");
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return p;
    }
    // A file of `bytes` zeros that takes no room on the host.
    std::string sparse_file(const std::string &file, off_t bytes) {
        const std::string p = path(file);
        const int fd = open(p.c_str(), O_CREAT | O_RDWR, 0644);
        EXPECT_EQ(ftruncate(fd, bytes), 0);
        close(fd);
        return p;
    }
    std::vector<uint8_t> file_bytes(const std::string &p, uint64_t offset, size_t count) {
        std::vector<uint8_t> out(count);
        const int fd = open(p.c_str(), O_RDONLY);
        EXPECT_EQ(pread(fd, out.data(), count, (off_t)offset), (ssize_t)count);
        close(fd);
        return out;
    }

    void disk(int n, const std::string &image, int c, int h, int s, bool byteswap = false,
              bool readonly = false) {
        bx_ide_options_t &o = bx_options.ide[n];
        o.present = true;
        o.iscdrom = false;
        safe_strncpy(o.path, image.c_str(), sizeof o.path);
        o.cylinders = c;
        o.heads = h;
        o.sectors_per_track = s;
        o.byteswap = byteswap;
        o.readonly = readonly;
    }
    void cdrom(int n, const std::string &image) {
        bx_ide_options_t &o = bx_options.ide[n];
        o.present = true;
        o.iscdrom = true;
        safe_strncpy(o.path, image.c_str(), sizeof o.path);
    }

    // Task file.
    void wb(uint32_t a, uint8_t v) { HWput_b(a, v); }
    uint8_t rb(uint32_t a) { return HWget_b(a); }
    void chs(int drive, uint16_t c, uint8_t h, uint8_t s, uint8_t count) {
        wb(DRIVE_HEAD, 0xA0 | drive << 4 | h);
        wb(CYL_LO, c & 0xFF);
        wb(CYL_HI, c >> 8);
        wb(SECTOR, s);
        wb(COUNT, count);
    }
    void lba(int drive, uint32_t L, uint8_t count) {
        wb(DRIVE_HEAD, 0xE0 | drive << 4 | ((L >> 24) & 0x0F));
        wb(CYL_LO, (L >> 8) & 0xFF);
        wb(CYL_HI, (L >> 16) & 0xFF);
        wb(SECTOR, L & 0xFF);
        wb(COUNT, count);
    }
    void cmd(uint8_t c) { wb(COMMAND, c); }
    // The status register without the index pulse, which comes and goes with the number of reads.
    uint8_t status() { return rb(STATUS) & ~0x02; }
    uint16_t cylinder() { return rb(CYL_HI) << 8 | rb(CYL_LO); }

    // Interrupts seen since the last call: channel 7 pending in IPRB, cleared again.
    int interrupts() {
        const int n = (HWget_b(0xFFFA0D) & 0x80) ? 1 : 0;
        HWput_b(0xFFFA0D, 0x7F);
        return n;
    }

    // 512 bytes through word reads, in image order (ByteSwap off: low byte first).
    std::vector<uint8_t> read_sector_words() {
        std::vector<uint8_t> out;
        for (int i = 0; i < 256; i++) {
            const uint16_t w = HWget_w(DATA);
            out.push_back(w & 0xFF);
            out.push_back(w >> 8);
        }
        return out;
    }
    void write_sector_words(const std::vector<uint8_t> &bytes) {
        for (int i = 0; i < 256; i++)
            HWput_w(DATA, bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    static std::vector<uint8_t> sector_of(uint32_t n) {
        std::vector<uint8_t> v(512);
        for (int i = 0; i < 512; i += 4)
            v[i] = n >> 24, v[i + 1] = n >> 16, v[i + 2] = n >> 8, v[i + 3] = n;
        return v;
    }
    static std::vector<uint8_t> pattern(uint8_t seed) {
        std::vector<uint8_t> v(512);
        for (int i = 0; i < 512; i++)
            v[i] = (uint8_t)(seed + i * 7);
        return v;
    }

    ata_drive_state_t &drive(int n) { return bx_hard_drive.channels[0].drives[n]; }

    // PACKET to the selected drive with the byte count limit, then the 12 packet bytes by six word
    // writes (or long writes, whose low word carries the two bytes).
    void packet(std::vector<uint8_t> bytes, uint16_t limit = 0xFFFE, bool longs = false) {
        bytes.resize(12);
        wb(CYL_LO, limit & 0xFF);
        wb(CYL_HI, limit >> 8);
        cmd(0xA0);
        for (int i = 0; i < 12; i += 2) {
            const uint16_t w = bytes[i] | bytes[i + 1] << 8;
            if (longs)
                HWput_l(DATA, 0xABCD0000u | w);
            else
                HWput_w(DATA, w);
        }
    }
    // The reply bytes, read by words while DRQ is set (at most `max` words).
    std::vector<uint8_t> reply(size_t max = 1u << 20) {
        std::vector<uint8_t> out;
        while ((rb(ALT_STATUS) & ST_DRQ) && out.size() < 2 * max) {
            const uint16_t w = HWget_w(DATA);
            out.push_back(w & 0xFF);
            out.push_back(w >> 8);
        }
        return out;
    }
    // Sense key and additional sense code from REQUEST SENSE.
    std::pair<int, int> sense() {
        packet({0x03, 0, 0, 0, 18});
        const std::vector<uint8_t> r = reply();
        if (r.size() < 14) return {-1, -1};
        return {r[2], r[12]};
    }
    // An ISO image made from one small file by xorriso.
    std::string make_iso(const std::string &file, const std::string &volume) {
        const std::string tree = path("iso_tree");
        EXPECT_EQ(std::system(("mkdir -p '" + tree + "' && echo hello > '" + tree + "/HELLO.TXT'").c_str()), 0);
        const std::string iso = path(file);
        EXPECT_EQ(std::system(("xorriso -as mkisofs -quiet -V " + volume + " -o '" + iso + "' '" + tree +
                               "' >/dev/null 2>&1")
                                  .c_str()),
                  0);
        return iso;
    }
    std::string sized_file(const std::string &file, size_t bytes) {
        std::vector<uint8_t> data(bytes);
        for (size_t i = 0; i < bytes; i++)
            data[i] = (uint8_t)(i / 2048 * 3 + i);
        const std::string p = path(file);
        FILE *f = fopen(p.c_str(), "wb");
        if (bytes) fwrite(data.data(), 1, bytes, f);
        fclose(f);
        return p;
    }

    std::string dir;
    DeviceRow map[VLKHW_COUNT];
    bool up = false;
};

} // namespace ide_test
