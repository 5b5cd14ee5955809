// The host-device native features from guest programs booted in the built program: a 440 Hz tone through
// AUDIO into SDL's disk audio device, and the clipboard shared with another X client under Xvfb.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio_file.h"
#include "support/guest_image.h"
#include "support/program_runner.h"

namespace {

// 22050 Hz into a 44100 Hz device: SDL 1.2 converts rates exactly only by powers of two.
TEST(NatFeatAudioRun, ToneThroughTheAudioFeature) {
    constexpr int HOST_RATE = 44100, BUFFER = 1024;
    const std::string dir = fresh_dir("natfeat_audio");
    const std::string config = dir + "/config", out = dir + "/out.raw";
    write_file(config, "[GLOBAL]\nEmuTOS = " + guest_path("natfeat_audio.bin") +
                           "\nFastRAM = 0\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n[AUDIO]\n"
                           "Frequency = 44100\nBits = 16\nChannels = 2\nSamples = 1024\n");
    const ProgramRun r =
        run_program({"-c", config, "-e"}, dir,
                    {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", out}, {"SDL_DISKAUDIODELAY", "20"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("open 00009010\n"), std::string::npos) << r.out;
    // 1024 host frames of 16-bit stereo are 4096 bytes, a quarter of them guest bytes.
    EXPECT_NE(r.out.find("consumed 00000400\n"), std::string::npos) << r.out;
    const size_t at = r.out.find("interrupts ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const int interrupts = std::stoi(r.out.substr(at + 11, 8), nullptr, 16);
    EXPECT_GE(interrupts, 40);

    const std::string raw = read_file(out);
    const Tone tone = measure_tone(left_channel(raw, 16, 2), HOST_RATE);
    ASSERT_LT(tone.first, tone.last) << "no tone in " << raw.size() << " bytes";
    ASSERT_GT(tone.rises, 100u);
    EXPECT_NEAR(tone.frequency, 440.0, 440.0 / 200) << "tone frequency";
    EXPECT_NEAR((double)(tone.last - tone.first), (double)interrupts * BUFFER, 2.0 * BUFFER)
        << "one buffer a mix";
}

// Under its own Xvfb server (the ClipboardXvfb test of tests/xvfb.cmake runs it): the guest reads what
// xclip put on the clipboard, then writes "caf" and e acute, which xclip reads (as UTF-8 and as Latin-1)
// while the machine goes on; a last xclip -i takes the clipboard back and ends the guest's wait.
TEST(NatFeatClipboardXvfb, TextBetweenTheGuestAndAnotherClient) {
    const std::string why = xvfb_skip_reason("clipboard", "xclip");
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string dir = fresh_dir("natfeat_clipboard");
    write_file(dir + "/config", "[GLOBAL]\nEmuTOS = " + guest_path("natfeat_clipbrd.bin") +
                                    "\nFastRAM = 0\n[STARTUP]\nGrabMouse = No\n[LILO]\nKernel =\n");
    // x, e acute, a character outside the BMP, a line end.
    const std::string script =
        "clip() { xclip -selection clipboard \"$@\" 2>/dev/null; }\n"
        "printf 'x\\303\\251\\360\\237\\230\\200\\n' | clip -i >/dev/null\n"
        "until [ -n \"$(timeout 5 xclip -selection clipboard -o)\" ]; do sleep 0.1; done\n"
        "\"$VELKOR\" -c config -e >guest.txt 2>velkor.err & pid=$!\n"
        "want=$(printf 'caf\\303\\251')\n"
        "for i in $(seq 300); do got=$(timeout 5 xclip -selection clipboard -o 2>/dev/null); "
        "[ \"$got\" = \"$want\" ] && break; sleep 0.1; done\n"
        "printf '%s' \"$got\" >pasted.txt\n"
        "timeout 5 xclip -selection clipboard -o -t TARGETS >targets.txt\n"
        "timeout 5 xclip -selection clipboard -o -t STRING >latin1.txt\n"
        "printf done | clip -i >/dev/null\n"
        "wait $pid\n";
    const ProgramRun r = run_under_xvfb(script, dir);
    const std::string guest = read_file(dir + "/guest.txt");
    EXPECT_EQ(r.status, 0) << r.err << read_file(dir + "/velkor.err");
    EXPECT_EQ(read_file(dir + "/pasted.txt"), "caf\xC3\xA9");
    EXPECT_EQ(read_file(dir + "/latin1.txt"), "caf\xE9");
    EXPECT_EQ(read_file(dir + "/targets.txt"), "TARGETS\nUTF8_STRING\nSTRING\nTEXT\n");
    EXPECT_NE(guest.find("read 78 82 3f 3f 0a\n"), std::string::npos) << guest;
    EXPECT_NE(guest.find("written\n"), std::string::npos) << guest;
    EXPECT_NE(guest.find("then 64 6f 6e 65\n"), std::string::npos) << guest;
}

} // namespace
