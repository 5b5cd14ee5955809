// The clipboard feature on the process-local store (no X display): reading the host text in guest codes,
// writing byte ranges, and the writes that must leave the old text alone.
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "host/hostclipboard.h"
#include "natfeat/clipbrd.h"

namespace {

class ClipbrdTest : public DriverTest {
  protected:
    static constexpr uint32_t SRC = 0x30000;

    void SetUp() override {
        DriverTest::SetUp();
        NFCreate();
        id = id_of("CLIPBRD");
        ASSERT_EQ(id, 14u << 20);
        hostclip_set("");
    }
    int32_t open(uint32_t mode) { return call(id + 1, {0, mode}); }
    int32_t close() { return call(id + 2, {0}); }
    int32_t read(uint32_t address, uint32_t count, uint32_t position) {
        return call(id + 3, {0, address, count, position});
    }
    int32_t write(uint32_t address, uint32_t count, uint32_t position) {
        return call(id + 4, {0, address, count, position});
    }
    // Writes the bytes from guest memory at SRC.
    int32_t write_bytes(const std::string &bytes, uint32_t position) {
        std::memcpy(MEMBaseDiff + SRC, bytes.data(), bytes.size());
        return write(SRC, (uint32_t)bytes.size(), position);
    }
    // The whole buffer through the feature's read, as guest bytes.
    std::string contents() {
        std::memset(MEMBaseDiff + BUF, 0xEE, 256);
        const int32_t n = read(BUF, 256, 0);
        return std::string((const char *)MEMBaseDiff + BUF, n > 0 ? (size_t)n : 0);
    }

    uint32_t id = 0;
};

TEST_F(ClipbrdTest, ReadsTheHostTextOnceAtOpen) {
    EXPECT_EQ(call(id, {0}), 1);
    EXPECT_EQ(call(id + 5, {0}), -1);
    EXPECT_EQ(read(BUF, 10, 0), 0) << "nothing open";

    hostclip_set("abc");
    EXPECT_EQ(open(1), 0);
    hostclip_set("changed later");
    poke_l(BUF, 0xEEEEEEEE);
    EXPECT_EQ(read(BUF, 10, 1), 2);
    EXPECT_EQ(peek_w(BUF), 0x6263) << "b and c";
    EXPECT_EQ(peek_b(BUF + 2), 0xEE);
    EXPECT_EQ(read(BUF, 10, 3), 0);
    EXPECT_EQ(read(BUF, 10, 5), 0);
    EXPECT_EQ(read(BUF, 0, 0), 0);
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(hostclip_get(), "changed later") << "closing after a read writes nothing";
}

TEST_F(ClipbrdTest, HostTextBecomesGuestCodes) {
    const struct {
        const char *host;
        std::string guest;
    } cases[] = {
        {"caf\xC3\xA9", "caf\x82"},           // U+00E9
        {"a\r\nb\n", "a\r\nb\n"},             // line ends unchanged
        {"\xF0\x9F\x98\x80!", "\x3F\x3F!"},   // outside the BMP: two UTF-16 units
        {"\xE2\x82\xAC", "?"},                // the euro sign has no code
        {"\xCE\x94\xE2\x88\x9E", "\x7F\xDF"}, // U+0394 and U+221E
        {"\xFF\x61\xC3", "?a?"},              // malformed bytes one '?' each
        {"\xE0\x80\xAF", "\x3F\x3F\x3F"},     // an overlong form
    };
    for (const auto &c : cases) {
        hostclip_set(c.host);
        open(1);
        EXPECT_EQ(contents(), c.guest) << c.host;
        close();
    }
}

TEST_F(ClipbrdTest, EveryGuestCodeGoesAndComesBack) {
    std::string all;
    for (int c = 0; c < 256; c++)
        all.push_back((char)c);
    open(0);
    EXPECT_EQ(write_bytes(all, 0), 256);
    close();
    const std::u16string units = hostclip_utf16(hostclip_get());
    ASSERT_EQ(units.size(), 256u);
    for (int c = 0; c < 256; c++)
        EXPECT_EQ(units[c], atari_2_unicode_table[c]) << std::hex << c;
    EXPECT_EQ(units[0xB0], 0x00E3) << "a-tilde";
    EXPECT_EQ(units[0xB7], 0x00C3) << "A-tilde";
    open(1);
    EXPECT_EQ(contents(), all);

    hostclip_set("\xC3\xA3\xC3\x83"); // a-tilde, A-tilde
    open(1);
    EXPECT_EQ(contents(), "\xB0\xB7");
}

TEST_F(ClipbrdTest, WritesReplaceTheTailAndFillGapsWithZeros) {
    hostclip_set("untouched");
    open(0);
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(hostclip_get(), "untouched") << "no write, no change";

    open(0);
    EXPECT_EQ(write_bytes("hello", 0), 5);
    EXPECT_EQ(hostclip_get(), "hello") << "every write goes to the host at once";
    EXPECT_EQ(write_bytes("EY", 1), 2);
    EXPECT_EQ(contents(), "hEY");
    EXPECT_EQ(hostclip_get(), "hEY");
    EXPECT_EQ(write_bytes("!", 6), 1);
    EXPECT_EQ(contents(), std::string("hEY\0\0\0!", 7));
    EXPECT_EQ(write_bytes("", 2), 0);
    EXPECT_EQ(contents(), "hE") << "a write of nothing still cuts at its position";
    close();
    EXPECT_EQ(hostclip_get(), "hE");
}

TEST_F(ClipbrdTest, WritesThatCannotBeMadeKeepTheOldText) {
    open(0);
    ASSERT_EQ(write_bytes("kept", 0), 4);
    // A position and count whose 32-bit sum wraps, and totals beyond the guest's RAM.
    const struct {
        uint32_t count, position;
    } too_big[] = {
        {0x20, 0xFFFFFFF0}, {0xFFFFFFFF, 0xFFFFFFFF}, {1, 0xE00000 + FastRAMSize}, {0x10000000, 0}};
    for (const auto &c : too_big) {
        EXPECT_EQ(write(SRC, c.count, c.position), -39) << std::hex << c.position << " + " << c.count;
        EXPECT_EQ(contents(), "kept");
    }
    // A source range that leaves guest memory: the access error, nothing changed.
    EXPECT_ACCESS_ERROR(write(RAM_END - 15, 32, 2), RAM_END + 16, 0x120);
    EXPECT_EQ(contents(), "kept");
    EXPECT_EQ(hostclip_get(), "kept");
    // A guest destination that is not RAM.
    EXPECT_ACCESS_ERROR(read(0xE00000, 4, 0), 0xE00000, 0x20);

    // The guest's RESET keeps the buffer and the mode.
    NFReset();
    EXPECT_EQ(write_bytes("!", 4), 1);
    close();
    EXPECT_EQ(hostclip_get(), "kept!");
}

} // namespace
