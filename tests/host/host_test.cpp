// The host services: the audio device and its mixing slots (played into a file through SDL's disk
// driver), the clock, the folders and the minimal screen.
#include <SDL.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/cmdline.h"
#include "core/parameters.h"
#include "host/host.h"
#include "host/hostfilesys.h"

namespace {

// Sets an environment variable for the life of the object.
class EnvVar {
  public:
    // The old value is copied into a string, since the pointer from getenv may not survive the
    // setenv below. A null value unsets the variable for the scope. SDL reads its driver names
    // while it starts, so these objects have to exist before SDL_Init.
    EnvVar(const char *name, const char *value) : name_(name) {
        const char *old = getenv(name);
        // Tells a variable that was unset from one that was set but empty, so that the destructor
        // puts back the right one.
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_, old_;
    bool had_;
};

// Polls because the audio callbacks run on SDL's own thread. It gives up after 2000 rounds of 5
// ms, about ten seconds, so a dead device fails the test instead of hanging it.
bool wait_for(const std::function<bool()> &done) {
    for (int i = 0; i < 2000; i++) {
        if (done()) return true;
        SDL_Delay(5);
    }
    return done();
}

// Atomic, as the audio thread increments while the test thread reads.
struct Counter {
    std::atomic<int> calls{0};
};

void count_only(void *u, uint8_t *, int) {
    static_cast<Counter *>(u)->calls++;
}
void fill_a(void *u, uint8_t *s, int len) {
    memset(s, 'A', len);
    static_cast<Counter *>(u)->calls++;
}
// Works on what the earlier slots left in the buffer: 'A' becomes 'B', and silence (0) becomes 1.
// The byte value in the file thus shows which slots ran, and in which order.
void add_one(void *u, uint8_t *s, int len) {
    for (int i = 0; i < len; i++)
        s[i]++;
    static_cast<Counter *>(u)->calls++;
}
// Empty callbacks, told apart in the slot table by their addresses.
void nop_a(void *, uint8_t *, int) {}
void nop_b(void *, uint8_t *, int) {}
void nop_c(void *, uint8_t *, int) {}

class HostTest : public ::testing::Test {
  protected:
    // bx_options is global, so a setting from an earlier test would carry over without the
    // clearing. The memset comes first because it would wipe what preset_cfg sets.
    void SetUp() override {
        memset(&bx_options, 0, sizeof(bx_options));
        preset_cfg();
    }
    // The host goes before SDL_Quit, as it holds the audio device and the screen. Deleting null
    // does nothing, so tests that made no Host, or deleted it themselves, pass through here too.
    void TearDown() override {
        delete host;
        host = nullptr;
        SDL_Quit();
    }
};

TEST_F(HostTest, CallbacksPlayIntoTheDiskFileAndSlotsChangeWhilePlaying) {
    char tmpl[] = "/tmp/velkor-audio-XXXXXX";
    // mkstemp creates the file and writes the final name into tmpl. The descriptor is not needed,
    // since the disk driver opens the file by name.
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string file = tmpl;
    EnvVar drv("SDL_AUDIODRIVER", "disk"), out("SDL_DISKAUDIOFILE", file.c_str()),
        delay("SDL_DISKAUDIODELAY", "2");
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_NOPARACHUTE), 0);
    host = new Host();
    ASSERT_TRUE(host->audio.isOpen());
    ASSERT_EQ(host->audio.obtained.freq, 22050);
    ASSERT_EQ(host->audio.obtained.format, AUDIO_S16LSB);
    // Bytes in one callback buffer; the recorded file is cut into pieces of this length further
    // down.
    const int block = host->audio.obtained.size;
    ASSERT_GT(block, 0);

    Counter tick, a, b;
    host->audio.AddCallback(count_only, &tick);
    ASSERT_TRUE(wait_for([&] { return tick.calls >= 2; }));
    host->audio.AddCallback(fill_a, &a); // slot 1: the buffer becomes 'A'
    ASSERT_TRUE(wait_for([&] { return a.calls >= 3; }));
    host->audio.AddCallback(add_one, &b); // slot 2 mixes after it: 'B'
    ASSERT_TRUE(wait_for([&] { return b.calls >= 3; }));
    host->audio.RemoveCallback(fill_a); // silence plus one
    // Read after RemoveCallback has returned, so a later increment of a.calls breaks the equality
    // below.
    int a_after = a.calls, b_now = b.calls;
    ASSERT_TRUE(wait_for([&] { return b.calls >= b_now + 3; }));
    EXPECT_EQ(a.calls, a_after) << "a removed callback is never called again";
    host->audio.RemoveCallback(add_one); // silence
    int tick_now = tick.calls;
    ASSERT_TRUE(wait_for([&] { return tick.calls >= tick_now + 3; }));
    // Closing the device and SDL before the file is opened gets the last buffers written out. The
    // null keeps TearDown from deleting the host twice.
    delete host;
    host = nullptr;
    SDL_Quit();

