// Random-instruction runs of the CPU (see random_cpu.h).
//
// Every sequence starts from zeroed guest memory and lays out, from its seed alone: code regions of
// random words (in ST-RAM, at the ends of ST-RAM and of the block, in the ROM area), data and stack
// regions of random longs and pointers, a vector table whose 256 entries point at an unmapped stub
// window, and, with translation on, 4 KB or 8 KB page tables with holes, write-protected, supervisor-only,
// indirect and bogus descriptors and pages on the I/O area or on no memory at all. Registers, SR (user
// and supervisor, M set and clear, trace bits), VBR, SFC/DFC, the transparent-translation registers and
// the FPU are random too. The CPU then runs as the loop runs it; when the PC lands on a stub the
// exception's frame is checked and the run goes on from a new random state.
#include "random_cpu.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <mpfr.h>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "core/hardware.h"
#include "cpu/fpu.h"
#include "cpu/memory.h"
#include "cpu/mmu.h"
#include "cpu/newcpu.h"
#include "cpu/registers.h"
#include "natfeat/nf_base.h"

namespace cpu_random {
namespace {

// ---- Random numbers (splitmix64: small, fast, the same on every host) ----

struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed) {}
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t u32() { return (uint32_t)(next() >> 32); }
    uint16_t u16() { return (uint16_t)(next() >> 48); }
    uint32_t below(uint32_t n) { return (uint32_t)(((next() >> 32) * (uint64_t)n) >> 32); }
    bool chance(uint32_t percent) { return below(100) < percent; }
    template <typename T, size_t N> T pick(const T (&a)[N]) { return a[below(N)]; }
};

// ---- The guest block and its surroundings ----

constexpr uint32_t FASTRAM = 4u << 20;
constexpr uint64_t BLOCK = 0x1000000ull + FASTRAM;
constexpr uint64_t GUARD = 1ull << 20;
// Guard before the block, the block, and everything an unsigned 32-bit offset (plus a long) can reach.
constexpr uint64_t WINDOW = GUARD + (1ull << 32) + GUARD;

// Vector n points at STUBS + 4n: a logical window that no page table maps and no memory backs, so the
// CPU is seen there before it fetches.
constexpr uint32_t STUBS = 0xFAC00000;
constexpr uint32_t PAGE8K = 0x2000;
// Physical pool of the page tables.
constexpr uint32_t TABLES = 0x300000, TABLES_END = 0x380000;

uint8_t *window_base = nullptr;
cpuop_func *emulop_handlers[256];
cpuop_func *reset_handler;
std::vector<uint16_t> valid_opcodes;
bool host_opcode_hit = false;
volatile uint64_t current_seed = 0;
struct sigaction previous_segv, previous_bus;

void on_host_fault(int sig, siginfo_t *info, void *ctx) {
    char msg[160];
    const int n =
        snprintf(msg, sizeof msg,
                 "\ncpu_random: host fault %d at %p during sequence 0x%016llx (replay: cpu_random "
                 "--sequence 0x%016llx --trace)\n",
                 sig, info->si_addr, (unsigned long long)current_seed, (unsigned long long)current_seed);
    if (n > 0) {
        ssize_t ignored = write(2, msg, (size_t)n);
        (void)ignored;
    }
    // Hand the fault to whoever was there before (the sanitizer's report, or the default action).
    sigaction(sig, sig == SIGSEGV ? &previous_segv : &previous_bus, nullptr);
}

// EMUL_OP traps reach the host's console, reset and quit routines in supervisor mode, and RESET the
// machine's device reset: such an opcode is skipped there, and the run goes on from a new state. In user
// mode the real handler raises the privilege violation.
void host_opcode_stub(uint32_t opcode) {
    if (!regs.s) {
        (opcode == 0x4E70 ? reset_handler : emulop_handlers[opcode & 0xFF])(opcode);
        return;
    }
    host_opcode_hit = true;
}

// ---- The layout of one sequence ----

enum Kind { CODE, DATA, STACK, VECTORS, TABLE_POOL, IO, NOWHERE };

struct Region {
    uint32_t logical, physical, size;
    Kind kind;
};

struct Layout {
    bool tc_on = false, eight_k = false;
    std::vector<Region> regions;
    std::vector<uint8_t> used; // physical 8 KB pages taken
    uint32_t table_next = TABLES;
    uint32_t root = 0;
    uint32_t vbr = 0; // as laid out

    const Region &of(Rng &r, Kind k) const {
        std::vector<const Region *> c;
        for (const Region &g : regions)
            if (g.kind == k) c.push_back(&g);
        return c.empty() ? regions[0] : *c[r.below((uint32_t)c.size())];
    }
};

Layout L;

uint8_t *host(uint32_t phys) {
    return MEMBaseDiff + phys;
}
void put_l(uint32_t phys, uint32_t v) {
    do_put_mem_long(host(phys), v);
}
uint32_t get_l(uint32_t phys) {
    return do_get_mem_long(host(phys));
}

bool take(uint32_t phys, uint32_t size) {
    for (uint32_t p = phys; p < phys + size; p += PAGE8K)
        if (L.used[p / PAGE8K]) return false;
    for (uint32_t p = phys; p < phys + size; p += PAGE8K)
        L.used[p / PAGE8K] = 1;
    return true;
}

// A free run of 8 KB pages in one of the places code and data live; 0 when none was found.
uint32_t physical_run(Rng &r, uint32_t size, bool code) {
    for (int attempt = 0; attempt < 50; attempt++) {
        uint32_t p;
        const uint32_t where = r.below(code ? 8 : 6);
        switch (where) {
        case 0:
            p = 0xE00000 - size;
            break; // the end of ST-RAM, before the ROM area
        case 1:
            p = (uint32_t)BLOCK - size;
            break; // the end of the guest block
        case 2:
        case 3:
            p = 0x1000000 + r.below((FASTRAM - size) / PAGE8K) * PAGE8K;
            break;
        case 6:
            p = 0xE00000 + r.below((0x100000 - size) / PAGE8K) * PAGE8K;
            break; // ROM area
        case 7:
            p = 0xE00000;
            break;
        default: {
            // ST-RAM outside page 0 and the table pool.
            p = PAGE8K + r.below((0xE00000 - PAGE8K - size) / PAGE8K) * PAGE8K;
            if (p + size > TABLES && p < TABLES_END) continue;
        }
        }
        if (take(p, size)) return p;
    }
    return 0;
}

