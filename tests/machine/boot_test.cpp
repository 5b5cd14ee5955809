// The boot loaders: EmuTOS and TOS images (length, digest, patches, reboot), the Linux/m68k loader (ELF
// segments, ramdisk, command line, boot-information records and its safety checks) and the general
// exception.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/bootos.h"
#include "core/cmdline.h"
#include "core/main.h"
#include "core/md5.h"
#include "core/parameters.h"
#include "support/cpu_fixture.h"

namespace {

// Named after the running test, so that tests running side by side never share a file.
std::string temp_file(const std::string &name, const std::vector<uint8_t> &bytes) {
    // Within one test the same name gives the same path, so a second call overwrites the first
    // file. The TOS reboot test uses this to swap the image under a running loader.
    const std::string path = testing::TempDir() + "velkor_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a loader opens it.
    std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
    return path;
}

// Takes a plain function pointer, so callers can pass only lambdas that capture nothing; paths
// reach the loaders through the global bx_options instead. The text is copied into the returned
// string before the exception object dies.
std::string message_of(void (*f)()) {
    try {
        f();
    } catch (VelkorException &e) {
        return e.getErrorMessage();
    }
    return "(no exception)";
}

// The loaders read their settings from globals, so this fixture sets a known state before each
// test and puts back the FastRAM size and TOS digest that some tests change.
class BootTest : public CpuTest {
  protected:
    void SetUp() override {
        CpuTest::SetUp();
        // A marker value: a ROM byte that still reads 0xEE was not written by the loader.
        std::memset(ROMBaseHost, 0xEE, ROMSize);
        // Zeroing leaves the image paths as empty strings, which the loaders report as undefined.
        std::memset(&bx_options.global, 0, sizeof bx_options.global);
        std::memset(&bx_options.lilo, 0, sizeof bx_options.lilo);
        bx_options.tos.redir_console = false;
        bx_options.tos.cookie_mch = 0x00030000;
        halt_on_reboot = false;
    }
    void TearDown() override {
        FastRAMSize = 16 << 20;
        // The digest test points this static at an array on its own stack, so it must be restored
        // before the next test uses it.
        TosBootOs::expected_digest = real_digest;
    }
    // Read when the fixture object is built, which is before SetUp and the test body, so it holds
    // the value from before the test changed it.
    const uint8_t *real_digest = TosBootOs::expected_digest;
};

// ---- ROM images ----

std::vector<uint8_t> image(size_t size, uint8_t seed) {
    // Bytes step by 7 modulo 256, so seed 1 gives 1, 8, 15 and so on. Images with different seeds
    // differ at every offset, which makes a mix-up of two files visible.
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; i++)
        v[i] = (uint8_t)(seed + i * 7);
    return v;
}

TEST_F(BootTest, EmutosLoadsLogsItsDateAndKeepsItsImageAtReboot) {
    std::vector<uint8_t> img = image(BootOs::IMAGE_SIZE, 1);
    // The date sits at 0x18 as month, day, century and year in BCD: 04 15 20 26 is logged as
    // 2026/04/15.
    img[0x18] = 0x04, img[0x19] = 0x15, img[0x1A] = 0x20, img[0x1B] = 0x26;
    const std::string path = temp_file("etos.img", img);
    safe_strncpy(bx_options.global.emutos, path.c_str(), BX_PATH);
    testing::internal::CaptureStderr();
    EmutosBootOs os;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "EmuTOS 2026/04/15 loading from '" + path + "'... [OK]\n");
    EXPECT_EQ(std::memcmp(ROMBaseHost, img.data(), img.size()), 0);
    EXPECT_EQ(std::memcmp(RAMBaseHost, img.data(), 8), 0) << "reset vectors at 0";
    EXPECT_EQ(RealROMSize, 0x80000u);

    // Damages both the RAM vectors and one ROM byte. After the reset both must still be damaged,
    // which shows that EmuTOS is neither copied to address 0 again nor read from disk again.
    poke_l(0, 0);
    ROMBaseHost[0x100] ^= 0xFF;
    os.reset();
    EXPECT_EQ(peek_l(0), 0u);
    EXPECT_NE(ROMBaseHost[0x100], img[0x100]);
}

