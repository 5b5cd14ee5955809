/* The integer workload of the CPU speed benchmark and of the integer tests, for the guest and the host. */
#ifndef VELKOR_GUEST_CPU_WORKLOAD_H
#define VELKOR_GUEST_CPU_WORKLOAD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runs every part of the workload `repeat` times from a fixed seed; returns the checksum. */
uint32_t workload_run(uint32_t repeat);

#ifdef __cplusplus
}
#endif

#endif
