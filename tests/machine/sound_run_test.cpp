// A guest program booted headless plays a repeating frame of a square-wave tone through the sound DMA into
// SDL's disk audio device, counting its frame-end interrupts; the test finds the tone's frequency and
// length in the raw file, at a table rate and at a crossbar rate, on 16-bit stereo, 16-bit mono and
// 8-bit hosts.
#include <cmath>
#include <gtest/gtest.h>

#include "audio_file.h"
#include "support/guest_image.h"
#include "support/program_runner.h"

namespace {

struct Host {
    int bits, channels;
};
struct Rate {
    const char *program;
    double guest_rate;
    int period; // guest samples
};

TEST(SoundRun, ToneFrequencyAndLengthInTheHostFile) {
    const Rate rates[] = {{"sound_tone_table", 49170, 112}, {"sound_tone_prescaler", 22579200.0 / 512, 100}};
    const Host hosts[] = {{16, 2}, {16, 1}, {8, 2}};
    constexpr int HOST_RATE = 44100, BUFFER = 1024, FRAMES = 10, PERIODS = 20;
    for (const Rate &rate : rates)
        for (const Host &h : hosts) {
            SCOPED_TRACE(testing::Message()
                         << rate.program << ", " << h.bits << "-bit, " << h.channels << " channel(s)");
            const std::string dir = fresh_dir("run_" + std::string(rate.program) + std::to_string(h.bits) +
                                              std::to_string(h.channels));
            const std::string config = dir + "/config", out = dir + "/out.raw";
            write_file(config, "[GLOBAL]\nEmuTOS = " + guest_path(std::string(rate.program) + ".bin") +
                                   "\nFastRAM = 0\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n[AUDIO]\n"
                                   "Frequency = 44100\nBits = " +
                                   std::to_string(h.bits) + "\nChannels = " + std::to_string(h.channels) +
                                   "\nSamples = 1024\n");
            const ProgramRun r = run_program(
                {"-c", config, "-e"}, dir,
                {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", out}, {"SDL_DISKAUDIODELAY", "20"}});
            ASSERT_EQ(r.status, 0) << r.err;
            const size_t at = r.out.find("frames ");
            ASSERT_NE(at, std::string::npos) << r.out;
            const int interrupts = std::stoi(r.out.substr(at + 7, 8), nullptr, 16);
            EXPECT_EQ(interrupts, FRAMES);

            const std::string raw = read_file(out);
            const Tone tone = measure_tone(left_channel(raw, h.bits, h.channels), HOST_RATE);
            ASSERT_LT(tone.first, tone.last) << "no tone in " << raw.size() << " bytes";
            ASSERT_GT(tone.rises, 10u);
            const double want = rate.guest_rate / rate.period;
            EXPECT_NEAR(tone.frequency, want, want / 100) << "tone frequency";

            const double frame_host = (double)PERIODS * rate.period * HOST_RATE / rate.guest_rate;
            EXPECT_NEAR((double)(tone.last - tone.first), interrupts * frame_host, 2.0 * BUFFER)
                << "tone length";
        }
}

} // namespace