uint32_t random_logical(Rng &r, uint32_t size) {
    for (;;) {
        const uint32_t a = r.u32() & ~(PAGE8K - 1);
        if ((uint64_t)a + size > 0xFFFFFFFFull) continue;
        if (a + size > STUBS - 0x100000 && a < STUBS + 0x100000) continue;
        bool clash = false;
        for (const Region &g : L.regions)
            if (a < g.logical + g.size && g.logical < a + size) clash = true;
        if (!clash) return a;
    }
}

void add_region(Rng &r, Kind k, uint32_t phys, uint32_t size, bool identity) {
    const uint32_t logical = (!L.tc_on || identity) ? phys : random_logical(r, size);
    if (L.tc_on && identity) {
        for (const Region &g : L.regions)
            if (logical < g.logical + g.size && g.logical < logical + size) return;
    }
    L.regions.push_back({logical, phys, size, k});
}

// ---- Page tables ----

uint32_t table_alloc(uint32_t bytes) {
    L.table_next = (L.table_next + 511) & ~511u;
    const uint32_t a = L.table_next;
    L.table_next += bytes;
    if (L.table_next > TABLES_END) return 0;
    std::memset(host(a), 0, bytes);
    return a;
}

// The page descriptor slot of logical address l, creating the upper levels; 0 when the pool is full.
uint32_t page_slot(Rng &r, uint32_t l) {
    const uint32_t rs = L.root + 4 * (l >> 25);
    uint32_t rd = get_l(rs);
    if (!(rd & 2)) {
        const uint32_t t = table_alloc(512);
        if (!t) return 0;
        rd = t | 2 | (r.chance(3) ? 4 : 0) | (r.chance(50) ? 8 : 0);
        put_l(rs, rd);
    }
    const uint32_t ps = (rd & 0xFFFFFE00) + 4 * ((l >> 18) & 0x7F);
    uint32_t pd = get_l(ps);
    if (!(pd & 2)) {
        const uint32_t t = table_alloc(L.eight_k ? 128 : 256);
        if (!t) return 0;
        pd = t | 2 | (r.chance(3) ? 4 : 0) | (r.chance(50) ? 8 : 0);
        put_l(ps, pd);
    }
    return L.eight_k ? (pd & 0xFFFFFF80) + 4 * ((l >> 13) & 0x1F)
                     : (pd & 0xFFFFFF00) + 4 * ((l >> 12) & 0x3F);
}

void map_region(Rng &r, const Region &g) {
    const uint32_t page = L.eight_k ? 0x2000 : 0x1000;
    for (uint32_t off = 0; off < g.size; off += page) {
        const uint32_t slot = page_slot(r, g.logical + off);
        if (!slot) return;
        // Holes: a page of the region stays invalid (rarely on the stacks and vectors, whose every
        // failure is a double bus fault).
        const bool vital = g.kind == VECTORS || g.kind == STACK;
        if (vital ? r.below(400) == 0 : r.chance(4)) continue;
        uint32_t d = ((g.physical + off) & (L.eight_k ? 0xFFFFE000 : 0xFFFFF000)) | (r.chance(50) ? 1 : 3);
        const uint32_t wp = g.kind == DATA ? 15 : g.kind == CODE ? 30 : g.kind == STACK ? 0 : 4;
        if (r.chance(wp)) d |= 4;
        if (r.chance(g.kind == VECTORS ? 40 : 8)) d |= 0x80; // supervisor only
        if (r.chance(30)) d |= 0x400;                        // global
        if (r.chance(30)) d |= 0x08;
        if (r.chance(20)) d |= 0x10;
        if (r.chance(5)) {
            // Indirect: the real descriptor lives elsewhere in the pool.
            const uint32_t ind = table_alloc(4);
            if (ind) {
                put_l(ind, d);
                d = ind | 2;
            }
        }
        put_l(slot, d);
    }
}

void corrupt_tables(Rng &r) {
    // A few descriptors of the upper levels point at random memory.
    const int n = r.chance(10) ? 1 + (int)r.below(3) : 0;
    for (int i = 0; i < n; i++) {
        const uint32_t slot = L.root + 4 * r.below(128);
        put_l(slot, (r.chance(50) ? r.u32() : (r.u32() & 0x01FFFFFF)) | 2);
    }
}

// ---- Random values ----

uint32_t pointer_into(Rng &r, const Region &g) {
    uint32_t off;
    switch (r.below(10)) {
    case 0:
        off = g.size - 1 - r.below(4);
        break; // the last bytes
    case 1:
        off = g.size + r.below(8);
        break; // just past the end
    case 2:
        off = (r.below(g.size / 0x1000) + 1) * 0x1000 - 1 - r.below(4);
        break; // before a 4 KB edge
    default:
        off = r.below(g.size);
        if (r.chance(85)) off &= ~1u;
    }
    return g.logical + off;
}

// Anywhere but into the vector table, whose stub addresses would only send jumps to the stubs.
uint32_t pointer(Rng &r) {
    for (;;) {
        const Region &g = L.regions[r.below((uint32_t)L.regions.size())];
        if (g.kind != VECTORS || L.regions.size() == 1) return pointer_into(r, g);
    }
}

uint32_t random_value(Rng &r) {
    static const uint32_t specials[] = {
        0,    1,    2,    0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF,  0x8000,     0x7FFF,
        0xFF, 0x80, 0x7F, 0xFFFFFFFE, 0x00FFFFFF, 0xFFFF8000, 0x10000, 0xFFF00000, 0x00F00000};
    switch (r.below(10)) {
    case 0:
    case 1:
    case 2:
    case 3:
        return pointer(r);
    case 4:
        return r.below(64) - 32;
    case 5:
        return r.below(256);
    case 6:
        return r.pick(specials);
    default:
        return r.u32();
    }
}

