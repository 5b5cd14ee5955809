// Sample conversion: which source frames reach the host buffer at rates below, equal to and above the
// host's, for one to four tracks across consecutive calls; the lengths returned; SDL's room for its
// conversion; sources that end at an unreadable page; 64-bit sizes for large host buffers.
#include <sys/mman.h>
#include <unistd.h>

#include "hardware/audioconv.h"
#include "sound_fixture.h"

namespace {

// Big-endian 16-bit stereo frames of `tracks` tracks: frame f, track t holds (f * 4 + t, -(f * 4 + t)).
std::vector<uint8_t> indexed16(int frames, int tracks) {
    std::vector<uint8_t> s;
    for (int f = 0; f < frames; f++)
        for (int t = 0; t < tracks; t++)
            for (int v : {f * 4 + t, -(f * 4 + t)}) {
                s.push_back((uint8_t)(v >> 8));
                s.push_back((uint8_t)v);
            }
    return s;
}

TEST(AudioConv, FramesReachingTheHostAcrossCalls) {
    struct Row {
        int src_rate, host_rate, tracks, track;
    } rows[] = {
        {12292, 44100, 1, 0}, {44100, 44100, 2, 1}, {49170, 44100, 3, 2},
        {49170, 22050, 4, 3}, {6146, 48000, 4, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.src_rate << " Hz to " << r.host_rate << " Hz, track " << r.track
                                        << " of " << r.tracks);
        open_host(AUDIO_S16LSB, 2, r.host_rate);
        AudioConv conv;
        const int skip = 4 * r.tracks;
        conv.setConversion(AUDIO_S16MSB, 2, r.src_rate, 4 * r.track, skip, AUDIO_S16LSB, 2, r.host_rate);
        const std::vector<uint8_t> src = indexed16(3000, r.tracks);
        // Host frame n of the whole stream takes source frame src_rate * n / host_rate, whichever call
        // produces it: the calls keep the source rate.
        auto source_frame = [&](int64_t n) { return (int64_t)r.src_rate * n / r.host_rate; };
        int used = 0;
        int64_t done = 0; // host frames produced by the calls before
        for (int call = 0; call < 4; call++) {
            const int K = 100 + 37 * call;
            std::vector<uint8_t> dst(4 * K, 0);
            int src_len = (int)src.size() - used, dst_len = (int)dst.size();
            conv.doConversion(src.data() + used, &src_len, dst.data(), &dst_len);
            ASSERT_EQ(dst_len, 4 * K);
            const std::vector<int16_t> v = values16(dst, dst.size());
            EXPECT_EQ(source_frame(done), used / skip) << "the call starts where the one before ended";
            for (int k = 0; k < K; k++) {
                const int64_t f = source_frame(done + k);
                ASSERT_EQ(v[2 * k], f * 4 + r.track) << "call " << call << " frame " << k;
                ASSERT_EQ(v[2 * k + 1], -(f * 4 + r.track));
            }
            done += K;
            ASSERT_EQ(src_len, skip * source_frame(done) - used) << "call " << call;
            used += src_len;
        }
    }
}

TEST(AudioConv, EightBitStereoBelowTheHostRate) {
    // 12292 Hz to 22050 Hz: every frame once or twice, in order, the first first.
    open_host(AUDIO_S8, 2, 22050);
    AudioConv conv;
    conv.setConversion(AUDIO_S8, 2, 12292, 0, 2, AUDIO_S8, 2, 22050);
    std::vector<uint8_t> src;
    for (int f = 0; f < 100; f++)
        src.insert(src.end(), {(uint8_t)f, (uint8_t)(f + 100)});
    std::vector<uint8_t> dst(100, 0);
    int src_len = (int)src.size(), dst_len = (int)dst.size();
    conv.doConversion(src.data(), &src_len, dst.data(), &dst_len);
    EXPECT_EQ(dst_len, 100);
    EXPECT_EQ(src_len, 2 * (12292 * 50 / 22050)) << "the first frame not yet used";
    int last = -1, repeats = 0;
    for (int k = 0; k < 50; k++) {
        const int f = dst[2 * k];
        EXPECT_EQ(dst[2 * k + 1], f + 100);
        if (k == 0) {
            EXPECT_EQ(f, 0);
        }
        if (f == last) {
            EXPECT_LT(++repeats, 2) << "frame " << f << " used more than twice";
        } else {
            EXPECT_EQ(f, last + 1);
            repeats = 0;
        }
        last = f;
    }
    // The next call starts at the frame the next host frame would have taken (here the last one again).
    EXPECT_EQ(last, src_len / 2);
}

TEST(AudioConv, SecondOfTwoEightBitStereoTracks) {
    open_host(AUDIO_S8, 2, 22050);
    AudioConv conv;
    conv.setConversion(AUDIO_S8, 2, 22050, 2, 4, AUDIO_S8, 2, 22050);
    std::vector<uint8_t> src(40);
    for (int i = 0; i < 40; i++)
        src[i] = (uint8_t)i;
    std::vector<uint8_t> dst(64, 0);
    int src_len = 40, dst_len = 64;
    conv.doConversion(src.data(), &src_len, dst.data(), &dst_len);
    EXPECT_EQ(dst_len, 20);
    EXPECT_EQ(src_len, 40);
    for (int k = 0; k < 10; k++) {
        EXPECT_EQ(dst[2 * k], 2 + 4 * k);
        EXPECT_EQ(dst[2 * k + 1], 3 + 4 * k);
    }
}

TEST(AudioConv, ZeroRatesAndShortSources) {
    open_host(AUDIO_S16LSB, 2, 44100);
    std::vector<uint8_t> src(64, 0x40), dst(64, 0x55);
    struct Row {
        const char *name;
        uint16_t format;
        int src_rate, host_rate, src_len, dst_len;
        int want_src, want_dst;
    } rows[] = {
        {"source rate 0", AUDIO_S16MSB, 0, 44100, 64, 64, 64, 64},
        {"host rate 0", AUDIO_S16MSB, 44100, 0, 64, 64, 64, 64},
        {"16-bit, no source", AUDIO_S16MSB, 44100, 44100, 0, 64, 0, 0},
        // A remainder too short for a sample is passed over as used, so the frame can end.
        {"16-bit, one byte", AUDIO_S16MSB, 44100, 44100, 1, 64, 1, 0},
        {"8-bit, no source", AUDIO_S8, 44100, 44100, 0, 64, 0, 0},
        {"no room for a sample", AUDIO_S16MSB, 44100, 44100, 64, 2, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        AudioConv conv;
        conv.setConversion(r.format, 2, r.src_rate, 0, 4, AUDIO_S16LSB, 2, r.host_rate);
        int src_len = r.src_len, dst_len = r.dst_len;
        conv.doConversion(src.data(), &src_len, dst.data(), &dst_len);
        EXPECT_EQ(src_len, r.want_src);
        EXPECT_EQ(dst_len, r.want_dst);
        EXPECT_EQ(dst, std::vector<uint8_t>(64, 0x55)) << "nothing mixed";
    }
}

TEST(AudioConv, EightBitStereoOnASixteenBitMonoHost) {
    // SDL doubles the bytes before it halves the channels: the work buffer must hold twice the source.
    open_host(AUDIO_S16LSB, 1, 44100);
    AudioConv conv;
    conv.setConversion(AUDIO_S8, 2, 44100, 0, 2, AUDIO_S16LSB, 1, 44100);
    std::vector<uint8_t> src;
    for (int f = 0; f < 2048; f++)
        src.insert(src.end(), {(uint8_t)(f & 0x3F), (uint8_t)(f & 0x3F)});
    for (int call = 0; call < 2; call++) {
        std::vector<uint8_t> dst(2048, 0);
        int src_len = (int)src.size() / 2, dst_len = 2048;
        conv.doConversion(src.data() + call * 2048, &src_len, dst.data(), &dst_len);
        EXPECT_EQ(dst_len, 2048);
        EXPECT_EQ(src_len, 2048);
        const std::vector<int16_t> v = values16(dst, 2048);
        for (int k = 0; k < 1024; k++)
            ASSERT_EQ(v[k], ((call * 1024 + k) & 0x3F) << 8) << k;
    }
    EXPECT_GE(conv.workSize(), 2 * 2048) << "room for twice the 2048 source bytes";
    // A smaller buffer later keeps the work buffer as it is.
    const int64_t size = conv.workSize();
    std::vector<uint8_t> dst(64, 0);
    int src_len = 64, dst_len = 64;
    conv.doConversion(src.data(), &src_len, dst.data(), &dst_len);
    EXPECT_EQ(dst_len, 64);
    EXPECT_EQ(conv.workSize(), size);
}

TEST(AudioConv, SourceEndingAtAnUnreadablePage) {
    open_host(AUDIO_S16LSB, 2, 44100);
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    uint8_t *map =
        (uint8_t *)mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    memset(map, 0x11, page);
    ASSERT_EQ(mprotect(map + page, page, PROT_NONE), 0);
    struct Format {
        uint16_t format;
        int channels;
    } formats[] = {{AUDIO_S8, 1}, {AUDIO_S8, 2}, {AUDIO_S16MSB, 1}, {AUDIO_S16MSB, 2}};
    for (const Format &fm : formats)
        for (int tracks = 1; tracks <= 4; tracks++)
            for (int track = 0; track < tracks; track++)
                for (int n = 0; n <= 40; n++) {
                    SCOPED_TRACE(testing::Message()
                                 << "format " << std::hex << fm.format << std::dec << " channels "
                                 << fm.channels << " track " << track << "/" << tracks << " n " << n);
                    const int frame = (fm.format & 0xFF) / 8 * fm.channels, skip = frame * tracks;
                    AudioConv conv;
                    conv.setConversion(fm.format, (uint8_t)fm.channels, 44100, track * frame, skip,
                                       AUDIO_S16LSB, 2, 44100);
                    std::vector<uint8_t> dst(4096, 0);
                    int src_len = n, dst_len = (int)dst.size();
                    conv.doConversion(map + page - n, &src_len, dst.data(), &dst_len);
                    int whole = 0;
                    while (track * frame + skip * whole + frame <= n)
                        whole++;
                    EXPECT_EQ(src_len, n);
                    EXPECT_EQ(dst_len, 4 * whole);
                }
    munmap(map, 2 * page);
}

TEST(AudioConv, LargeHostBuffersUse64BitSizes) {
    // 49170 Hz onto a 65,535-sample 16-bit stereo 22050 Hz buffer: source rate x bytes exceeds 32 bits.
    open_host(AUDIO_S16LSB, 2, 22050, 4096);
    AudioConv conv;
    conv.setConversion(AUDIO_S16MSB, 2, 49170, 0, 4, AUDIO_S16LSB, 2, 22050);
    const int64_t frames = 49170LL * 65535 / 22050;
    const std::vector<uint8_t> src = indexed16((int)frames + 10, 1);
    std::vector<uint8_t> dst(65535 * 4, 0);
    int src_len = (int)src.size(), dst_len = (int)dst.size();
    conv.doConversion(src.data(), &src_len, dst.data(), &dst_len);
    EXPECT_EQ(dst_len, 65535 * 4);
    EXPECT_EQ(src_len, 4 * frames);
    const std::vector<int16_t> v = values16(dst, dst.size());
    EXPECT_EQ(v[2 * 65534], (int16_t)(4 * (49170LL * 65534 / 22050)));
}

} // namespace
