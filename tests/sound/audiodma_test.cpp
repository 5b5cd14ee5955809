// The sound DMA and the crossbar through their byte handlers: frame registers and their lock, the counter,
// mode to conversion, the rate table and the prescaler rule, the crossbar masks; the mixing callback driven
// with host buffers: repeat reload, stop, the frame-end interrupt, frames that mix nothing.
#include "sound_dma_fixture.h"

namespace {

// SetUp of the base fixture builds a fresh MFP and crossbar but no sound DMA, so each test calls
// make() before any register access. make(false) is enough for register checks; make(true) also
// opens a paused host device that callback() can mix for.
class SoundDma : public SoundDmaTest {};

TEST_F(SoundDma, FrameRegistersCounterAndLock) {
    make(false);
    frame(0x123456, 0x234568);
    EXPECT_EQ(r(0x03), 0x12);
    EXPECT_EQ(r(0x05), 0x34);
    EXPECT_EQ(r(0x07), 0x56);
    EXPECT_EQ(r(0x0F) << 16 | r(0x11) << 8 | r(0x13), 0x234568);
    EXPECT_EQ(counter(), 0x123456u) << "stopped: the frame start";
    w(0x09, 0x77);
    EXPECT_EQ(counter(), 0x123456u) << "the counter ignores writes";

    w(0x01, 0x80); // the record registers are selected: frame writes are ignored
    frame(0x010000, 0x020000);
    EXPECT_EQ(r(0x01), 0x80);
    EXPECT_EQ(r(0x07), 0x56);
    EXPECT_EQ(r(0x13), 0x68);

    w(0x01, 0x01); // play latches the frame
    EXPECT_TRUE(AUDIODMA::playing);
    // Half of the latched length 0x111112 is 0x88889, so the counter reads 0x1ABCDF.
    EXPECT_EQ(counter(), 0x123456u + (0x234568 - 0x123456) / 2) << "playing: the frame's middle";
    frame(0x300000, 0x300010);
    // The start comes from the register just written, the length still from the frame latched at
    // play: 0x300000 + 0x88889 = 0x388889.
    EXPECT_EQ(counter(), 0x300000u + (0x234568 - 0x123456) / 2);
    w(0x01, 0x00);
    EXPECT_FALSE(AUDIODMA::playing);
    EXPECT_EQ(counter(), 0x300000u);
    // An inverted frame until the first callback stops it: the middle lies below the start.
    frame(0x010029, 0x010000);
    w(0x01, 0x01);
    // The length is -41 and its half truncates toward zero to -20, giving 0x010015; rounding down
    // would give 0x010014.
    EXPECT_EQ(counter(), 0x010029u - 41 / 2);
    w(0x01, 0x00);
    EXPECT_EQ(r(0x02) | r(0x15) | r(0x1F), 0) << "offsets without a register";
}

// With prescaler 0 the low two mode bits pick 6146, 12292, 24585 or 49170 Hz. Otherwise the rate
// is the crossbar clock / 256 / (prescaler + 1), for example 22579200 / 512 = 44100.
TEST_F(SoundDma, ModeToConversion) {
    make(false);
    struct Row {
        uint16_t mode;
        uint8_t prescaler, source;
        uint16_t format;
        // Offset and step count source bytes. Mode 0x3340 plays track 3 of four 16-bit stereo
        // tracks: 4 bytes a frame make the step 16 and the offset 12.
        int channels, rate, offset, step;
    } rows[] = {
        {0x0000, 0, 0, AUDIO_S8, 2, 6146, 0, 2},
        {0x0001, 0, 0, AUDIO_S8, 2, 12292, 0, 2},
        {0x0082, 0, 0, AUDIO_S8, 1, 24585, 0, 1},
        {0x0043, 0, 0, AUDIO_S16MSB, 2, 49170, 0, 4},
        {0x00C3, 0, 0, AUDIO_S16MSB, 2, 49170, 0, 4},
        {0x0140, 0, 0, AUDIO_S16MSB, 2, 6146, 0, 8},
        {0x1140, 0, 0, AUDIO_S16MSB, 2, 6146, 4, 8},
        {0x3340, 0, 0, AUDIO_S16MSB, 2, 6146, 12, 16},
        {0x2280, 0, 0, AUDIO_S8, 1, 6146, 2, 3},
        {0x1100, 0, 0, AUDIO_S8, 2, 6146, 2, 4},
        {0x0003, 1, 0x00, AUDIO_S8, 2, 25175000 / 512, 0, 2}, // 49169: truncated
        {0x0003, 1, 0x02, AUDIO_S8, 2, 44100, 0, 2},
        {0x0003, 1, 0x06, AUDIO_S8, 2, 44100, 0, 2},
        {0x0003, 1, 0x04, AUDIO_S8, 2, 62500, 0, 2},
        {0x0003, 3, 0x00, AUDIO_S8, 2, 25175000 / 1024, 0, 2},
        {0x0003, 15, 0xF9, AUDIO_S8, 2, 25175000 / 4096, 0, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "mode " << row.mode << " prescaler " << (int)row.prescaler);
        crossbar->handleWrite(XBAR + 0x01, row.source);
        // With the prescaler cleared first, the mode writes below take their rate from the mode
        // bits, so a row's prescaled rate can only come from the prescaler write that follows
        // them.
        crossbar->handleWrite(XBAR + 0x05, 0);
        w(0x20, row.mode >> 8);
        w(0x21, row.mode & 0xFF);
        if (row.prescaler) crossbar->handleWrite(XBAR + 0x05, row.prescaler); // updates the mode itself
        EXPECT_EQ(r(0x20) << 8 | r(0x21), row.mode);
        EXPECT_EQ(audiodma->conversion.format, row.format);
        EXPECT_EQ(audiodma->conversion.channels, row.channels);
        EXPECT_EQ(audiodma->conversion.rate, row.rate);
        EXPECT_EQ(audiodma->conversion.offset, row.offset);
        EXPECT_EQ(audiodma->conversion.step, row.step);
    }
    EXPECT_EQ(crossbar->getIntPrediv(), 15);
}

TEST_F(SoundDma, CrossbarMasks) {
    make(false);
    // Writing 0xFF everywhere leaves just the bits each offset implements. The prescaler at 0x05
    // keeps four, hence its range of 0 to 15.
    const uint8_t want[0x14] = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x0F, 3, 3, 3, 0x0F,
                                0x0F, 0,    0,    0,    0,    0,    0, 7, 0, 7};
    for (uint32_t off = 0; off < 0x14; off++)
        crossbar->handleWrite(XBAR + off, 0xFF);
    for (uint32_t off = 0; off < 0x14; off++)
        EXPECT_EQ(crossbar->handleRead(XBAR + off), want[off]) << "offset " << off;
    crossbar->reset();
    for (uint32_t off = 0; off < 0x14; off++)
        EXPECT_EQ(crossbar->handleRead(XBAR + off), 0) << "offset " << off;
    // Clock source 0, which reset restores, selects the 25175000 Hz clock.
    EXPECT_EQ(crossbar->getIntFreq(), 25175000);
}

