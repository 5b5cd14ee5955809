// MIDI output: the guest's bytes to the capture file, the note-offs at shut-down, a fresh start of a
// regular file, and a FIFO whose reader goes away.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/parameters.h"
#include "hardware/midi.h"

namespace {

// Drives a MidiFile device by register writes and checks the bytes that reach the path in
// bx_options.midi, be it a regular file or a FIFO. The fixture points the global options into a
// fresh temporary directory, and a test that needs other settings changes them before it
// constructs the device. Deleting the device belongs to the behaviour under test, because the
// note-offs are written then.
constexpr uint32_t CTRL = 0xFFFC04, DATA = 0xFFFC06;

class MidiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/velkor-midi-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/out.mid";
        safe_strncpy(bx_options.midi.type, "file", sizeof bx_options.midi.type);
        safe_strncpy(bx_options.midi.file, path.c_str(), sizeof bx_options.midi.file);
    }
    // The unlink comes first because rmdir removes only an empty directory; it simply fails where
    // no output was made. The options are global, so they go back to "none" for later tests.
    void TearDown() override {
        unlink(path.c_str());
        rmdir(dir.c_str());
        safe_strncpy(bx_options.midi.type, "none", sizeof bx_options.midi.type);
        bx_options.midi.file[0] = 0;
    }
    std::string contents() {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::string dir, path;
};

TEST_F(MidiTest, GuestBytesThenNoteOffsOverAFreshFile) {
    {
        std::ofstream old(path, std::ios::binary);
        old << std::string(10000, 'x'); // an older, longer capture
    }
    auto *m = new MidiFile(0xFFFC04, 4);
    for (uint8_t b : {0x90, 0x3C, 0x7F})
        m->handleWrite(DATA, b);
    EXPECT_EQ(m->handleRead(CTRL), 0x02) << "transmit empty, never receive full";
    EXPECT_EQ(m->handleRead(DATA), 0x00);
    m->handleWrite(CTRL, 0x03);
    EXPECT_EQ(m->handleRead(CTRL), 0x02) << "master reset";
    // Read while the device is still alive, so the bytes must already have reached the file and
    // not wait for the destructor.
    EXPECT_EQ(contents(), std::string("\x90\x3C\x7F", 3));
    delete m;

    const std::string out = contents();
    // 6144 is 16 channels * 128 notes * 3 bytes. The channel changes fastest: 80 00 00 is followed
    // by 81 00 00, and the last message is 8F 7F 00.
    ASSERT_EQ(out.size(), 3u + 6144u) << "no older tail";
    EXPECT_EQ(out.substr(3, 6), std::string("\x80\x00\x00\x81\x00\x00", 6));
    EXPECT_EQ(out.substr(out.size() - 3), std::string("\x8F\x7F\x00", 3));
}

TEST_F(MidiTest, NoOutputUnlessConfigured) {
    safe_strncpy(bx_options.midi.type, "none", sizeof bx_options.midi.type);
    delete new MidiFile(0xFFFC04, 4);
    EXPECT_NE(access(path.c_str(), F_OK), 0);

    safe_strncpy(bx_options.midi.type, "file", sizeof bx_options.midi.type);
    const std::string missing = dir + "/no/such/folder";
    safe_strncpy(bx_options.midi.file, missing.c_str(), sizeof bx_options.midi.file);
    testing::internal::CaptureStderr();
    auto *m = new MidiFile(0xFFFC04, 4);
    m->handleWrite(DATA, 0x90);
    delete m;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("midi_file: Can not open " + missing),
              std::string::npos);
}

TEST_F(MidiTest, AFifoWhoseReaderQuitsIsLoggedAndTheMachineRunsOn) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Opened before the device: a non-blocking read end needs no writer, and the device's own open
    // then finds a reader waiting.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto *m = new MidiFile(0xFFFC04, 4);
    m->handleWrite(DATA, 0xF8);
    uint8_t got = 0;
    EXPECT_EQ(read(reader, &got, 1), 1);
    EXPECT_EQ(got, 0xF8);
    // With the only reader gone, further writes to the FIFO fail. The delete stays inside the
    // capture because its note-offs meet the same broken pipe.
    close(reader);
    testing::internal::CaptureStderr();
    m->handleWrite(DATA, 0xF8);
    delete m;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("midi_file: error writing"), std::string::npos);
}

} // namespace