    FILE *f = fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> data;
    std::vector<uint8_t> buf(block);
    std::vector<int> seq;
    size_t n;
    // A short read ends the loop, so an incomplete block at the end is not judged.
    while ((n = fread(buf.data(), 1, block, f)) == (size_t)block) {
        for (int i = 1; i < block; i++)
            ASSERT_EQ(buf[i], buf[0]) << "each buffer is mixed whole";
        // Records changes of value, not buffers, so it does not matter how long each stage lasted:
        // 0, 0, 'A', 'A', 'B', 1, 0 becomes 0, 'A', 'B', 1, 0.
        if (seq.empty() || seq.back() != buf[0]) seq.push_back(buf[0]);
    }
    fclose(f);
    unlink(file.c_str());
    // Drops the silence of the count-only stage, which leaves 'A', 'B', 1 and the closing silence.
    if (!seq.empty() && seq.front() == 0) seq.erase(seq.begin());
    EXPECT_EQ(seq, (std::vector<int>{'A', 'B', 1, 0}));
}

TEST_F(HostTest, SlotsFillFromTheFirstFreeOne) {
    EnvVar drv("SDL_AUDIODRIVER", "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_NOPARACHUTE), 0);
    HostAudio audio;
    int u1, u2;
    audio.AddCallback(nop_a, &u1);
    audio.AddCallback(nop_b, nullptr);
    audio.AddCallback(nop_c, nullptr);
    audio.AddCallback(nop_a, &u2);
    // Removal goes by the function alone: slots 0 and 3 are both cleared although their user data
    // differ. The slots between them stay where they are.
    audio.RemoveCallback(nop_a);
    EXPECT_EQ(audio.callbacks[0], nullptr);
    EXPECT_EQ(audio.userdatas[0], nullptr);
    EXPECT_EQ(audio.callbacks[1], nop_b);
    EXPECT_EQ(audio.callbacks[2], nop_c);
    EXPECT_EQ(audio.callbacks[3], nullptr);
    // Takes the freed slot 0, not the one after the last used. The same function may sit in two
    // slots, here 0 and 2.
    audio.AddCallback(nop_c, &u1);
    EXPECT_EQ(audio.callbacks[0], nop_c);
    EXPECT_EQ(audio.userdatas[0], &u1);

    // Three slots are in use, so five more make eight registrations; the add after them has to
    // find the table full.
    for (int i = 0; i < 5; i++)
        audio.AddCallback(nop_a, nullptr);
    audio_callback_f before[HostAudio::MAX_CALLBACKS];
    memcpy(before, audio.callbacks, sizeof(before));
    testing::internal::CaptureStderr();
    audio.AddCallback(nop_b, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Too many audio callbacks registered\n");
    EXPECT_EQ(memcmp(before, audio.callbacks, sizeof(before)), 0);
}

TEST_F(HostTest, RequestedFormatFollowsTheSettings) {
    EnvVar drv("SDL_AUDIODRIVER", "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_NOPARACHUTE), 0);
    struct Row {
        int bits;
        // The 12 shows that a width other than 8 or 16 ends up as 16 bits.
        Uint16 format;
    } rows[] = {{8, AUDIO_S8}, {16, AUDIO_S16LSB}, {12, AUDIO_S16LSB}};
    for (const Row &r : rows) {
        // The settings come before the HostAudio, whose constructor builds the request from them.
        bx_options.audio.bits = r.bits;
        bx_options.audio.frequency = 44100;
        bx_options.audio.channels = 1;
        bx_options.audio.samples = 512;
        HostAudio audio;
        EXPECT_EQ(audio.desired.format, r.format) << r.bits;
        EXPECT_EQ(audio.desired.freq, 44100);
        EXPECT_EQ(audio.desired.channels, 1);
        EXPECT_EQ(audio.desired.samples, 512);
        EXPECT_EQ(audio.desired.callback, UpdateAudio);
        EXPECT_EQ(audio.desired.userdata, nullptr);
        EXPECT_TRUE(audio.isOpen());
    }
}

TEST_F(HostTest, WithoutAnAudioDeviceTheMachineRunsSilent) {
    EnvVar drv("SDL_AUDIODRIVER", "no-such-driver");
    // SDL_INIT_AUDIO is left out, because SDL_Init would fail on this driver name before the Host
    // could report it.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_NOPARACHUTE), 0);
    testing::internal::CaptureStderr();
    host = new Host();
    std::string err = testing::internal::GetCapturedStderr();
    // rfind from position 0 matches at the start only; the rest of the message is SDL's own text.
    EXPECT_EQ(err.rfind("Could not open audio: ", 0), 0u) << err;
    EXPECT_FALSE(host->audio.isOpen());
    SDL_AudioSpec zero;
    memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(memcmp(&host->audio.obtained, &zero, sizeof(zero)), 0);
    Counter c;
    // Adding and removing have to work without a device; the callback is just not called.
    host->audio.AddCallback(count_only, &c);
    SDL_Delay(50);
    EXPECT_EQ(c.calls, 0);
    host->audio.RemoveCallback(count_only);
    ASSERT_NE(host->video, nullptr);
    host->reset();
}

TEST_F(HostTest, ScreenOpensA640x480x8Surface) {
    EnvVar drv("SDL_AUDIODRIVER", "dummy"), vid("SDL_VIDEODRIVER", "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_NOPARACHUTE), 0);
    host = new Host();
    SDL_Surface *s = host->video->getWindowSurface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 640);
    EXPECT_EQ(s->h, 480);
    EXPECT_EQ(s->format->BitsPerPixel, 8);
    host->video->refresh();
    host->video->bootDone();
    // Neither refresh nor bootDone leaves the logo state; the reset below does.
    EXPECT_EQ(host->video->getDisplayState(), HostScreen::STATE_LOGO);
    host->reset();
    EXPECT_EQ(host->video->getDisplayState(), HostScreen::STATE_GUI);
    EXPECT_NE(host->video->getWindowSurface(), nullptr);
}

TEST_F(HostTest, OpenGlWithoutItsLibraryFallsBackToSoftware) {
    EnvVar drv("SDL_AUDIODRIVER", "dummy"), vid("SDL_VIDEODRIVER", "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_NOPARACHUTE), 0);
    // Set before the Host is made, which chooses its screen class then.
    bx_options.opengl.enabled = true;
    testing::internal::CaptureStderr();
    host = new Host();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Can not load default OpenGL library\nCan not load OpenGL library: using software rendering mode\n");
    // The fallback turns the option off but keeps the OpenGL screen object, now with a software
    // surface.
    EXPECT_FALSE(bx_options.opengl.enabled);
    EXPECT_NE(dynamic_cast<HostScreenOpenGL *>(host->video), nullptr);
    EXPECT_NE(host->video->getWindowSurface(), nullptr);
}

TEST_F(HostTest, ClockCountsMillisecondsSinceReset) {
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER | SDL_INIT_NOPARACHUTE), 0);
    HostClock clock;
    SDL_Delay(30);
    uint64_t ms = clock.getClockMs();
    EXPECT_GE(ms, 30u);
    // Read after ms, so it can only be equal or later.
    EXPECT_GE(clock.getClock(), (float)ms);
    clock.reset();
    EXPECT_LT(clock.getClockMs(), ms);
    EXPECT_GE(clock.getCurTimeMs(), clock.getClockMs());

    HostClockUnix unix_clock;
    SDL_Delay(10);
    EXPECT_GE(unix_clock.getClockMs(), 10u);
    // 1.0e12 ms falls in September 2001, so a clock counting from program start, or in seconds,
    // fails here.
    EXPECT_GT(unix_clock.getCurTime(), 1.0e12f); // milliseconds since 1970
}

TEST(HostFilesys, Folders) {
    char buf[1024];
    {
        EnvVar home("HOME", nullptr);
        EXPECT_STREQ(HostFilesys::getHomeFolder(buf, sizeof(buf)), "");
    }
    {
        EnvVar home("HOME", "/home/someone");
        EXPECT_STREQ(HostFilesys::getHomeFolder(buf, sizeof(buf)), "/home/someone");
    }
    safe_strncpy(gVelkorFilesDirectory, "/etc/velkor", sizeof(gVelkorFilesDirectory));
    EXPECT_STREQ(HostFilesys::getConfFolder(buf, sizeof(buf)), "/etc/velkor");
    // Cleared again, since the global outlives this test.
    gVelkorFilesDirectory[0] = '\0';

    char exe[1024];
    // readlink writes no terminator, hence the byte kept free and the zero stored at n.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    *strrchr(exe, '/') = '\0';
    EXPECT_STREQ(HostFilesys::getDataFolder(buf, sizeof(buf)), exe);

    char dir[] = "/tmp/velkor-dir-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string sub = std::string(dir) + "/sub";
    EXPECT_EQ(HostFilesys::makeDir(sub.c_str(), 0755), 0);
    // A folder that already exists is reported as a failure.
    EXPECT_EQ(HostFilesys::makeDir(sub.c_str(), 0755), -1);
    rmdir(sub.c_str());
    rmdir(dir);
    EXPECT_EQ(get_geometry("/dev/null", 0), -1);
}

} // namespace