TEST_F(BootTest, ImageFilesMustHoldHalfAMegabyte) {
    // These two checks rely on the paths SetUp zeroed, so they must run before any path is set.
    EXPECT_EQ(message_of([] { EmutosBootOs os; }), "Path to EmuTOS ROM image file undefined");
    EXPECT_EQ(message_of([] { TosBootOs os; }), "Path to TOS ROM image file undefined");

    safe_strncpy(bx_options.global.emutos, "/nonexistent/etos.img", BX_PATH);
    EXPECT_EQ(message_of([] { EmutosBootOs os; }), "OS ROM image '/nonexistent/etos.img' not found.");

    // One byte short of the required size, the closest length that must still be refused.
    const std::string shorter = temp_file("short.img", image(BootOs::IMAGE_SIZE - 1, 2));
    safe_strncpy(bx_options.global.emutos, shorter.c_str(), BX_PATH);
    EXPECT_EQ(message_of([] { EmutosBootOs os; }),
              "OS ROM image '" + shorter +
                  "' reading error.\nMake sure the file is readable and its size is 524288 bytes (512 kB).");
    EXPECT_EQ(ROMBaseHost[0], 0xEE) << "a refused image leaves the ROM area alone";

    // At offset 0x80000 this image holds 3, because 7 * 0x80000 is a multiple of 256. Reading past
    // 512 KB would therefore replace the 0xEE checked below.
    const std::vector<uint8_t> longer = image(600 * 1024, 3);
    safe_strncpy(bx_options.global.emutos, temp_file("long.img", longer).c_str(), BX_PATH);
    testing::internal::CaptureStderr();
    EmutosBootOs os;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::memcmp(ROMBaseHost, longer.data(), BootOs::IMAGE_SIZE), 0);
    EXPECT_EQ(ROMBaseHost[BootOs::IMAGE_SIZE], 0xEE) << "only the first 512 KB are read";
}

TEST_F(BootTest, TosPatchListIsTheKnownOne) {
    const auto list = TosBootOs::patchList();
    ASSERT_EQ(list.size(), 663u);
    EXPECT_EQ(list.front().first, 0x5Au);
    EXPECT_EQ(list.back().first, 0x7FFFFu);
    // Strictly rising offsets also rule out two records for the same byte, so the result cannot
    // depend on the order in which they are applied.
    for (size_t i = 1; i < list.size(); i++)
        EXPECT_LT(list[i - 1].first, list[i].first) << "record " << i;

    // The native-feature record that the "__NF" cookie points at.
    std::vector<uint8_t> rom(BootOs::IMAGE_SIZE, 0xFF);
    TosBootOs::patch(rom.data());
    // The two longs are guest addresses with the ROM at 0xE00000: 0xE7B19C is offset 0x7B19C, 12
    // bytes into this record, and 0xE7B1A0 is 16 bytes in. Each points at one of the two routines
    // that follow, a 0x73xx opcode and an RTS (4E 75).
    const uint8_t nf_record[] = {0x20, 0x02, 0x10, 0x21, 0x00, 0xE7, 0xB1, 0x9C, 0x00, 0xE7,
                                 0xB1, 0xA0, 0x73, 0x00, 0x4E, 0x75, 0x73, 0x01, 0x4E, 0x75};
    EXPECT_EQ(std::memcmp(&rom[0x7B190], nf_record, sizeof nf_record), 0);
}

