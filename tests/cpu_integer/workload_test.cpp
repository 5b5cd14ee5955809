// The integer workload, C compiled for the 68040 by the cross compiler, run through the handlers: its
// checksum must be the one the same C code computes on the host.
#include "integer_cases.h"

extern "C" {
#include "guest/cpu_workload/workload.c"
}

namespace {

class Workload : public integer::IntegerTest {};

TEST_F(Workload, ChecksumMatchesHost) {
    const GuestImage img = load_image("cpu_workload");
    poke_l(img.sym("bench_repeat"), 2);
    regs.a[7] = img.base; // the stack grows down from the image, above the fixture's stubs
    regs.pc = img.sym("_start");
    run_until(img.sym("bench_end"), 10000000);
    EXPECT_EQ(at_vector(), -1);
    EXPECT_EQ(peek_l(img.sym("bench_result")), workload_run(2));
}

} // namespace
