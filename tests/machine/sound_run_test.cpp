// A guest program booted headless plays a repeating frame of a square-wave tone through the sound DMA into
// SDL's disk audio device, counting its frame-end interrupts; the test finds the tone's frequency and
// length in the raw file, at a table rate and at a crossbar rate, on 16-bit stereo, 16-bit mono and
// 8-bit hosts.
#include <cmath>
#include <gtest/gtest.h>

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

            // One value per host frame: the left (or only) channel.
            const std::string raw = read_file(out);
            const size_t frame_bytes = (size_t)h.bits / 8 * h.channels;
            std::vector<int> v(raw.size() / frame_bytes);
            for (size_t i = 0; i < v.size(); i++) {
                const unsigned char *p = (const unsigned char *)raw.data() + i * frame_bytes;
                v[i] = h.bits == 8 ? (int)(signed char)p[0] : (int)(int16_t)(p[0] | p[1] << 8);
            }
            size_t first = 0, last = v.size();
            while (first < v.size() && v[first] == 0)
                first++;
            while (last > first && v[last - 1] == 0)
                last--;
            ASSERT_LT(first, last) << "no tone in " << raw.size() << " bytes";

            // Rising edges: one a period.
            std::vector<size_t> rises;
            for (size_t i = first + 1; i < last; i++)
                if (v[i - 1] < 0 && v[i] > 0) rises.push_back(i);
            ASSERT_GT(rises.size(), 10u);
            const double freq =
                (rises.size() - 1) * (double)HOST_RATE / (double)(rises.back() - rises.front());
            const double want = rate.guest_rate / rate.period;
            EXPECT_NEAR(freq, want, want / 100) << "tone frequency";

            const double frame_host = (double)PERIODS * rate.period * HOST_RATE / rate.guest_rate;
            EXPECT_NEAR((double)(last - first), interrupts * frame_host, 2.0 * BUFFER) << "tone length";
        }
}

} // namespace