uint32_t stack_pointer(Rng &r) {
    if (r.chance(1)) return random_value(r);
    const Region &g = L.of(r, STACK);
    // Room on both sides: random supervisor code moves A7 by displacements and still finds a stack.
    uint32_t sp = g.logical + g.size / 2 + (r.below(g.size / 4) & ~1u);
    if (r.chance(1)) sp = g.logical + 2 + (r.below(64) & ~1u); // little room below: frames cross the start
    if (r.chance(2)) sp |= 1;
    return sp;
}

bool in_stack(uint32_t a) {
    for (const Region &g : L.regions)
        if (g.kind == STACK && a - g.logical - 64 < g.size - 64) return true;
    return false;
}

uint16_t code_word(Rng &r) {
    switch (r.below(20)) {
    case 0:
        return (uint16_t)(r.u16() & 0xF7FF); // a brief extension word
    case 1:
        return (uint16_t)((r.u16() & 0xF1F7) | 0x0100); // a full extension word
    case 2:
        return (uint16_t)(r.below(64) - 32); // a small displacement
    case 3: {
        static const uint16_t flow[] = {0x4E73, 0x4E75, 0x4E77, 0x4E74, 0x4E76,
                                        0x4E71, 0x4AFC, 0xA000, 0xF000};
        return r.pick(flow);
    }
    default: {
        if (r.chance(45)) return valid_opcodes[r.below((uint32_t)valid_opcodes.size())];
        const uint16_t w = r.u16();
        // EMUL_OPs in the stream become MOVEQ; those that random data still yields end at the stub.
        return (w & 0xFF00) == 0x7100 ? (uint16_t)(w & 0xFEFF) : w;
    }
    }
}

void fill(Rng &r, const Region &g) {
    if (g.kind == IO || g.kind == NOWHERE || g.kind == TABLE_POOL || g.kind == VECTORS) return;
    if (g.kind == CODE) {
        for (uint32_t off = 0; off < g.size; off += 2)
            do_put_mem_word(host(g.physical + off), code_word(r));
        return;
    }
    for (uint32_t off = 0; off < g.size; off += 4) {
        uint32_t v;
        const uint32_t k = r.below(10);
        if (k < 2)
            v = pointer(r);
        else if (k < 3)
            v = pointer_into(r, L.of(r, CODE)) & ~1u;
        else
            v = r.u32();
        put_l(g.physical + off, v);
    }
}

void set_fpu(Rng &r) {
    fpu_reset();
    // Exception enables now and then: the FPU's own exceptions are part of the run.
    fpu_set_fpcr(r.chance(20) ? (r.u32() & 0xFFF0) : (r.u32() & 0xF0));
    fpu_set_fpsr(r.u32() & 0x0FFFFFF8);
    for (auto &reg : fpu.registers) {
        switch (r.below(4)) {
        case 0: {
            uint64_t bits = r.next();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            mpfr_set_d(reg.f, d, MPFR_RNDN);
            break;
        }
        case 1:
            mpfr_set_si(reg.f, (long)(int32_t)random_value(r), MPFR_RNDN);
            break;
        case 2: {
            static const double sp[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1e300, -1e-300};
            mpfr_set_d(reg.f, r.pick(sp), MPFR_RNDN);
            break;
        }
        default:
            if (r.chance(50))
                mpfr_set_nan(reg.f);
            else
                mpfr_set_inf(reg.f, r.chance(50) ? 1 : -1);
        }
    }
}

uint32_t random_tt(Rng &r) {
    if (!r.chance(12)) return 0;
    const uint32_t base = r.chance(50) ? (pointer(r) & 0xFF000000) : (r.u32() & 0xFF000000);
    const uint32_t mask = r.chance(50) ? 0 : (r.u32() & 0x00FF0000);
    const uint32_t wp = r.chance(25) ? 4 : 0;
    return (base | mask | 0x8000 | (r.u32() & 0x6360) | wp) & 0xFFFFE364;
}

// A fresh register state: registers, stacks, SR, PC in a code region.
void random_cpu_state(Rng &r, bool everything) {
    // A VBR that the guest moved mostly goes back to the table, so that exceptions stay checkable.
    if (!everything && regs.vbr != L.vbr && r.chance(90)) regs.vbr = L.vbr;
    for (int i = 0; i < 8; i++) {
        if (everything || r.chance(50)) regs.d[i] = random_value(r);
        if (i < 7 && (everything || r.chance(50))) regs.a[i] = random_value(r);
    }
    const uint32_t usp = stack_pointer(r), isp = stack_pointer(r), msp = stack_pointer(r);
    const uint16_t sr =
        (uint16_t)((r.chance(8) ? 0x8000 : 0) | (r.chance(4) ? 0x4000 : 0) | (r.chance(60) ? 0x2000 : 0) |
                   (r.chance(35) ? 0x1000 : 0) | (r.below(8) << 8) | r.below(32));
    regs.usp = usp;
    regs.isp = isp;
    regs.msp = msp;
    regs.s = (sr >> 13) & 1;
    regs.m = (sr >> 12) & 1;
    regs.a[7] = regs.s ? (regs.m ? msp : isp) : usp;
    mmu_set_super(regs.s);
    regs.sr = sr;
    MakeFromSR();
    const Region &c = L.of(r, CODE);
    uint32_t pc;
    switch (r.below(10)) {
    case 0:
        pc = c.logical + c.size - 2 * (1 + r.below(4));
        break; // runs off the end
    case 1:
        pc = c.logical + (r.below(c.size / 0x1000) + 1) * 0x1000 - 2 * (1 + r.below(3));
        break;
    default:
        pc = c.logical + (r.below(c.size) & ~1u);
    }
    if (r.chance(2)) pc |= 1;
    regs.pc = regs.fault_pc = pc;
    fixup.flag = 0;
}

