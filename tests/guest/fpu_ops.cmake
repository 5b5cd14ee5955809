# The FPU guest program: C with hardware floating point, results printed into a buffer at fpu_out.
velkor_guest_program(fpu_ops SOURCES ${GUEST_SRC_DIR}/fpu/start.S ${GUEST_SRC_DIR}/fpu/fpu_ops.c)
# The program's code lives in the header it shares with the host-side test.
add_custom_command(OUTPUT ${GUEST_DIR}/obj/fpu_ops_fpu_ops.c.o APPEND DEPENDS ${GUEST_SRC_DIR}/fpu/fpu_ops.h)
