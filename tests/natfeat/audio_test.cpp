// The audio output feature on SDL's dummy device, paused so that only the test calls the mixing: the
// dispatch table, open and play, the conversion's length ratio in whole guest frames, the opens SDL's
// converter cannot take, and a guest buffer that leaves RAM.
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/parameters.h"
#include "cpu/registers.h"
#include "driver_fixture.h"
#include "host/hostaudio.h"
#include "natfeat/audio.h"
#include "sound/sound_fixture.h"

namespace {

constexpr uint32_t AUDIO_ID = 8u << 20;
constexpr uint32_t SAMPLES = 0x30000;

class AudioNatFeatTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        NFCreate();
        SPCFLAGS_CLEAR(SPC_INT5);
    }
    void TearDown() override {
        DriverTest::TearDown(); // the features first: they remove their callbacks
        delete host_audio;
        SPCFLAGS_CLEAR(SPC_INT5);
    }
    // SDL's dummy device in the host format of [AUDIO] Bits (8: signed 8-bit, else 16-bit little-endian),
    // paused; the AUDIO slot gets a feature on it, in place of the one on the previous device.
    void device(int rate, int bits, int channels, int samples = 1024) {
        delete nf_objects[7];
        nf_objects[7] = nullptr;
        delete host_audio;
        close_host();
        bx_options.audio = {rate, channels, bits, samples};
        host_audio = new HostAudio();
        ASSERT_TRUE(host_audio->isOpen());
        SDL_PauseAudio(1);
        nf_objects[7] = new AUDIODriver(host_audio);
    }
    int32_t open(uint32_t rate, uint32_t format, uint32_t channels, uint32_t address = SAMPLES) {
        return call(AUDIO_ID + 1, {rate, format, channels, 0, address});
    }
    int32_t sub(uint32_t n, std::initializer_list<uint32_t> params = {}) {
        return call(AUDIO_ID + n, params);
    }
    // One callback as SDL's audio thread makes it: under the audio lock, through the service's slots,
    // into a buffer of silence.
    std::vector<uint8_t> callback(int bytes) {
        std::vector<uint8_t> buf((size_t)bytes, host_audio->obtained.silence);
        SDL_LockAudio();
        UpdateAudio(nullptr, buf.data(), bytes);
        SDL_UnlockAudio();
        return buf;
    }
    // Whether a level-5 request was raised since the last look.
    bool int5() {
        return __atomic_fetch_and(&regs.spcflags, ~(uint32_t)SPC_INT5, __ATOMIC_ACQ_REL) & SPC_INT5;
    }

    HostAudio *host_audio = nullptr;
};

TEST_F(AudioNatFeatTest, DispatchTableAndTheGuestLock) {
    device(22050, 16, 2);
    EXPECT_EQ(sub(0), 0x61);
    EXPECT_EQ(sub(4), 0) << "closed";
    EXPECT_EQ(sub(6), 1);
    EXPECT_EQ(sub(6), -129) << "already locked";
    EXPECT_EQ(sub(7), 0);
    EXPECT_EQ(sub(7), -128) << "not locked";
    EXPECT_EQ(sub(5, {64}), 1);
    EXPECT_EQ(sub(10), 1);
    EXPECT_EQ(sub(0xFFFFF), 1);
    EXPECT_EQ(open(11025, AUDIO_S16MSB, 2), AUDIO_S16MSB);
    EXPECT_EQ(sub(8), 11025);
    EXPECT_EQ(sub(9), 0);
    sub(6);
    NFReset();
    EXPECT_EQ(sub(4), 0);
    EXPECT_EQ(sub(6), 1) << "RESET clears the lock";
}