void build_sequence(Rng &r) {
    // Zero pages again: the kernel gives the block back as fresh zero pages at little cost.
    madvise(MEMBaseDiff, BLOCK, MADV_DONTNEED);
    L = Layout();
    L.used.assign(BLOCK / PAGE8K, 0);
    L.used[0] = 1;
    for (uint32_t p = TABLES; p < TABLES_END; p += PAGE8K)
        L.used[p / PAGE8K] = 1;

    std::memset(&regs, 0, sizeof regs);
    std::memset(&regflags, 0, sizeof regflags);
    std::memset(&fixup, 0, sizeof fixup);
    flush_phys_page_caches();
    m68k_reset();
    quit_program = 0;
    host_opcode_hit = false;

    const uint32_t mode = r.below(10);
    L.tc_on = mode >= 4;
    L.eight_k = mode >= 7;

    // The vector table normally lives at 0; with VBR elsewhere it sits in a data region.
    add_region(r, VECTORS, 0, PAGE8K, true);
    const int codes = 2 + (int)r.below(3), datas = 2 + (int)r.below(4), stacks = 2 + (int)r.below(2);
    for (int i = 0; i < codes; i++) {
        const uint32_t size = PAGE8K * (1 + r.below(2));
        if (const uint32_t p = physical_run(r, size, true)) add_region(r, CODE, p, size, r.chance(50));
    }
    for (int i = 0; i < datas; i++)
        if (const uint32_t p = physical_run(r, PAGE8K, false)) add_region(r, DATA, p, PAGE8K, r.chance(50));
    for (int i = 0; i < stacks; i++)
        if (const uint32_t p = physical_run(r, 4 * PAGE8K, false))
            add_region(r, STACK, p, 4 * PAGE8K, r.chance(50));
    if (L.tc_on) {
        // Pages on the I/O area (no device answers), on no memory at all, and on the tables themselves.
        add_region(r, IO,
                   r.chance(50) ? 0xF00000 + r.below(0x80) * PAGE8K : 0xFFF00000 + r.below(0x80) * PAGE8K,
                   PAGE8K, false);
        add_region(r, NOWHERE, 0x2000000 + r.below(0x1000) * PAGE8K, PAGE8K, false);
        if (r.chance(20)) add_region(r, TABLE_POOL, TABLES, PAGE8K, false);
    } else {
        L.regions.push_back({0xF00000 + r.below(0x80) * PAGE8K, 0, PAGE8K, IO});
        L.regions.push_back({0x2000000 + r.below(0x1000) * PAGE8K, 0, PAGE8K, NOWHERE});
    }
    bool have_code = false;
    for (const Region &g : L.regions)
        have_code |= g.kind == CODE;
    if (!have_code) L.regions.push_back({0xE00000, 0xE00000, PAGE8K, CODE});

    for (const Region &g : L.regions)
        fill(r, g);

    // Vector table: at 0, or at a random place of a data region (VBR is logical).
    uint32_t vbr = 0, vbr_phys = 0;
    if (r.chance(25)) {
        const Region &d = L.of(r, DATA);
        const uint32_t off = r.below(d.size - 0x400) & (r.chance(80) ? ~3u : ~1u);
        vbr = d.logical + off;
        vbr_phys = d.physical + off;
    }
    for (uint32_t v = 0; v < 256; v++)
        put_l(vbr_phys + 4 * v, STUBS + 4 * v);

    if (L.tc_on) {
        L.root = table_alloc(512);
        for (const Region &g : L.regions)
            map_region(r, g);
        corrupt_tables(r);
        regs.urp = regs.srp = L.root;
        if (r.chance(20)) {
            // Separate user tables: a copy of the root with some entries dropped.
            const uint32_t u = table_alloc(512);
            for (uint32_t i = 0; i < 128; i++)
                put_l(u + 4 * i, r.chance(10) ? 0 : get_l(L.root + 4 * i));
            regs.urp = u;
        }
        mmu_set_tc(L.eight_k ? 0xC000 : 0x8000);
    }
    regs.itt0 = random_tt(r);
    regs.itt1 = random_tt(r);
    regs.dtt0 = random_tt(r);
    regs.dtt1 = random_tt(r);
    L.vbr = vbr;
    regs.vbr = r.chance(2) ? r.u32() : vbr;
    regs.sfc = r.below(8);
    regs.dfc = r.below(8);
    regs.cacr = r.chance(50) ? 0x80008000 : 0;
    set_fpu(r);
    random_cpu_state(r, true);
}

// ---- One instruction, as the CPU loop runs it ----

constexpr uint32_t NO_OPCODE = 0xFFFFFFFF;
constexpr uint32_t SPC_PASS = 0x3B3F;
constexpr uint32_t SPC_INTERRUPT_FLAGS = SPC_INT3 | SPC_VBL | SPC_INT5 | SPC_SCC | SPC_MFP;

struct Before {
    uint32_t pc, opcode = NO_OPCODE;
    uint8_t s, m, t0, t1;
    uint32_t intmask;
    uint16_t sr;
    uint32_t a7, usp, isp, msp; // A7, then the three stack pointers whichever is live
    uint32_t vbr, tc, urp, srp, itt0, itt1, dtt0, dtt1, cacr, caar, sfc, dfc;
    bool interrupts; // a request was pending as the instruction started
};

Before snapshot() {
    Before b;
    b.pc = regs.pc;
    b.s = regs.s;
    b.m = regs.m;
    b.t0 = regs.t0;
    b.t1 = regs.t1;
    b.intmask = regs.intmask;
    MakeSR();
    b.sr = regs.sr;
    b.a7 = regs.a[7];
    b.usp = regs.s ? regs.usp : regs.a[7];
    b.isp = (regs.s && !regs.m) ? regs.a[7] : regs.isp;
    b.msp = (regs.s && regs.m) ? regs.a[7] : regs.msp;
    b.vbr = regs.vbr;
    b.tc = regs.tc;
    b.urp = regs.urp;
    b.srp = regs.srp;
    b.itt0 = regs.itt0;
    b.itt1 = regs.itt1;
    b.dtt0 = regs.dtt0;
    b.dtt1 = regs.dtt1;
    b.cacr = regs.cacr;
    b.caar = regs.caar;
    b.sfc = regs.sfc;
    b.dfc = regs.dfc;
    b.interrupts = (regs.spcflags & SPC_INTERRUPT_FLAGS) != 0;
    return b;
}

enum class StepEnd { RUN, STOP, DOUBLE_FAULT, HOST_OPCODE, ESCAPED };

