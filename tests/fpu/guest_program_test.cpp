// The FPU guest program, C compiled for the 68040 with hardware floating point, runs through the real
// F-line handlers; its printed results must equal those of the same code compiled for the host.
#include <sstream>

#include "fpu_fixture.h"
#include "guest/fpu/fpu_ops.h"

namespace {

class FpuGuestTest : public FpuTest {};

TEST_F(FpuGuestTest, BasicOperationsMatchTheHost) {
    static char host[1 << 16];
    struct fpu_out o = {host};
    fpu_ops_run(&o);
    *o.p = 0;

    const GuestImage img = load_image("fpu_ops");
    const uint32_t out = img.sym("fpu_out");
    std::memset(MEMBaseDiff + out, 0xFF, sizeof host);
    regs.pc = img.sym("_start");
    run_until(img.sym("done"), 5000000);
    ASSERT_EQ(at_vector(), -1);

    const std::string guest((const char *)MEMBaseDiff + out,
                            strnlen((const char *)MEMBaseDiff + out, sizeof host));
    std::istringstream g(guest), h(host);
    std::string gl, hl;
    int lines = 0;
    while (std::getline(h, hl)) {
        ASSERT_TRUE(std::getline(g, gl)) << "guest output ends before: " << hl;
        EXPECT_EQ(gl, hl);
        lines++;
    }
    EXPECT_FALSE(std::getline(g, gl)) << "guest prints more: " << gl;
    EXPECT_GT(lines, 0);
}

} // namespace
