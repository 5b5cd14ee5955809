// Reservation of the guest memory block: one zero-filled, contiguous, read/write host mapping.
#pragma once

#include <cstddef>
#include <cstdint>

#define VM_MAP_FAILED ((void *)~(uintptr_t)0)
enum { VM_MAP_DEFAULT = 2, VM_MAP_DRY_RUN = 4 };

int vm_init();
void vm_exit();
// A new zero-filled read/write mapping, or VM_MAP_FAILED.
void *vm_acquire(uint64_t size, int options = VM_MAP_DEFAULT);
// 0 on success, -1 when the host refuses; VM_MAP_FAILED is ignored.
int vm_release(void *addr, uint64_t size);
