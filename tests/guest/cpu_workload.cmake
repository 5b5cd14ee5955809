# The integer workload of the CPU speed benchmark, also run by the integer tests: C code of our own built
# for the guest, linked at 64 KB so that the test fixture's vectors, stubs and stack stay below it.
velkor_guest_program(cpu_workload
  SOURCES ${GUEST_SRC_DIR}/cpu_workload/start.S ${GUEST_SRC_DIR}/cpu_workload/workload.c
  LINK 0x10000 ENTRY _start)