// 8-bit unsigned mono at 11025 Hz into 16-bit stereo at 22050 Hz: two bytes per sample, two channels and
// two host frames per guest frame, a length ratio of 8.
TEST_F(AudioNatFeatTest, OpenPausedThenPlayTakesAnEighthAtTheVolume) {
    device(22050, 16, 2);
    std::memset(MEMBaseDiff + SAMPLES, 0xC0, 4096); // unsigned 0xC0: +0x40 signed, 0x4000 in 16 bits
    EXPECT_EQ(open(11025, AUDIO_U8, 1), AUDIO_U8);
    EXPECT_EQ(sub(4), 2);
    std::vector<uint8_t> buf = callback(4096);
    EXPECT_EQ(values16(buf, buf.size()), std::vector<int16_t>(2048, 0)) << "open is paused";
    EXPECT_FALSE(int5());

    EXPECT_EQ(sub(3, {0}), 1);
    EXPECT_EQ(sub(4), 1);
    buf = callback(4096);
    EXPECT_EQ(sub(9), 4096 / 8);
    EXPECT_EQ(values16(buf, buf.size()), std::vector<int16_t>(2048, 0x4000));
    EXPECT_TRUE(int5());
    sub(5, {64});
    buf = callback(4096);
    EXPECT_EQ(values16(buf, buf.size()), std::vector<int16_t>(2048, 0x2000)) << "half volume";
    EXPECT_TRUE(int5()) << "every mix raises level 5, refilled or not";

    EXPECT_EQ(sub(3, {1}), 1);
    EXPECT_EQ(sub(4), 2);
    EXPECT_EQ(sub(2), 1);
    EXPECT_EQ(sub(4), 0);
    buf = callback(4096);
    EXPECT_EQ(values16(buf, buf.size()), std::vector<int16_t>(2048, 0));
    EXPECT_FALSE(int5());
}

// A 44100 Hz 16-bit stereo device of 4410 samples fed 11025 Hz 16-bit stereo: the ratio 4 gives 4410
// bytes, half a frame too many; the callback takes whole frames.
TEST_F(AudioNatFeatTest, ConsumedIsWholeGuestFrames) {
    device(44100, 16, 2, 4410);
    EXPECT_EQ(open(11025, AUDIO_S16LSB, 2), AUDIO_S16LSB);
    sub(3, {0});
    callback(4410 * 4);
    EXPECT_EQ(sub(9), 4408);
}

// The most steps SDL's converter takes from an accepted open: endianness, sign, 16 to 8 bits, mono to
// stereo, stereo to six channels and four rate doublings, 2757 Hz being within 16 times 44100 Hz. SDL's
// 8-bit steps from stereo to four or six channels also write below their buffer.
TEST_F(AudioNatFeatTest, WidestAcceptedOpenConvertsACallbacksWorth) {
    const struct {
        int channels;
        std::vector<uint8_t> frame; // SDL leaves some of the added channels silent
    } devices[] = {{6, {0x40, 0x40, 0, 0, 0x40, 0x40}}, {4, {0x40, 0x40, 0, 0}}};
    for (const auto &d : devices) {
        device(44100, 8, d.channels);
        for (uint32_t i = 0; i < 256; i++)
            MEMBaseDiff[SAMPLES + i] = (uint8_t)(i & 1 ? 0 : 0xC0); // big-endian 0xC000, unsigned: +0x4000
        EXPECT_EQ(open(2756, AUDIO_U16MSB, 1), -1) << "just beyond 16 times";
        EXPECT_EQ(open(2757, AUDIO_U16MSB, 1), AUDIO_U16MSB);
        sub(3, {0});
        const int len = host_audio->obtained.size;
        ASSERT_EQ(len, 1024 * d.channels);
        const std::vector<uint8_t> buf = callback(len);
        EXPECT_EQ(sub(9), 128) << d.channels << " channels";
        std::vector<uint8_t> want;
        for (int i = 0; i < 1024; i++)
            want.insert(want.end(), d.frame.begin(), d.frame.end());
        EXPECT_EQ(buf, want) << d.channels << " channels";
    }
}

TEST_F(AudioNatFeatTest, OpensTheConverterCannotBuildAreRefused) {
    device(96000, 16, 2);
    const struct {
        const char *what;
        uint32_t rate, format, channels;
    } refused[] = {
        {"rate 0", 0, AUDIO_S16MSB, 2},
        {"no channels", 22050, AUDIO_S16MSB, 0},
        {"three channels", 22050, AUDIO_S16MSB, 3},
        {"3000 Hz", 3000, AUDIO_S16MSB, 2},
        {"above 16 times", 96000 * 16 + 1, AUDIO_U8, 1},
        {"format 0x1234", 22050, 0x1234, 2},
        {"100 Hz", 100, AUDIO_U8, 1},
    };
    std::memset(MEMBaseDiff + SAMPLES, 0x55, 0x10000);
    for (const auto &r : refused) {
        ASSERT_EQ(open(44100, AUDIO_S16MSB, 2), AUDIO_S16MSB);
        EXPECT_EQ(open(r.rate, r.format, r.channels), -1) << r.what;
        EXPECT_EQ(sub(4), 0) << r.what;
        sub(3, {0});
        const std::vector<uint8_t> buf = callback(4096);
        EXPECT_EQ(buf, std::vector<uint8_t>(4096, 0)) << r.what << ": nothing plays";
        EXPECT_FALSE(int5()) << r.what;
    }
    EXPECT_EQ(open(96000 * 16, AUDIO_U8, 1), AUDIO_U8) << "16 times";
    EXPECT_EQ(open(6000, AUDIO_U8, 1), AUDIO_U8) << "a sixteenth";

    // A host without a device: the service's format is all zero.
    delete nf_objects[7];
    nf_objects[7] = nullptr;
    delete host_audio;
    setenv("SDL_AUDIODRIVER", "none_such", 1);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    testing::internal::CaptureStderr();
    host_audio = new HostAudio();
    testing::internal::GetCapturedStderr();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_FALSE(host_audio->isOpen());
    nf_objects[7] = new AUDIODriver(host_audio);
    EXPECT_EQ(open(22050, AUDIO_S16MSB, 2), -1);
    EXPECT_EQ(sub(4), 0);
}

