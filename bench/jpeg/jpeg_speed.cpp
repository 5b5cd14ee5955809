// JPEG speed benchmark: a 1024 x 768 colour JPEG (written here with libjpeg) in guest memory is loaded
// and decoded whole, 16 lines per call, through the registry's native-feature call, into 16-bit and
// 32-bit pixels; images per second of the CPU thread's time, best of a few runs.
//
//   jpeg_speed [images [trials]]   images: loads and decodes per run (default 20), trials: 3
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <vector>

#include "cpu/memory.h"
#include "guest_bench.h"
#include "natfeat/nf_base.h"

namespace {

constexpr int W = 1024, H = 768;
constexpr uint32_t ARGS = 0x10000, REC = 0x20000, OUT = 0x40000, DATA = 0x100000;

// The picture is computed from x and y alone, so each run of the program encodes the same input.
// Sizes fit the 8-bit samples by wrapping: at x = 1023, y = 767 the green value 12259 is stored as
// 227.
std::vector<uint8_t> make_jpeg() {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = W;
    c.image_height = H;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it is set first; the quality call then replaces
    // the default tables.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(W * 3);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            row[3 * x] = (uint8_t)(x ^ y);
            row[3 * x + 1] = (uint8_t)(x * y / 64);
            row[3 * x + 2] = (uint8_t)(255 * x / W);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // mem and size are final only after jpeg_finish_compress. The buffer is not released by
    // jpeg_destroy_compress, so it is copied out and freed here.
    std::vector<uint8_t> out(mem, mem + size);
    free(mem);
    return out;
}

// Lays out the parameter block as three longs: feature id plus function number, record address,
// argument. The callers count a result of 0 as success.
int32_t jpeg_call(uint32_t id, uint32_t fn, uint32_t arg) {
    bench_poke_l(ARGS, id + fn);
    bench_poke_l(ARGS + 4, REC);
    bench_poke_l(ARGS + 8, arg);
    return nf_call(ARGS, true);
}

} // namespace

int main(int argc, char **argv) {
    const uint32_t images = bench_count_arg(argc, argv, 20);
    const int trials = bench_trials_arg(argc, argv);
    bench_guest_block("jpeg_speed");
    bench_bus_with({});
    NFCreate();
    std::strcpy((char *)MEMBaseDiff + ARGS + 0x100, "JPEG");
    bench_poke_l(ARGS, ARGS + 0x100);
    const uint32_t id = nf_get_id(ARGS);

    const std::vector<uint8_t> file = make_jpeg();
    std::memcpy(MEMBaseDiff + DATA, file.data(), file.size());
    std::printf(
        "JPEG speed: a %d x %d JPEG of %zu bytes loaded and decoded %u times per run, best of %d runs\n", W,
        H, file.size(), images, trials);
    int status = 0;
    for (int ps : {2, 4}) {
        bool ok = true;
        const double best = bench_best_of(trials, [&] {
            const double t0 = thread_seconds();
            for (uint32_t n = 0; n < images; n++) {
                // Clearing the record keeps state of the previous image out of this load; the
                // input address, length, output address and pixel size are then set again.
                std::memset(MEMBaseDiff + REC, 0, 0x100);
                bench_poke_l(REC + 0, DATA);
                bench_poke_l(REC + 8, (uint32_t)file.size());
                bench_poke_l(REC + 64, OUT);
                MEMBaseDiff[REC + 21] = (uint8_t)ps;
                // Function 4 is called only if function 1 returned 0. A failure clears ok for the
                // whole run but does not stop the loop.
                ok &= jpeg_call(id, 1, 0) == 0 && jpeg_call(id, 4, 0) == 0;
                // 768 / 16 gives 48 calls, with strip numbers 0 to 47 rather than line numbers.
                for (uint32_t row = 0; row < H / 16; row++)
                    ok &= jpeg_call(id, 6, row) == 0;
                ok &= jpeg_call(id, 2, 0) == 0;
            }
            return thread_seconds() - t0;
        });
        if (!ok) status = 1;
        std::printf("  %2d-bit pixels: %7.1f images/s%s\n", ps * 8, images / best,
                    ok ? "" : "  (a call failed)");
    }
    NFDestroy();
    return status;
}