StepEnd execute_one(uint32_t &opcode_seen, std::string &escaped) {
    try {
        try {
            regs.fault_pc = regs.pc;
            // The fetch fills the instruction page, as the first fetch from a page does in the loop.
            opcode_seen = mmu_get_iword(regs.pc);
            // As the loop dispatches: the interior handler when the whole instruction lies in the
            // instruction page (one instruction here, as outside the loop it runs no further).
            m68k_dispatch();
            regs.fault_pc = regs.pc;
            if (host_opcode_hit) return StepEnd::HOST_OPCODE;
            if (__atomic_load_n(&regs.spcflags, __ATOMIC_RELAXED) & SPC_PASS) {
                // STOP waits for an interrupt by design: the sequence ends there.
                if (SPCFLAGS_TEST(SPC_STOP)) return StepEnd::STOP;
                m68k_do_specialties();
                regs.fault_pc = regs.pc;
            }
        } catch (m68k_exception &e) {
            m68k_exception_from_loop(e.prb);
        }
    } catch (std::exception &e) {
        escaped = e.what();
        return StepEnd::ESCAPED;
    } catch (...) {
        escaped = "an exception of unknown type";
        return StepEnd::ESCAPED;
    }
    return __atomic_load_n(&quit_program, __ATOMIC_RELAXED) == 1 ? StepEnd::DOUBLE_FAULT : StepEnd::RUN;
}

// ---- Checks ----

std::string hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%x", v);
    return b;
}

uint16_t be16(const uint8_t *p) {
    return (uint16_t)(p[0] << 8 | p[1]);
}
uint32_t be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Guest bytes as the supervisor data space sees them, through the translation the frame was written
// with: the first-level write line when it is still there, else the second-level line it was copied
// from (a guest that changed its tables without a flush may have left a stale read line), else the
// read path.
bool frame_read(uint32_t a, int n, uint8_t *out) {
    for (int i = 0; i < n; i++) {
        const uint32_t x = a + (uint32_t)i;
        const mmu_atc_line *cl = &atc_l1[1][ATC_DWRITE][(x >> 12) & 0xFF];
        if (atc_hit(cl, x)) {
            out[i] = *atc_host(cl, x);
            continue;
        }
        const mmu_atc_line *l2 = &atc_l2[1][((x >> 12) & 0xFFF) ^ (x >> 20)];
        const uint32_t phys = x + (uint32_t)l2->offset;
        if (l2->tag == x >> 12 && (l2->status & ATC_VALID_DATA) &&
            phys < FastRAMBase + FastRAMSize && (phys & 0xFFF00000) != HWBase) {
            out[i] = MEMBaseDiff[phys];
            continue;
        }
        try {
            out[i] = (uint8_t)mmu_get_byte(x);
        } catch (m68k_exception &) {
            return false;
        }
    }
    return true;
}

// The vector table entry an exception would read now (supervisor data space at VBR), or NO_OPCODE when
// that read faults.
uint32_t vector_entry(uint32_t vector) {
    const uint8_t s = regs.s;
    regs.s = 1;
    mmu_set_super(true);
    uint32_t v;
    try {
        v = mmu_get_long(regs.vbr + 4 * vector);
    } catch (m68k_exception &) {
        v = NO_OPCODE;
    }
    regs.s = s;
    mmu_set_super(s);
    return v;
}

// Whether every vector still points at its stub: only then must an exception have landed there.
bool vectors_intact() {
    for (uint32_t v = 0; v < 256; v++)
        if (vector_entry(v) != STUBS + 4 * v) return false;
    return true;
}

// Opcodes whose target comes from guest data: a landing on a stub after one of them may be a jump.
bool jumps(uint32_t op) {
    if (op == NO_OPCODE) return false;
    return (op >= 0x4E73 && op <= 0x4E77) || (op >= 0x4E80 && op <= 0x4EFF) || (op & 0xF000) == 0x6000 ||
           (op & 0xF0F8) == 0x50C8 || (op & 0xFF80) == 0xF280 || (op & 0xFFF8) == 0xF248;
}

// Invariants that hold after every instruction.
std::string check_state() {
    if (regs.s > 1 || regs.m > 1 || regs.t0 > 1 || regs.t1 > 1)
        return "an SR bit field holds more than one bit";
    if (regs.intmask > 7) return "interrupt mask " + hex(regs.intmask);
    if (regs.sfc > 7 || regs.dfc > 7) return "SFC/DFC out of range";
    if ((regs.tc & ~0xC000u) || regs.tce != ((regs.tc >> 15) & 1) || regs.tcp != ((regs.tc >> 14) & 1))
        return "TC " + hex(regs.tc) + " and its flags disagree";
    if ((regs.cacr & ~0x80008000u) || (regs.caar & ~0xFCu)) return "CACR/CAAR hold unused bits";
    for (uint32_t tt : {regs.itt0, regs.itt1, regs.dtt0, regs.dtt1})
        if (tt & ~0xFFFFE364u) return "a transparent-translation register holds unused bits";
    if ((regs.urp | regs.srp) & 0xFF) return "a root pointer holds its low bits";
    if (current_atc != atc_l1[regs.s ? 1 : 0]) return "the MMU's privilege view disagrees with S";

    // MakeSR, then MakeFromSR of the same word, must leave everything where it is.
    MakeSR();
    const uint16_t sr = regs.sr;
    if (sr & 0x08E0) return "SR " + hex(sr) + " has unused bits set";
    const m68k_cpu_state saved = regs;
    const uint32_t spc = regs.spcflags;
    MakeFromSR();
    MakeSR();
    std::string why;
    if (regs.sr != sr)
        why = "MakeFromSR(MakeSR()) changed SR";
    else if (std::memcmp(regs.a, saved.a, sizeof regs.a) != 0)
        why = "the SR round trip moved A7";
    else if (regs.usp != saved.usp || regs.isp != saved.isp || regs.msp != saved.msp)
        why = "the SR round trip moved a stack pointer";
    else if (regs.s != saved.s || regs.m != saved.m || regs.intmask != saved.intmask)
        why = "the SR round trip changed the mode";
    // Keep the special flags exactly as the CPU left them.
    __atomic_store_n(&regs.spcflags, spc, __ATOMIC_RELAXED);
    return why;
}

