// Helpers of the MMU tests: 68040 translation tables written into guest memory, fault capture, privilege
// switching without a stack change, and a fake bus device.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/hardware.h"
#include "cpu/memory.h"
#include "cpu/mmu.h"
#include "support/cpu_fixture.h"

// Descriptor bits.
enum : uint32_t {
    DESC_RES = 0x1,      // page: resident (type 1)
    DESC_UDT = 0x2,      // root/pointer: resident
    DESC_INDIRECT = 0x2, // page: type 2
    DESC_W = 0x4,
    DESC_U = 0x8,
    DESC_M = 0x10,
    DESC_S = 0x80,
    DESC_G = 0x400,
};

// Translation tables built in guest physical memory from a bump pool; every level starts out invalid.
class PageTables {
  public:
    PageTables(bool eight_k, uint32_t pool, uint32_t pool_end) : eight_k(eight_k), next(pool), end(pool_end) {
        root = alloc(128);
    }

    uint32_t root;
    const bool eight_k;

    uint32_t page_size() const { return eight_k ? 0x2000 : 0x1000; }
    uint32_t page_mask() const { return eight_k ? 0xFFFFE000 : 0xFFFFF000; }

    // Address of the root, pointer and page descriptor of a logical address, creating the levels above.
    uint32_t root_slot(uint32_t l) const { return root + 4 * (l >> 25); }
    uint32_t ptr_slot(uint32_t l) {
        const uint32_t rs = root_slot(l);
        uint32_t rd = get(rs);
        if (!(rd & DESC_UDT)) {
            rd = alloc(128) | DESC_UDT;
            put(rs, rd);
        }
        return (rd & 0xFFFFFE00) + 4 * ((l >> 18) & 0x7F);
    }
    uint32_t page_slot(uint32_t l) {
        const uint32_t ps = ptr_slot(l);
        uint32_t pd = get(ps);
        if (!(pd & DESC_UDT)) {
            pd = alloc(eight_k ? 32 : 64) | DESC_UDT;
            put(ps, pd);
        }
        return eight_k ? (pd & 0xFFFFFF80) + 4 * ((l >> 13) & 0x1F)
                       : (pd & 0xFFFFFF00) + 4 * ((l >> 12) & 0x3F);
    }
    // Maps the page of logical l onto physical page phys with the given descriptor flags (resident added).
    uint32_t map(uint32_t l, uint32_t phys, uint32_t flags = 0) {
        const uint32_t slot = page_slot(l);
        put(slot, (phys & page_mask()) | flags | DESC_RES);
        return slot;
    }
    // A free long in the pool (for indirect descriptors).
    uint32_t alloc_long() { return alloc(1); }

    // Loads the root pointers and turns translation on.
    void enable() {
        regs.urp = regs.srp = root;
        mmu_set_tc(eight_k ? 0xC000 : 0x8000);
    }

    static uint32_t get(uint32_t a) { return do_get_mem_long(MEMBaseDiff + a); }
    static void put(uint32_t a, uint32_t v) { do_put_mem_long(MEMBaseDiff + a, v); }

  private:
    uint32_t next, end;
    uint32_t alloc(uint32_t longs) {
        next = (next + 511) & ~511u; // 512-byte alignment serves every level
        const uint32_t a = next;
        next += 4 * longs;
        if (next > end) ADD_FAILURE() << "page-table pool exhausted";
        for (uint32_t i = 0; i < longs; i++)
            put(a + 4 * i, 0);
        return a;
    }
};

// What an access left behind: the value, or the fault fields of the access error it raised.
struct Outcome {
    bool fault = false;
    uint32_t value = 0;
    uint32_t fault_addr = 0;
    uint16_t ssw = 0;
    uint16_t wb3_status = 0;
    uint32_t wb3_data = 0;
};

// Runs an access with the fault fields preset to garbage, so that a field the thrower forgets shows up.
inline Outcome attempt(const std::function<uint32_t()> &access) {
    regs.mmu_fault_addr = 0xDEADBEEF;
    regs.mmu_ssw = 0xBEEF;
    regs.wb3_status = 0xBEEF;
    regs.wb3_data = 0xDEADBEEF;
    Outcome o;
    try {
        o.value = access();
    } catch (m68k_exception &e) {
        EXPECT_EQ(e.prb, 2);
        o.fault = true;
        o.fault_addr = regs.mmu_fault_addr;
        o.ssw = regs.mmu_ssw;
        o.wb3_status = regs.wb3_status;
        o.wb3_data = regs.wb3_data;
    }
    return o;
}

// Privilege for the next accesses without touching the stacks.
inline void set_super(bool s) {
    regs.s = s;
    mmu_set_super(s);
}

// A bus device that logs every access and answers reads with a pattern derived from the address.
class FakeDevice : public BASE_IO {
  public:
    struct Access {
        char op; // 'r' or 'w'
        int width;
        uint32_t address;
        uint32_t value;
        bool operator==(const Access &) const = default;
    };
    std::vector<Access> log;

    FakeDevice(uint32_t base, uint32_t size) : BASE_IO(base, size) {}
    static uint32_t pattern(uint32_t a) { return 0xA0000000u | (a & 0xFFFFFF); }
    uint8_t handleRead(uint32_t a) override { return rd(1, a, (uint8_t)pattern(a)); }
    uint16_t handleReadW(uint32_t a) override { return rd(2, a, (uint16_t)pattern(a)); }
    uint32_t handleReadL(uint32_t a) override { return rd(4, a, pattern(a)); }
    void handleWrite(uint32_t a, uint8_t v) override { log.push_back({'w', 1, a, v}); }
    void handleWriteW(uint32_t a, uint16_t v) override { log.push_back({'w', 2, a, v}); }
    void handleWriteL(uint32_t a, uint32_t v) override { log.push_back({'w', 4, a, v}); }

  private:
    uint32_t rd(int w, uint32_t a, uint32_t v) {
        log.push_back({'r', w, a, v});
        return v;
    }
};

// Puts a device into the bus table for the test's lifetime.
class DeviceOnBus {
  public:
    explicit DeviceOnBus(BASE_IO *dev, int slot = 0) : slot(slot), saved(vlkhw[slot]) { vlkhw[slot] = dev; }
    ~DeviceOnBus() { vlkhw[slot] = saved; }

  private:
    int slot;
    BASE_IO *saved;
};