TEST_F(BootTest, TosSettingPatches) {
    // Filled with 0xFF so that a byte the patch leaves alone can be told from one it writes.
    std::vector<uint8_t> rom(BootOs::IMAGE_SIZE, 0xFF);
    bx_options.tos.cookie_mch = 0x00030000;
    bx_options.tos.redir_console = true;
    TosBootOs::patch(rom.data());
    // The cookie value 0x00030000 is stored big-endian, as the 68k reads it.
    EXPECT_EQ(std::vector<uint8_t>(&rom[0x416], &rom[0x41A]), (std::vector<uint8_t>{0x00, 0x03, 0x00, 0x00}));
    EXPECT_EQ(rom[0x437], 0x0E);
    // FastRAM starts at 0x01000000; adding 16 MB gives the end address 0x02000000.
    EXPECT_EQ(std::vector<uint8_t>(&rom[0x7FF02], &rom[0x7FF06]),
              (std::vector<uint8_t>{0x02, 0x00, 0x00, 0x00}))
        << "end of 16 MB of FastRAM";
    EXPECT_EQ(std::vector<uint8_t>(&rom[0x7FF10], &rom[0x7FF14]),
              (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00}))
        << "its size";
    EXPECT_EQ(rom[0x7FF61], 0x75) << "the routine ends in RTS";
    EXPECT_EQ(std::vector<uint8_t>(&rom[0x8D44], &rom[0x8D48]),
              (std::vector<uint8_t>{0x71, 0x2A, 0x4E, 0x75}));

    std::vector<uint8_t> plain(BootOs::IMAGE_SIZE, 0xFF);
    // patch() reads the FastRAM size and the console setting from globals on each call, so the
    // second image needs only these changes. TearDown restores the size.
    FastRAMSize = 0;
    bx_options.tos.redir_console = false;
    TosBootOs::patch(plain.data());
    EXPECT_EQ(plain[0x1CC], 0xFF);
    EXPECT_EQ(plain[0x7FF02], 0xFF) << "no FastRAM, no FastRAM set-up";
    // The buffer held 0xFF here, so the patch writes these bytes even with console redirection
    // off.
    EXPECT_EQ(std::vector<uint8_t>(&plain[0x8D50], &plain[0x8D54]),
              (std::vector<uint8_t>{0x28, 0x79, 0x00, 0xE4}));
}

TEST_F(BootTest, TosImageIsCheckedBeforeItReachesTheRom) {
    // The length is right, so only the digest can refuse this image. The first and last ROM bytes
    // are then checked to show that nothing was copied.
    const std::string wrong = temp_file("wrong_tos.img", image(BootOs::IMAGE_SIZE, 4));
    safe_strncpy(bx_options.global.tos, wrong.c_str(), BX_PATH);
    EXPECT_EQ(message_of([] { TosBootOs os; }), "Wrong TOS version. You need the original TOS 4.04.");
    EXPECT_EQ(ROMBaseHost[0], 0xEE);
    EXPECT_EQ(ROMBaseHost[0x7FFFF], 0xEE);
}

TEST_F(BootTest, TosWithItsDigestIsPatchedAndAFailedRebootKeepsIt) {
    // A stand-in image whose digest the loader is told to expect; 600 KB, of which 512 KB count.
    const std::vector<uint8_t> img = image(600 * 1024, 5);
    uint8_t digest[16];
    // The digest covers the first 512 KB only, although the file is longer; a sum over all 600 KB
    // would not match what the loader computes.
    MD5().computeSum(img.data(), BootOs::IMAGE_SIZE, digest);
    TosBootOs::expected_digest = digest;
    const std::string path = temp_file("tos.img", img);
    safe_strncpy(bx_options.global.tos, path.c_str(), BX_PATH);

    testing::internal::CaptureStderr();
    TosBootOs os;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TOS 4.04 loading... [OK]\n");
    std::vector<uint8_t> expected(img.begin(), img.begin() + BootOs::IMAGE_SIZE);
    // The expected ROM is made by applying the same patches to the plain image. It needs the same
    // global settings the loader saw, so none may change in between.
    TosBootOs::patch(expected.data());
    EXPECT_EQ(std::memcmp(ROMBaseHost, expected.data(), expected.size()), 0);
    EXPECT_EQ(std::memcmp(RAMBaseHost, expected.data(), 8), 0);

    // The image on disk goes bad: the reboot fails and the ROM keeps the patched image.
    temp_file("tos.img", image(BootOs::IMAGE_SIZE, 6));
    // Unlike EmuTOS, a TOS reset reads its file again. The bad file has the right length, so it
    // fails on the digest, and that has to happen before the ROM is overwritten.
    EXPECT_THROW(os.reset(), VelkorException);
    EXPECT_EQ(std::memcmp(ROMBaseHost, expected.data(), expected.size()), 0);
}

TEST_F(BootTest, ExceptionMessageIsCutAt254Characters) {
    const std::string text(300, 'm');
    VelkorException e("%s", text.c_str());
    // Building the string stops at the terminator, so this also checks that the cut message is
    // still terminated.
    EXPECT_EQ(std::string(e.getErrorMessage()), text.substr(0, 254));
}