// After an instruction that started in user mode and raised nothing: no privileged state moved.
std::string check_user_step(const Before &b) {
    if (regs.s) return "left user mode without an exception";
    if (regs.m != b.m || regs.t0 != b.t0 || regs.t1 != b.t1 || regs.intmask != b.intmask)
        return "user code changed the system byte of SR";
    if (regs.isp != b.isp || regs.msp != b.msp) return "user code changed ISP or MSP";
    if (regs.vbr != b.vbr || regs.tc != b.tc || regs.urp != b.urp || regs.srp != b.srp ||
        regs.itt0 != b.itt0 || regs.itt1 != b.itt1 || regs.dtt0 != b.dtt0 || regs.dtt1 != b.dtt1 ||
        regs.cacr != b.cacr || regs.caar != b.caar || regs.sfc != b.sfc || regs.dfc != b.dfc)
        return "user code changed a control register";
    return "";
}

// After an instruction that started in supervisor mode and raised nothing: the stack pointers that
// were not live moved only by MOVEC, MOVE USP or RTE (whose throwaway frames send it on to the stack
// that their SR selects), whatever mode switch the instruction made.
std::string check_supervisor_step(const Before &b) {
    const uint32_t usp = regs.s ? regs.usp : regs.a[7];
    const uint32_t isp = (regs.s && !regs.m) ? regs.a[7] : regs.isp;
    const uint32_t msp = (regs.s && regs.m) ? regs.a[7] : regs.msp;
    const bool move_usp = (b.opcode & 0xFFF8) == 0x4E60;
    if (b.opcode == 0x4E7B || b.opcode == 0x4E73) return "";
    if (usp != b.usp && !move_usp) return "supervisor code moved USP " + hex(b.usp) + " to " + hex(usp);
    if (b.m ? isp != b.isp : msp != b.msp) return "the supervisor stack that was not live moved";
    return "";
}

int expected_format(int vector) {
    if (vector == 2) return 7;
    if (vector == 5 || vector == 6 || vector == 7 || vector == 9) return 2;
    return 0;
}

// The PC landed on the stub of `vector`: the top frame must be the one that exception stacks.
std::string check_exception(const Before &b, int &vector, bool &redirected) {
    redirected = false;
    if (!regs.s) return "exception handler runs in user mode";
    if (regs.t0 || regs.t1) return "exception handler runs traced";
    if (SPCFLAGS_TEST(SPC_TRACE | SPC_DO_TRACE)) return "a trace is still pending in the handler";
    if (regs.wb3_status) return "write-back status left pending after the exception";

    uint8_t f[60];
    const uint32_t a7 = regs.a[7];
    if (!frame_read(a7, 8, f)) return "frame at A7 " + hex(a7) + " not readable";
    const uint16_t fsr = be16(f);
    const uint32_t fpc = be32(f + 2);
    const uint16_t fv = be16(f + 6);
    const int format = fv >> 12;
    const int fvec = (fv & 0xFFF) >> 2;
    if (fv & 3) return "format/vector word " + hex(fv) + " is not a vector offset";
    if (fvec != vector) {
        // A guest that rewrote its own vector table sends one vector to another's stub.
        if (vector_entry((uint32_t)fvec) == regs.pc) {
            redirected = true;
            vector = fvec;
        } else {
            return "frame names vector " + std::to_string(fvec) + " on the stub of vector " +
                   std::to_string(vector);
        }
    }
    if (format == 1) {
        if (vector < 24 || vector > 31 || !b.interrupts) return "format 1 frame outside an interrupt";
        if (!(fsr & 0x2000)) return "format 1 frame without S in its SR";
    } else if (format != expected_format(vector)) {
        return "vector " + std::to_string(vector) + " stacked format " + std::to_string(format);
    }
    if (fsr & 0x08E0) return "frame SR " + hex(fsr) + " has unused bits set";

    int size = 8;
    if (format == 2) {
        if (!frame_read(a7 + 8, 4, f + 8)) return "format 2 frame not readable";
        const uint32_t addr = be32(f + 8);
        if (vector == 9 && addr != last_trace_ad) return "trace frame address " + hex(addr);
        if (vector != 9 && !b.interrupts && addr != b.pc)
            return "format 2 frame address " + hex(addr) + " for the instruction at " + hex(b.pc);
        size = 12;
    } else if (format == 7) {
        if (!frame_read(a7 + 8, 52, f + 8)) return "access-error frame not readable";
        const uint32_t ea = be32(f + 8), fa = be32(f + 20), wb3a = be32(f + 24);
        const uint16_t ssw = be16(f + 12), wb3s = be16(f + 14);
        if (ea != fa || ea != wb3a) return "access-error frame addresses disagree";
        if (be16(f + 16) || be16(f + 18)) return "WB2S/WB1S not zero";
        for (int i = 32; i < 60; i++)
            if (f[i]) return "access-error frame: a zero field is not zero";
        if (wb3s && (!(wb3s & 0x80) || (ssw & 0x100))) return "WB3S " + hex(wb3s) + " with SSW " + hex(ssw);
        size = 60;
    }

    // The PC of the frame for exceptions that the instruction raised itself.
    if (!b.interrupts && format == 0) {
        if ((vector == 4 || vector == 8 || vector == 10 || vector == 11 || vector == 14) && fpc != b.pc)
            return "vector " + std::to_string(vector) + " stacked PC " + hex(fpc) +
                   " for the instruction at " + hex(b.pc);
        if (vector >= 32 && vector <= 47 && fpc != b.pc + 2)
            return "TRAP stacked PC " + hex(fpc) + " for the TRAP at " + hex(b.pc);
    }

    // From user mode the supervisor stacks are known: the frame must lie right below the one in use.
    if (!b.s && !b.interrupts) {
        const uint32_t base = b.m ? b.msp : b.isp;
        const uint32_t below = base - (a7 + (uint32_t)size);
        if (format == 7 && below != 0) {
            // An access error while stacking another frame, whose pushes lie between, or while reading
            // the vector of a frame stacked whole.
            const uint32_t ea = be32(f + 8);
            bool fits = below <= 12 && !(below & 1) && ea - (a7 + 60) < below;
            uint8_t inner[8];
            if (!fits && (below == 8 || below == 12) && frame_read(a7 + 60, 8, inner)) {
                const uint16_t ifv = be16(inner + 6);
                const int iformat = ifv >> 12;
                fits = (iformat == 0   ? 8u
                        : iformat == 2 ? 12u
                                       : 0u) == below &&
                       ea == regs.vbr + (ifv & 0xFFF);
            }
            if (!fits)
                return "access-error frame at " + hex(a7) +
                       " fits neither a faulted push nor a vector fetch below " + hex(base);
            if (!(fsr & 0x2000)) return "nested access-error frame without S";
        } else {
            if (below != 0) return "frame at " + hex(a7) + " for a supervisor stack at " + hex(base);
            if ((fsr & 0xFF00) != (b.sr & 0xFF00))
                return "frame SR " + hex(fsr) + " for user SR " + hex(b.sr);
            // Exceptions that refuse an instruction before it touches anything keep the user stack
            // pointer. (After an access error it depends on the instruction: UNLK, for one, restarts
            // with A7 already moved.)
            const bool untouched =
                vector == 8 || vector == 10 || vector == 11 || (vector >= 32 && vector <= 47);
            if (untouched && regs.usp != b.a7)
                return "USP " + hex(regs.usp) + " after vector " + std::to_string(vector) + " for user A7 " +
                       hex(b.a7);
        }
        if ((b.m ? regs.isp : regs.msp) != (b.m ? b.isp : b.msp)) return "the other supervisor stack moved";
    }
    return "";
}

