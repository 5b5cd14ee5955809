/*
 * Wraps mmap, mprotect and munmap; private anonymous pages arrive zero-filled from the kernel, so
 * nothing is cleared here, and vm_init and vm_exit have no state to manage.
 */
#include "core/vm_alloc.h"

#include <sys/mman.h>

int vm_init() { return 0; }
void vm_exit() {}

void *vm_acquire(uint64_t size, int options) {
    if (options & VM_MAP_DRY_RUN) return VM_MAP_FAILED;
    if (size == 0 || size > (uint64_t)SIZE_MAX) return VM_MAP_FAILED;
    void *p = mmap(nullptr, (size_t)size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return VM_MAP_FAILED;
    // Reserve first, then open for reading and writing, as the block's users expect.
    if (mprotect(p, (size_t)size, PROT_READ | PROT_WRITE) != 0) {
        munmap(p, (size_t)size);
        return VM_MAP_FAILED;
    }
    return p;
}

int vm_release(void *addr, uint64_t size) {
    // Null is ignored too. Otherwise the size must be the one passed to vm_acquire, since none is
    // recorded.
    if (addr == VM_MAP_FAILED || addr == nullptr) return 0;
    return munmap(addr, (size_t)size) == 0 ? 0 : -1;
}
