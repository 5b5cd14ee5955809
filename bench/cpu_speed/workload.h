/* The integer workload of the CPU speed benchmark, built for the guest and for the host. */
#ifndef VELKOR_BENCH_WORKLOAD_H
#define VELKOR_BENCH_WORKLOAD_H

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