TEST_F(BootTest, LoaderChoiceLogsEveryMessageUnchanged) {
    // Paths with conversion characters: the messages are text, never formats.
    boot_lilo = true;
    // With this off TOS is tried before EmuTOS. The expected log shows the whole chain: Linux,
    // TOS, EmuTOS, then the final notice.
    boot_emutos = false;
    safe_strncpy(bx_options.lilo.kernel, "/nonexistent/100%d%s", BX_PATH);
    safe_strncpy(bx_options.global.emutos, "/nonexistent/%s%x.img", BX_PATH);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(InitOS());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Velkor LILO: Error loading kernel '/nonexistent/100%d%s'\n"
              "Path to TOS ROM image file undefined\n"
              "OS ROM image '/nonexistent/%s%x.img' not found.\n"
              "No operating system found. Velkor can not boot!\n"
              "Visit https://emutos.sourceforge.io/ and get your copy of EmuTOS now.\n");
    EXPECT_EQ(bootOs, nullptr);
    // TearDown does not reset this flag, so the test does it itself. The checks above are EXPECTs,
    // which lets a failing run still get here.
    boot_lilo = false;
}

// ---- Linux ----

struct Phdr {
    // The program header fields a test chooses. elf() writes vaddr as the physical address too,
    // and leaves flags and alignment with their filler bytes.
    uint32_t type, offset, vaddr, filesz, memsz;
};

void put32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; i++)
        v[at + i] = (uint8_t)(x >> (24 - 8 * i));
}
void put16(std::vector<uint8_t> &v, size_t at, uint16_t x) {
    v[at] = (uint8_t)(x >> 8);
    v[at + 1] = (uint8_t)x;
}

// A big-endian 68k executable with these program headers, the file `size` bytes long and every byte
// after the headers holding the low byte of its file offset.
std::vector<uint8_t> elf(const std::vector<Phdr> &phdrs, size_t size) {
    // Made large enough for all headers first, so they can be written without bounds checks; the
    // resize at the end may then cut them off. One header needs 52 + 32 = 84 bytes, so a size of
    // 0x40 yields a file whose header table is truncated.
    std::vector<uint8_t> f(std::max(size, 52 + 32 * phdrs.size()));
    for (size_t i = 0; i < f.size(); i++)
        f[i] = (uint8_t)i;
    // Class 1 is 32-bit, data 2 is big-endian, version 1. The fields below mark an executable
    // (type 2) for the 68k (machine 4) with entry point 0x1000 and the program headers right after
    // the 52-byte ELF header.
    const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1, 2, 1};
    std::memcpy(f.data(), ident, 16);
    put16(f, 16, 2);
    put16(f, 18, 4);
    put32(f, 20, 1);
    put32(f, 24, 0x1000);
    put32(f, 28, 52);
    put32(f, 32, 0);
    put32(f, 36, 0);
    put16(f, 40, 52);
    put16(f, 42, 32);
    put16(f, 44, (uint16_t)phdrs.size());
    for (size_t i = 0; i < phdrs.size(); i++) {
        const size_t p = 52 + 32 * i;
        put32(f, p, phdrs[i].type);
        put32(f, p + 4, phdrs[i].offset);
        put32(f, p + 8, phdrs[i].vaddr);
        put32(f, p + 12, phdrs[i].vaddr);
        put32(f, p + 16, phdrs[i].filesz);
        put32(f, p + 20, phdrs[i].memsz);
    }
    f.resize(size);
    return f;
}

// One boot-information record as records() reads it from guest memory. The size counts the four
// bytes of tag and size; only tag 7, the command line, fills text, the others fill data.
struct Record {
    uint16_t tag, size;
    std::vector<uint32_t> data;
    std::string text;
};