// The bytes a callback takes must lie wholly in ST-RAM or wholly in FastRAM; otherwise it mixes
// silence, still reporting what it took and raising level 5.
TEST_F(AudioNatFeatTest, BufferLeavingRamMixesSilence) {
    device(22050, 16, 2);
    const struct {
        uint32_t address;
        bool plays;
    } cases[] = {{0xE00000 - 512, true},     {0xE00000 - 511, false}, {RAM_END + 1 - 512, true},
                 {RAM_END + 1 - 511, false}, {0xFFFFFF00, false},     {0xF00000, false}};
    std::memset(MEMBaseDiff + 0xE00000 - 512, 0xC0, 512);
    std::memset(MEMBaseDiff + RAM_END + 1 - 512, 0xC0, 512);
    for (const auto &c : cases) {
        ASSERT_EQ(open(11025, AUDIO_U8, 1, c.address), AUDIO_U8);
        sub(3, {0});
        const std::vector<uint8_t> buf = callback(4096);
        EXPECT_EQ(sub(9), 512);
        const std::vector<int16_t> want(2048, c.plays ? 0x4000 : 0);
        EXPECT_EQ(values16(buf, buf.size()), want) << std::hex << c.address;
        EXPECT_TRUE(int5());
    }
}

// SDL's audio thread mixing while the CPU thread opens, plays, pauses, closes and resets the stream, sets
// the volume and reads what the callback took; then the feature goes away while the thread runs.
class AudioNatFeatThreads : public AudioNatFeatTest {};

TEST_F(AudioNatFeatThreads, DispatchWhileTheCallbackMixes) {
    device(22050, 16, 2, 256);
    for (uint32_t i = 0; i < 0x1000; i++)
        MEMBaseDiff[SAMPLES + i] = (uint8_t)(i * 7);
    ASSERT_EQ(open(11025, AUDIO_U8, 1), AUDIO_U8);
    sub(3, {0});
    SDL_PauseAudio(0);

    int interrupts = 0;
    bool consumed_ok = true; // and the state one of the three
    // At least 300 ms; on a loaded machine on (up to 20 s) until the audio thread has mixed.
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::milliseconds(300), latest = start + std::chrono::seconds(20);
    for (int n = 0;; n++) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= latest || (now >= until && interrupts > 0)) break;
        sub(5, {(uint32_t)(n % 129)});
        const int32_t consumed = sub(9);
        consumed_ok = consumed_ok && (consumed == 0 || consumed == 256 * 4 / 8 || consumed == 256 * 4 / 4);
        if (n % 40 == 10) sub(3, {1});
        if (n % 40 == 20) sub(2);
        if (n % 40 == 30) open(n % 80 == 30 ? 11025 : 22050, AUDIO_U8, 1);
        if (n % 40 == 35) sub(3, {0});
        if (n % 200 == 199) {
            NFReset();
            open(11025, AUDIO_U8, 1);
            sub(3, {0});
        }
        const int32_t state = sub(4);
        consumed_ok = consumed_ok && state >= 0 && state <= 2;
        if (int5()) interrupts++;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_GT(interrupts, 0) << "the callback ran and raised level 5";
    EXPECT_TRUE(consumed_ok) << "consumed is a whole callback's worth";
    delete nf_objects[7]; // while the audio thread runs
    nf_objects[7] = nullptr;
}

} // namespace