void inject_interrupt(Rng &r) {
    static const uint32_t sources[] = {SPC_INT3, SPC_VBL, SPC_INT5, SPC_SCC, SPC_MFP};
    SPCFLAGS_SET(r.pick(sources));
}

std::string describe(const Before &b) {
    std::ostringstream s;
    s << std::hex << "instruction at 0x" << b.pc << " opcode ";
    if (b.opcode == NO_OPCODE)
        s << "(fetch faulted)";
    else
        s << "0x" << b.opcode;
    s << ", SR before 0x" << b.sr << ", PC now 0x" << regs.pc << ", TC 0x" << regs.tc << ", last fault at 0x"
      << regs.mmu_fault_addr << " SSW 0x" << regs.mmu_ssw;
    return s.str();
}

} // namespace

void Stats::add(const Stats &o) {
    instructions += o.instructions;
    sequences += o.sequences;
    user_instructions += o.user_instructions;
    translated_instructions += o.translated_instructions;
    exceptions += o.exceptions;
    for (int i = 0; i < 256; i++)
        vectors[i] += o.vectors[i];
    interrupts_injected += o.interrupts_injected;
    double_faults += o.double_faults;
    stops += o.stops;
    host_opcodes += o.host_opcodes;
    redirected += o.redirected;
}

std::string Stats::summary() const {
    std::ostringstream s;
    s << instructions << " instructions in " << sequences << " sequences (" << user_instructions
      << " in user mode, " << translated_instructions << " with translation on); " << exceptions
      << " exceptions, " << interrupts_injected << " interrupt requests, " << double_faults
      << " double bus faults, " << stops << " STOPs, " << host_opcodes << " EMUL_OPs and RESETs, "
      << redirected << " unverifiable (redirected)\nvectors:";
    for (int v = 0; v < 256; v++)
        if (vectors[v]) s << " " << v << ":" << vectors[v];
    return s.str();
}

void setup() {
    static bool done = false;
    if (done) return;
    done = true;
    void *w = mmap(nullptr, WINDOW, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (w == MAP_FAILED) {
        perror("cpu_random: reserving the address window");
        abort();
    }
    window_base = (uint8_t *)w;
    uint8_t *block = window_base + GUARD;
    if (mprotect(block, BLOCK, PROT_READ | PROT_WRITE) != 0) {
        perror("cpu_random: opening the guest block");
        abort();
    }
    FastRAMSize = FASTRAM;
    RAMBaseHost = block;
    ROMBaseHost = block + ROMBase;
    HWBaseHost = block + HWBase;
    FastRAMBaseHost = block + FastRAMBase;
    InitMEM();
    init_m68k();

    for (uint32_t op = 0; op < 65536; op++)
        if (cpufunctbl[op] != op_illg_1 && (op & 0xFF00) != 0x7100 && op != 0x4E70)
            valid_opcodes.push_back((uint16_t)op);
    for (uint32_t op = 0x7100; op <= 0x71FF; op++) {
        emulop_handlers[op & 0xFF] = cpufunctbl[op];
        m68k_set_handler(op, host_opcode_stub);
    }
    reset_handler = cpufunctbl[0x4E70];
    m68k_set_handler(0x4E70, host_opcode_stub);
    // The native-feature opcodes run for real: with no feature registered they only read the guest's
    // arguments.
    if (nf_objs_cnt != 0) {
        fprintf(stderr, "cpu_random: native features are registered; the run needs an empty registry\n");
        abort();
    }
    for (BASE_IO *d : vlkhw)
        if (d) {
            fprintf(stderr, "cpu_random: bus devices exist; the run needs an empty device table\n");
            abort();
        }

    struct sigaction sa {};
    sa.sa_sigaction = on_host_fault;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, &previous_segv);
    sigaction(SIGBUS, &sa, &previous_bus);
}

uint64_t sequence_seed(uint64_t run_seed, uint64_t index) {
    Rng r(run_seed ^ (index * 0xD1B54A32D192ED03ull));
    r.next();
    return r.next();
}