class LinuxTest : public BootTest {
  protected:
    void SetUp() override {
        BootTest::SetUp();
        std::memset(MEMBaseDiff + 0x100000, 0x55, 0x1000); // must be cleared by the loader
    }
    void kernel(const std::vector<uint8_t> &k) {
        safe_strncpy(bx_options.lilo.kernel, temp_file("vmlinux", k).c_str(), BX_PATH);
    }
    void ramdisk(size_t size) {
        std::vector<uint8_t> r(size, 0xAB);
        safe_strncpy(bx_options.lilo.ramdisk, temp_file("ramdisk", r).c_str(), BX_PATH);
    }
    // Builds the loader, returning the set-up's messages on standard error.
    std::string boot(LinuxBootOs *&os) {
        // Capture has to be ended on both paths, because only one can be active at a time. A
        // failed set-up returns the log with the exception text appended and a null os; after
        // success the caller deletes os.
        testing::internal::CaptureStderr();
        try {
            os = new LinuxBootOs;
        } catch (VelkorException &e) {
            os = nullptr;
            return testing::internal::GetCapturedStderr() + e.getErrorMessage();
        }
        return testing::internal::GetCapturedStderr();
    }
    std::vector<Record> records(uint32_t at) {
        std::vector<Record> out;
        // The list ends at a tag of zero, which has no size field, so the tag is tested before the
        // size is read. Each step advances by the record's own size: a 12-byte record gives two
        // longs, at offsets 4 and 8.
        for (;;) {
            Record r{peek_w(at), 0, {}, {}};
            if (r.tag == 0) return out;
            r.size = peek_w(at + 2);
            if (r.tag == 7)
                r.text = (const char *)MEMBaseDiff + at + 4;
            else
                for (uint32_t i = 4; i < r.size; i += 4)
                    r.data.push_back(peek_l(at + i));
            out.push_back(r);
            at += r.size;
        }
    }
};

TEST_F(LinuxTest, LoadsTheSegmentsAndPutsTheRecordsBehindTheKernel) {
    // A note header with address 0 must not count: only loadable segments are loaded.
    kernel(elf({{4, 0, 0, 0x10, 0x10}, {1, 0x100, 0x1000, 0x20, 0x40}}, 0x200));
    LinuxBootOs *os;
    EXPECT_EQ(boot(os), "");
    ASSERT_NE(os, nullptr);
    EXPECT_EQ(peek_b(0x1000), 0x00);
    EXPECT_EQ(peek_b(0x101F), 0x1F) << "file bytes 0x100-0x11F";
    EXPECT_EQ(peek_b(0x1020), 0x00) << "the rest up to the memory size is zero";
    EXPECT_EQ(peek_b(0x100000), 0x00) << "ST-RAM cleared";

    ASSERT_EQ(os->bootinfo_address, 0x1040u) << "right behind the kernel's end";
    const std::vector<Record> r = records(0x1040);
    ASSERT_EQ(r.size(), 9u);
    const uint16_t tags[] = {1, 2, 3, 4, 5, 5, 7, 0x8000, 0x8001};
    for (size_t i = 0; i < r.size(); i++)
        EXPECT_EQ(r[i].tag, tags[i]) << i;
    EXPECT_EQ(r[0].data, std::vector<uint32_t>{2});
    EXPECT_EQ(r[1].data, std::vector<uint32_t>{4});
    // Each memory chunk is a start and a length: 14 MB of ST-RAM from 0, then 16 MB of FastRAM
    // from 0x1000000.
    EXPECT_EQ(r[4].data, (std::vector<uint32_t>{0, 0xE00000}));
    EXPECT_EQ(r[5].data, (std::vector<uint32_t>{0x1000000, 0x1000000}));
    EXPECT_EQ(r[6].text, "BOOT_IMAGE=vmlinux");
    // 18 characters and the terminator make 19, the record header makes 23, and padding to an even
    // length gives 24.
    EXPECT_EQ(r[6].size, 24);
    EXPECT_EQ(r[7].data, std::vector<uint32_t>{0x00030000});
    EXPECT_EQ(r[8].data, std::vector<uint32_t>{3});
    // Four records with one long, two memory chunks of 12 bytes, the command line, two machine
    // records of 8 and the two-byte end tag: 98 bytes.
    EXPECT_EQ(os->bootinfo_size, 8u * 4 + 12 * 2 + 24 + 8 * 2 + 2);

    // A 68k takes its stack pointer from address 0 and its program counter from 4 at reset, so it
    // starts in ROM at 0xE00000. The stub there is RESET, then JMP to the kernel's entry point
    // 0x1000.
    EXPECT_EQ(peek_l(0), 0x1000u);
    EXPECT_EQ(peek_l(4), 0xE00000u);
    const uint8_t stub[] = {0x4E, 0x70, 0x4E, 0xF9, 0x00, 0x00, 0x10, 0x00};
    EXPECT_EQ(std::memcmp(ROMBaseHost, stub, 8), 0);
    // Sets the status register to 0x2700, which masks interrupts, and executes RESET. The last
    // word, at 0x36, is the one that becomes 73 00 when halt_on_reboot is set.
    const uint8_t reboot[] = {0x46, 0xFC, 0x27, 0x00, 0x4E, 0x70, 0x71, 0x02};
    EXPECT_EQ(std::memcmp(ROMBaseHost + 0x30, reboot, 8), 0);

    // A reboot clears all guest RAM and loads the kernel again.
    poke_b(0x1000, 0x99);
    // This address is in the middle of FastRAM, so the check shows that the reset clears both
    // memories and not just ST-RAM.
    poke_l(0x1800000, 0x12345678);
    os->reset();
    EXPECT_EQ(peek_b(0x1000), 0x00);
    EXPECT_EQ(peek_l(0x1800000), 0u);
    delete os;
}