TEST_F(SoundDma, RepeatReloadsTheFrameProgrammedMeanwhile) {
    make(true);
    mode_44100();
    samples(0x10000, 100, 1000);
    samples(0x20000, 50, 5000);
    frame(0x10000, 0x10000 + 400);
    w(0x00, 0x04);
    w(0x01, 0x03);
    frame(0x20000, 0x20000 + 200); // the next frame
    const std::vector<int16_t> v = callback(256);
    for (int k = 0; k < 256; k++) {
        // The 100 samples latched at play finish first, then the 50-sample frame repeats: k = 149
        // gives 5049 and k = 150 gives 5000 again.
        const int want = k < 100 ? 1000 + k : 5000 + (k - 100) % 50;
        ASSERT_EQ(v[2 * k], want) << k;
        ASSERT_EQ(v[2 * k + 1], -want) << k;
    }
    // The ends fall after samples 100, 150, 200 and 250 of the 256, leaving the second frame 6
    // samples in.
    EXPECT_EQ(interrupts(), std::vector<int>{13}) << "one interrupt for four frame ends";
    EXPECT_EQ(r(0x01), 0x03);
    // The next buffer goes on inside the second frame, without a frame end.
    const std::vector<int16_t> next = callback(20);
    EXPECT_EQ(next[0], 5000 + 6);
    EXPECT_EQ(interrupts(), std::vector<int>{});
}

