// BOOTSTRAP: loading the configured file against the guest's size, the boot drive and the arguments.
#include "core/cmdline.h"
#include "core/parameters.h"
#include "driver_fixture.h"

namespace {

// Calls the BOOTSTRAP feature as a guest would and compares its result with what lands in guest
// memory. Each case writes its option to bx_options and then calls, so the feature has to read the
// option at call time. Target areas whose bytes are checked are filled with 0xEE first, which
// shows a write too many. The id is looked up by name after NFCreate, and id + n calls
// sub-function n.
class BootstrapTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        NFCreate();
        id = id_of("BOOTSTRAP");
    }
    uint32_t id = 0;
};

// i * 13 alone repeats every 256 bytes; i / 256 tells the blocks apart, so a chunk at a wrong
// offset shows: byte 0 is 0, byte 2048 is 8.
std::vector<uint8_t> numbered(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (uint8_t)(i * 13 + i / 256);
    return v;
}

TEST_F(BootstrapTest, LoadsTheFileWithinTheSize) {
    // The numbers follow from 2048-byte chunks: with 5000 bytes and size 3000 the first chunk
    // fits, the second would end at 4096, and the result is 0 although 2048 bytes are already in
    // place.
    const struct {
        size_t file, size;
        int32_t result;
        size_t loaded; // bytes of the file found at the guest address afterwards
    } cases[] = {
        {3000, 4096, 3000, 3000}, {5000, 4096, 4096, 4096}, {5000, 3000, 0, 2048},
        {4096, 4096, 4096, 4096}, {2048, 4096, 2048, 2048}, {100, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.file) + " bytes, size " + std::to_string(c.size));
        const std::vector<uint8_t> bytes = numbered(c.file);
        const std::string path = dir + "/boot.prg";
        write_bytes(path, bytes);
        safe_strncpy(bx_options.global.bootstrap, path.c_str(), BX_PATH);
        std::memset(MEMBaseDiff + BUF, 0xEE, 8192);
        EXPECT_EQ(call(id, {BUF, (uint32_t)c.size}, false), c.result);
        EXPECT_EQ(std::memcmp(MEMBaseDiff + BUF, bytes.data(), c.loaded), 0);
        EXPECT_EQ(MEMBaseDiff[BUF + c.loaded], 0xEE) << "nothing beyond";
    }
    safe_strncpy(bx_options.global.bootstrap, (dir + "/missing.prg").c_str(), BX_PATH);
    EXPECT_EQ(call(id, {BUF, 4096}), 0);

    // A bad address is the guest's access error, after the chunks that fitted.
    write_bytes(dir + "/boot.prg", numbered(5000));
    safe_strncpy(bx_options.global.bootstrap, (dir + "/boot.prg").c_str(), BX_PATH);
    std::memset(MEMBaseDiff + 0xDFF400, 0xEE, 3072);
    // The second chunk would span 0xDFFC00 to 0xE003FF, past ST-RAM's end at 0xE00000. The fault
    // names its last byte, and 0xDFFC00 keeps its 0xEE.
    EXPECT_EQ(fault_of([&] { call(id, {0xDFF400, 8192}); }), 2);
    EXPECT_EQ(regs.mmu_fault_addr, 0xE003FFu);
    EXPECT_EQ(std::memcmp(MEMBaseDiff + 0xDFF400, numbered(2048).data(), 2048), 0);
    EXPECT_EQ(MEMBaseDiff[0xDFFC00], 0xEE);
}

TEST_F(BootstrapTest, DriveArgumentsAndOtherSubFunctions) {
    // The letter is folded to lower case and 'a' subtracted: 'C' gives 99 - 97 = 2, an unset
    // letter 0 - 97 = -97.
    const struct {
        char letter;
        int32_t drive;
    } drives[] = {{'C', 2}, {'c', 2}, {'A', 0}, {0, -97}};
    for (const auto &d : drives) {
        bx_options.global.boot_drive = d.letter;
        EXPECT_EQ(call(id + 1, {}), d.drive) << d.letter;
    }

    safe_strncpy(bx_options.global.bootstrap_args, "-s root=/dev/hda",
                 sizeof(bx_options.global.bootstrap_args));
    std::memset(MEMBaseDiff + BUF, 0xEE, 32);
    // The size counts the terminator: 6 leaves five characters and a zero, and the seventh byte
    // stays 0xEE.
    EXPECT_EQ(call(id + 2, {BUF, 6}), 0);
    EXPECT_EQ(std::memcmp(MEMBaseDiff + BUF, "-s ro\0\xEE", 7), 0);
    EXPECT_EQ(call(id + 2, {BUF, 32}, false), 0);
    EXPECT_STREQ((char *)MEMBaseDiff + BUF, "-s root=/dev/hda");
    EXPECT_EQ(fault_of([&] { call(id + 2, {0xDFFFF8, 32}); }), 2);

    EXPECT_EQ(call(id + 3, {}), -1);
    EXPECT_EQ(call(id + 0xFFFFF, {}), -1);
}

} // namespace