TEST_F(LinuxTest, KernelLinkedAtZeroSkipsItsHeaderPage) {
    kernel(elf({{1, 0, 0, 0x1100, 0x1200}}, 0x1100));
    LinuxBootOs *os;
    EXPECT_EQ(boot(os), "");
    EXPECT_EQ(peek_b(0x1000), 0x00) << "file offset 0x1000";
    EXPECT_EQ(peek_b(0x10FF), 0xFF);
    // The end still comes from address plus memory size, 0 + 0x1200; skipping the first 0x1000
    // bytes does not move it.
    EXPECT_EQ(os->bootinfo_address, 0x1200u);
    delete os;

    // A first segment shorter than a page loads nothing of it instead of underflowing.
    kernel(elf({{1, 0, 0, 0x80, 0x80}, {1, 0x100, 0x2000, 0x10, 0x10}}, 0x200));
    EXPECT_EQ(boot(os), "");
    ASSERT_NE(os, nullptr);
    EXPECT_EQ(peek_b(0x2000), 0x00);
    EXPECT_EQ(os->bootinfo_address, 0x2010u);
    delete os;
}

TEST_F(LinuxTest, RefusesWhatDoesNotFit) {
    // Two cases sit at the ST-RAM end, 0xE00000. 0xDFF000 + 0x2000 = 0xE01000 runs past it, so the
    // segment is refused. 0xDFFF00 + 0x100 ends exactly on it, so the segment fits but leaves no
    // byte for the records.
    const struct {
        const char *what;
        std::vector<uint8_t> file;
        const char *message;
    } cases[] = {
        {"not ELF", std::vector<uint8_t>(100, 0), "lilo: Invalid ELF header contents in kernel\n"},
        {"header table past the file", elf({{1, 0x100, 0x1000, 0x10, 0x10}}, 0x40),
         "lilo: Invalid ELF header contents in kernel\n"},
        {"no loadable segment", elf({{4, 0x100, 0x1000, 0x10, 0x10}}, 0x200),
         "lilo: No loadable segment in kernel\n"},
        {"segment past the file", elf({{1, 0x100, 0x1000, 0x200, 0x200}}, 0x200),
         "lilo: Failed to seek to segment 0\n"},
        {"segment without a file offset",
         elf({{1, 0x100, 0x1000, 0x10, 0x10}, {1, 0xFFFFFFFF, 0x2000, 0, 0x10}}, 0x200),
         "lilo: Failed to seek to segment 1\n"},
        {"segment past ST-RAM", elf({{1, 0x100, 0xDFF000, 0x10, 0x2000}}, 0x200),
         "lilo: Segment 0 does not fit into ST-RAM\n"},
        {"boot information past ST-RAM", elf({{1, 0x100, 0xDFFF00, 0x10, 0x100}}, 0x200),
         "lilo: No room for the boot information behind the kernel\n"},
    };
    for (const auto &c : cases) {
        kernel(c.file);
        LinuxBootOs *os;
        EXPECT_EQ(boot(os), std::string(c.message) + "Velkor LILO: Error setting up kernel") << c.what;
        EXPECT_EQ(os, nullptr);
    }
    safe_strncpy(bx_options.lilo.kernel, "/nonexistent/vmlinux", BX_PATH);
    LinuxBootOs *os;
    EXPECT_EQ(boot(os), "Velkor LILO: Error loading kernel '/nonexistent/vmlinux'");
}