TEST_F(SoundDma, FrameWithoutRepeatStops) {
    make(true);
    mode_44100();
    samples(0x10000, 100, 1000);
    frame(0x10000, 0x10000 + 400);
    w(0x00, 0x04);
    w(0x01, 0x01);
    const std::vector<int16_t> v = callback(256, 0x01);
    for (int k = 0; k < 100; k++)
        ASSERT_EQ(v[2 * k], 1000 + k + 0x0101) << "mixed onto what the buffer held";
    // Two values per frame put the end of the 100 samples at index 200. The fill bytes there must
    // be overwritten with zeros.
    for (int k = 200; k < 512; k++)
        ASSERT_EQ(v[k], 0) << "the rest is silence";
    EXPECT_EQ(r(0x01), 0x00);
    EXPECT_FALSE(AUDIODMA::playing);
    EXPECT_EQ(interrupts(), std::vector<int>{13}) << "the last frame's end is signalled too";
    // Unlike the callback in which the frame ended, one that starts while stopped leaves the
    // buffer's contents alone.
    EXPECT_EQ(callback(16, 0x01), std::vector<int16_t>(32, 0x0101)) << "stopped: nothing more";
}

TEST_F(SoundDma, InterruptChannelByInterruptControl) {
    make(true);
    mode_44100();
    samples(0x10000, 10, 0);
    frame(0x10000, 0x10000 + 40);
    const struct {
        uint8_t int_control;
        std::vector<int> channels;
    } rows[] = {{0x04, {13}}, {0x01, {15}}, {0x05, {13}}, {0x00, {}}};
    // With both control bits set only channel 13 fires. The fixture enables 13 and 15 and
    // interrupts() drains everything pending, so a stray 15 would show.
    for (const auto &row : rows) {
        w(0x00, row.int_control);
        w(0x01, 0x03);
        callback(64);
        EXPECT_EQ(interrupts(), row.channels) << "interrupt control " << (int)row.int_control;
        // The 64 samples before were six frames of 10 and 4 more, so these five reach 9 of 10.
        callback(5); // half a frame: no frame end
        EXPECT_EQ(interrupts(), std::vector<int>{});
        w(0x01, 0x00);
    }
}

TEST_F(SoundDma, FramesThatMixNothingReturn) {
    make(true);
    samples(0x10000, 10, 100);
    struct Row {
        const char *name;
        uint32_t start, end;
        bool set_mode;
        uint8_t control_after;
    } rows[] = {
        {"rates still 0", 0x10000, 0x10028, false, 0x03},
        {"empty frame", 0x10000, 0x10000, true, 0x02},
        {"inverted frame", 0x10028, 0x10000, true, 0x02},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new DMA per row has no mode written yet, which is what keeps the rates at 0 in the
        // first row.
        delete audiodma;
        audiodma = new AUDIODMA(DMA, 0x22, host_audio);
        if (row.set_mode) mode_44100();
        frame(row.start, row.end);
        w(0x00, 0x04);
        w(0x01, 0x03);
        EXPECT_EQ(callback(256), std::vector<int16_t>(512, 0));
        // A frame without length clears the play bit but not the repeat bit, 0x03 becoming 0x02,
        // as reloading it would make no progress. With rates of 0 replay stays on.
        EXPECT_EQ(r(0x01), row.control_after);
        EXPECT_EQ(AUDIODMA::playing, (row.control_after & 1) != 0);
        // Discards whatever this row raised, so that nothing pending carries over to the next.
        interrupts();
    }
}

TEST_F(SoundDma, ResetAndNoHostDevice) {
    make(false);
    mode_44100();
    samples(0x10000, 10, 100);
    frame(0x10000, 0x10028);
    w(0x00, 0x05);
    w(0x01, 0x03);
    std::vector<uint8_t> buf(64, 0);
    // Called directly because callback() takes SDL's audio lock, and this test opens no device.
    audiodma->mix(buf.data(), 64); // without a host format nothing converts
    EXPECT_EQ(buf, std::vector<uint8_t>(64, 0));
    audiodma->reset();
    EXPECT_FALSE(AUDIODMA::playing);
    // The OR is zero only if all three positions are zero.
    EXPECT_EQ(AUDIODMA::start_replay | AUDIODMA::current_replay | AUDIODMA::end_replay, 0u);
    for (uint32_t off : {0x00, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F, 0x11, 0x13, 0x20, 0x21})
        EXPECT_EQ(r(off), 0) << off;
}

} // namespace
