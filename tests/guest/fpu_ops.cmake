# The FPU guest program: C with hardware floating point, results printed into a buffer at fpu_out.
velkor_guest_program(fpu_ops SOURCES ${GUEST_SRC_DIR}/fpu/start.S ${GUEST_SRC_DIR}/fpu/fpu_ops.c)