TEST_F(LinuxTest, RamdiskPlacement) {
    kernel(elf({{1, 0x100, 0x1000, 0x20, 0x40}}, 0x200));
    LinuxBootOs *os;
    ramdisk(1000);
    EXPECT_EQ(boot(os), "");
    // Index 6 follows four machine records and two memory chunks, the place the command line takes
    // when there is no ramdisk.
    EXPECT_EQ(records(os->bootinfo_address)[6].data, (std::vector<uint32_t>{0x1000000, 1000})) << "FastRAM";
    EXPECT_EQ(peek_b(0x1000000), 0xAB);
    delete os;

    FastRAMSize = 4 << 20;
    ramdisk(4 << 20); // as large as FastRAM: the top of ST-RAM
    EXPECT_EQ(boot(os), "");
    // The ramdisk ends at the top of ST-RAM: 0xE00000 - 0x400000 = 0xA00000.
    EXPECT_EQ(records(os->bootinfo_address)[6].data, (std::vector<uint32_t>{0xA00000, 4u << 20}));
    EXPECT_EQ(peek_b(0xDFFFFF), 0xAB);
    delete os;

    FastRAMSize = 0;
    // Placed at the top of ST-RAM it would start at 0x1000, exactly where the kernel is loaded.
    ramdisk(RAMSize - 0x1000); // would cover the kernel
    EXPECT_EQ(boot(os),
              "lilo: Kernel, boot information and ramdisk overlap\nVelkor LILO: Error setting up kernel");
    ramdisk(RAMSize + 1);
    EXPECT_NE(boot(os).find("does not fit"), std::string::npos);

    safe_strncpy(bx_options.lilo.ramdisk, "/nonexistent/ramdisk", BX_PATH);
    // A ramdisk that cannot be read is only logged, and the kernel boots without it; a missing
    // kernel file makes the constructor throw.
    EXPECT_EQ(boot(os), "Velkor LILO: Error loading ramdisk '/nonexistent/ramdisk'\n");
    ASSERT_NE(os, nullptr);
    EXPECT_EQ(records(os->bootinfo_address).size(), 8u) << "one memory chunk, no ramdisk record";
    delete os;
}

TEST_F(LinuxTest, CommandLineAndHaltOnReboot) {
    kernel(elf({{1, 0x100, 0x1000, 0x20, 0x40}}, 0x200));
    halt_on_reboot = true;
    // The suffix " BOOT_IMAGE=vmlinux" is 19 characters long. 235 + 19 = 254 still fits, while 236
    // + 19 = 255 does not, so the suffix is then dropped whole rather than cut. Arguments that are
    // too long by themselves arrive as 255 characters.
    const struct {
        std::string args, expected;
    } cases[] = {
        {"root=/dev/ram", "root=/dev/ram BOOT_IMAGE=vmlinux"},
        {std::string(235, 'a'), std::string(235, 'a') + " BOOT_IMAGE=vmlinux"},
        {std::string(236, 'a'), std::string(236, 'a')},
        {std::string(300, 'a'), std::string(255, 'a')},
    };
    for (const auto &c : cases) {
        safe_strncpy(bx_options.lilo.args, c.args.c_str(), sizeof bx_options.lilo.args);
        LinuxBootOs *os;
        EXPECT_EQ(boot(os), "");
        EXPECT_EQ(records(os->bootinfo_address)[6].text, c.expected) << c.args.size();
        delete os;
    }
    // With halt_on_reboot set, the reboot code carries this feature name and the opcode 0x7300 in
    // place of the 0x7102 of a normal reboot.
    EXPECT_EQ(std::string((const char *)ROMBaseHost + 0x3E), "NF_SHUTDOWN");
    EXPECT_EQ(ROMBaseHost[0x36], 0x73);
    EXPECT_EQ(ROMBaseHost[0x37], 0x00);
}

} // namespace