bool run_sequence(uint64_t seed, Stats &st, Failure *failure, bool trace, int max_steps) {
    setup();
    current_seed = seed;
    Rng r(seed);
    build_sequence(r);
    st.sequences++;
    auto fail = [&](uint64_t step, const std::string &what) {
        if (failure) *failure = {seed, step, what};
        return false;
    };
    int double_faults = 0;
    for (int step = 0; step < max_steps; step++) {
        if (r.below(256) == 0) {
            inject_interrupt(r);
            st.interrupts_injected++;
        }
        // Random supervisor code sends A7 and ISP/MSP anywhere, and every exception after that is a
        // double bus fault; mostly, give the supervisor its stacks again.
        uint32_t &isp = (regs.s && !regs.m) ? regs.a[7] : regs.isp;
        uint32_t &msp = (regs.s && regs.m) ? regs.a[7] : regs.msp;
        if (!in_stack(isp) && r.below(100) < 97) isp = stack_pointer(r);
        if (!in_stack(msp) && r.below(100) < 97) msp = stack_pointer(r);
        Before b = snapshot();
        std::string escaped;
        const StepEnd end = execute_one(b.opcode, escaped);
        st.instructions++;
        if (!b.s) st.user_instructions++;
        if (regs.tce) st.translated_instructions++;
        if (trace) {
            MakeSR();
            fprintf(stderr, "%5d pc %08x op %04x sr %04x -> pc %08x sr %04x a7 %08x tc %04x\n", step, b.pc,
                    b.opcode == NO_OPCODE ? 0xFFFFu : b.opcode, b.sr, regs.pc, regs.sr, regs.a[7], regs.tc);
        }
        if (end == StepEnd::ESCAPED)
            return fail(step, "a host exception left the CPU loop: " + escaped + "; " + describe(b));
        if (end == StepEnd::DOUBLE_FAULT) {
            // The machine would halt; here the run goes on from a new state, unless the guest has left
            // no way to take an exception at all.
            st.double_faults++;
            quit_program = 0;
            SPCFLAGS_CLEAR(SPC_BREAK);
            if (++double_faults == 16) return true;
            // The halted machine never stacks again; its unstacked write-back goes with it.
            regs.wb3_status = 0;
            random_cpu_state(r, false);
            continue;
        }
        if (end == StepEnd::HOST_OPCODE) {
            // Skipped: the run goes on from a new state.
            st.host_opcodes++;
            host_opcode_hit = false;
            random_cpu_state(r, false);
            continue;
        }
        std::string why = check_state();
        const uint32_t stub = regs.pc - STUBS;
        int vector = stub < 0x400 && !(stub & 3) && end == StepEnd::RUN ? (int)(stub >> 2) : -1;
        if (why.empty() && vector < 0 && !b.s && regs.s) {
            // Supervisor mode from user mode off the stubs: an exception through a vector that the guest
            // changed, which the frame on the new stack must show.
            uint8_t f[8];
            if (frame_read(regs.a[7], 8, f) && vector_entry((be16(f + 6) & 0xFFF) >> 2) == regs.pc)
                vector = (be16(f + 6) & 0xFFF) >> 2;
        }
        if (why.empty() && vector >= 0) {
            bool redirected = false;
            why = check_exception(b, vector, redirected);
            if (!why.empty() && jumps(b.opcode)) {
                redirected = true;
                why.clear();
            }
            st.exceptions++;
            st.vectors[vector]++;
            if (redirected) st.redirected++;
            if (why.empty()) {
                // Go on from a new random state; memory, tables and MMU stay as the guest left them.
                random_cpu_state(r, false);
                continue;
            }
        } else if (why.empty()) {
            why = b.s ? check_supervisor_step(b) : check_user_step(b);
            // A guest that rewrote its vectors or VBR takes exceptions elsewhere: nothing to hold it to.
            if (!why.empty() && !vectors_intact()) {
                why.clear();
                st.redirected++;
            }
        }
        if (!why.empty()) return fail(step, why + "; " + describe(b));
        if (end == StepEnd::STOP) {
            st.stops++;
            SPCFLAGS_CLEAR(SPC_STOP);
            return true;
        }
    }
    return true;
}

bool run(uint64_t run_seed, uint64_t instructions, Stats &st, Failure *failure) {
    for (uint64_t i = 0; st.instructions < instructions; i++)
        if (!run_sequence(sequence_seed(run_seed, i), st, failure)) return false;
    return true;
}

namespace {

// The machine state a run leaves: registers, FPU, and a hash of the whole guest block.
std::vector<uint64_t> final_state() {
    MakeSR();
    std::vector<uint64_t> v(regs.d, regs.d + 8);
    v.insert(v.end(), regs.a, regs.a + 8);
    for (uint32_t x : {regs.usp, regs.isp, regs.msp, (uint32_t)regs.sr, regs.pc, regs.vbr, regs.sfc, regs.dfc,
                       regs.urp, regs.srp, regs.tc, regs.dtt0, regs.dtt1, regs.itt0, regs.itt1, regs.mmusr,
                       regs.mmu_fault_addr, (uint32_t)regs.mmu_ssw, regs.wb3_data, (uint32_t)regs.wb3_status,
                       regs.cacr, regs.caar, fpu_get_fpcr(), fpu_get_fpsr(), fpu.fpiar})
        v.push_back(x);
    for (const fpu_register &f : fpu.registers) {
        const long double d = f;
        uint64_t w[2] = {};
        std::memcpy(w, &d, 10);
        v.push_back(w[0]);
        v.push_back(w[1]);
    }
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint64_t off = 0; off < BLOCK; off += 8) {
        uint64_t w;
        std::memcpy(&w, MEMBaseDiff + off, 8);
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    v.push_back(h);
    return v;
}

} // namespace

bool compare_sequence(uint64_t seed, Stats &st, Failure *failure) {
    std::vector<uint64_t> state[2];
    for (int interior = 1; interior >= 0; interior--) {
        m68k_use_interior_handlers(interior != 0);
        Stats one;
        const bool ok = run_sequence(seed, one, failure);
        if (interior) st.add(one);
        if (!ok) {
            m68k_use_interior_handlers(true);
            return false;
        }
        state[interior] = final_state();
    }
    m68k_use_interior_handlers(true);
    if (state[0] == state[1]) return true;
    size_t k = 0;
    while (state[0][k] == state[1][k]) k++;
    if (failure)
        *failure = {seed, 0,
                    "the run through the interior handlers ends in another state than the run through the "
                    "ordinary ones (item " + std::to_string(k) + " of the state: " + hex((uint32_t)state[1][k]) +
                        " against " + hex((uint32_t)state[0][k]) + ")"};
    return false;
}

bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace cpu_random
