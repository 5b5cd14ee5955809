// Guest memory: the physical map, the host block, and the MMU access path (inline fast path and its
// out-of-line slow paths). Every CPU access to guest memory goes through here.
#pragma once

#include <cstdint>
#include <cstring>

#include "cpu/registers.h"

// The exception object of a guest fault: 2 access error, 8 privilege violation.
struct m68k_exception {
    int prb;
    explicit m68k_exception(int vector) : prb(vector) {}
};

// Physical map.
constexpr uint32_t RAMBase = 0;
constexpr uint32_t RAMSize = 0xE00000;
constexpr uint32_t ROMBase = 0xE00000;
constexpr uint32_t ROMSize = 0x100000;
constexpr uint32_t HWBase = 0xF00000;
constexpr uint32_t HWSize = 0x100000;
constexpr uint32_t FastRAMBase = 0x1000000;
// FastRAM must end below the region the physical accessors fold onto 24 bits.
constexpr uint64_t FastRAMMaxSize = 0xFF000000ull - FastRAMBase;

extern uint8_t *MEMBaseDiff;
extern uint8_t *RAMBaseHost, *ROMBaseHost, *HWBaseHost, *FastRAMBaseHost;
extern uint32_t FastRAMSize;

// MEMBaseDiff from the reserved block; called first by the start-up.
bool InitMEM();

// Reserves the guest block (ST-RAM, ROM, I/O, then fastram_bytes of FastRAM) and sets FastRAMSize and the
// region pointers. Refuses, with a message through the log, a negative size, one that is not whole
// megabytes or one above FastRAMMaxSize; logs "Not enough free memory." when the host refuses
// (RAMBaseHost is then the all-ones pointer). The caller prints nothing more.
bool reserve_guest_memory(int64_t fastram_bytes);
// Releases the block region by region (ST-RAM, ROM, I/O, FastRAM) and clears the pointers.
void release_guest_memory();

// Host byte order helpers: guest memory is big-endian.
inline uint16_t do_get_mem_word(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return __builtin_bswap16(v);
}
inline uint32_t do_get_mem_long(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}
inline void do_put_mem_word(uint8_t *p, uint16_t v) {
    v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
}
inline void do_put_mem_long(uint8_t *p, uint32_t v) {
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// One translation-cache line.
struct alignas(16) mmu_atc_line {
    uint32_t tag; // logical page number (address >> 12); ATC_TAG_EMPTY empty; inverted: known not plain RAM
    uint16_t status;
    int32_t offset; // physical page minus logical page
};

// Matches no page number and no inverted one.
constexpr uint32_t ATC_TAG_EMPTY = 0x80000000u;

enum : uint16_t {
    ATC_TRANSPARENT = 0x0001,
    ATC_VALID_DATA = 0x0002,
    ATC_VALID_INSTR = 0x0004,
    ATC_GLOBAL = 0x0008,
    ATC_MODIFIED = 0x0010,
    ATC_WRITEPROT = 0x0020,
    ATC_IO = 0x0040,
    ATC_BUSERR = 0x0080,
};

constexpr int ATC_L1_SIZE = 256;
constexpr int ATC_L2_SIZE = 4096;
// First-level sets inside one privilege half.
enum { ATC_IREAD = 0, ATC_IWRITE = 1, ATC_DREAD = 2, ATC_DWRITE = 3 };

typedef mmu_atc_line mmu_atc_l1_half[4][ATC_L1_SIZE];
extern mmu_atc_l1_half atc_l1[2]; // [0] user, [1] supervisor
extern mmu_atc_line atc_l2[2][ATC_L2_SIZE];
extern mmu_atc_line (*current_atc)[ATC_L1_SIZE];

void mmu_set_super(bool super);

// Slow paths: logical address, privilege, kind (0 instruction, 1 data), size code (0 b, 1 w, 2 l), line.
uint32_t mmu_get_byte_slow(uint32_t addr, int super, int data, int size, mmu_atc_line *cl);
uint32_t mmu_get_word_slow(uint32_t addr, int super, int data, int size, mmu_atc_line *cl);
uint32_t mmu_get_long_slow(uint32_t addr, int super, int data, int size, mmu_atc_line *cl);
void mmu_put_byte_slow(uint32_t addr, uint8_t val, int super, int data, int size, mmu_atc_line *cl);
void mmu_put_word_slow(uint32_t addr, uint16_t val, int super, int data, int size, mmu_atc_line *cl);
void mmu_put_long_slow(uint32_t addr, uint32_t val, int super, int data, int size, mmu_atc_line *cl);
uint32_t mmu_get_word_unaligned(uint32_t addr, int data);
uint32_t mmu_get_long_unaligned(uint32_t addr, int data);
void mmu_put_word_unaligned(uint32_t addr, uint16_t val, int data);
void mmu_put_long_unaligned(uint32_t addr, uint32_t val, int data);

// Alternate-space accessors of MOVES (function code from sfc/dfc).
uint32_t sfc_get_byte(uint32_t addr);
uint32_t sfc_get_word(uint32_t addr);
uint32_t sfc_get_long(uint32_t addr);
void dfc_put_byte(uint32_t addr, uint8_t val);
void dfc_put_word(uint32_t addr, uint16_t val);
void dfc_put_long(uint32_t addr, uint32_t val);

// Host-side translation (debugger, Ethernet): physical address or m68k_exception(2).
uint32_t mmu_translate(uint32_t addr, int super, int data, int write);

// Write probe of instructions that write one operand in several accesses and restart after a fault
// (bit fields, CAS2): raises the access error that writing the len bytes (1-8) at addr with the current
// privilege would meet, without writing anything and with no pending write-back; returns when all can
// be written. It may fill second-level translation lines (by a read walk: no page is marked modified).
void mmu_probe_write(uint32_t addr, uint32_t len);

// Records the fault data of an access error and throws m68k_exception(2).
[[noreturn]] void mmu_bus_error(uint32_t addr, int fc, bool write, int size);

// Physical long accessors (table walk, CPU reset) with their 2 KB page caches.
uint32_t phys_get_long(uint32_t addr);
void phys_put_long(uint32_t addr, uint32_t val);
struct phys_page_cache {
    bool full;
    uint32_t page;
    uint8_t *offset;
    // True when the whole access [addr, addr+len) lies in the cached 2 KB block.
    bool hit(uint32_t addr, uint32_t len) const {
        return full && ((addr ^ page) <= 0x7FF) && ((addr + len - 1) ^ page) <= 0x7FF && addr + len - 1 >= addr;
    }
    // Covers the 2 KB block of addr, which passed the caller's own range test. The block 0-0x7FF, whose
    // outcome depends on privilege and address, is never cached.
    void fill(uint32_t addr) {
        if (addr > 0x7FF) {
            full = true;
            page = addr;
            offset = MEMBaseDiff;
        }
    }
};
extern phys_page_cache read_page_cache, write_page_cache;
void flush_phys_page_caches();

// The instruction page: the host bytes of the 4 KB page in which the last opcode or extension-word fetch
// hit the first-level instruction-read line, so that the next fetches from that page skip the lookup.
// ipage_addr is the page's logical address; a byte of the page lies at host address ipage_delta plus its
// logical address. A fetch tests its offset in the page against ipage_word (0xFFF) or ipage_long
// (0xFFD), the offsets below which a word or long lies wholly in the page, both 0 while there is no page;
// ipage_inner (0xFEB) is the offset below which a whole instruction (22 bytes at most) lies in the page,
// so the loop may run its handler for the page's interior (64 bits wide, for the runs' page test: see
// instructions/run.h). Dropped wherever a first-level line or the
// privilege may change: privilege switches, flushes (PFLUSH, TC, reset), MOVEC to SRP/URP/ITTn/DTTn, the
// slow paths that rewrite a line, the write probe and the physical page caches' invalidation.
extern uint32_t ipage_addr, ipage_word, ipage_long;
extern uint64_t ipage_inner;
extern uintptr_t ipage_delta;
constexpr uint32_t MAX_INSTR_BYTES = 22;
inline void ipage_drop() {
    ipage_word = 0;
    ipage_long = 0;
    ipage_inner = 0;
}
// True when the whole instruction at pc lies in the instruction page.
inline bool ipage_holds_instruction(uint32_t pc) { return pc - ipage_addr < ipage_inner; }
// The host address of a byte of the instruction page.
inline const uint8_t *ipage_host(uint32_t addr) { return (const uint8_t *)(ipage_delta + addr); }

// Misses of the inline accessors below, one entry per access: page-crossing accesses take the split
// path, the rest the slow path through their first-level line.
extern "C" {
uint32_t mmu_get_byte_miss(uint32_t addr);
uint32_t mmu_get_word_miss(uint32_t addr);
uint32_t mmu_get_long_miss(uint32_t addr);
void mmu_put_byte_miss(uint32_t addr, uint8_t val);
void mmu_put_word_miss(uint32_t addr, uint16_t val);
void mmu_put_long_miss(uint32_t addr, uint32_t val);
uint32_t mmu_get_ibyte_miss(uint32_t addr);
uint32_t mmu_get_iword_miss(uint32_t addr);
uint32_t mmu_get_ilong_miss(uint32_t addr);
}

#if defined(__x86_64__)
// Defines name_keep, the entry of the ordinary function `name` (arguments in the first two registers)
// for the calls below: it keeps every general register but the result register, aligns the stack and
// calls `name`. The frame is described for the unwinder, so a fault thrown behind it reaches the loop.
#define MMU_KEEP_ENTRY(name)                                                                            \
    asm(".text\n"                                                                                      \
        ".globl " #name "_keep\n"                                                                      \
        ".type " #name "_keep, @function\n"                                                            \
        ".p2align 4\n" #name "_keep:\n"                                                                \
        ".cfi_startproc\n"                                                                             \
        "pushq %rbp\n"                                                                                 \
        ".cfi_def_cfa_offset 16\n"                                                                     \
        ".cfi_offset %rbp, -16\n"                                                                      \
        "movq %rsp, %rbp\n"                                                                            \
        ".cfi_def_cfa_register %rbp\n"                                                                 \
        "pushq %rcx\n.cfi_offset %rcx, -24\n"                                                          \
        "pushq %rdx\n.cfi_offset %rdx, -32\n"                                                          \
        "pushq %rsi\n.cfi_offset %rsi, -40\n"                                                          \
        "pushq %rdi\n.cfi_offset %rdi, -48\n"                                                          \
        "pushq %r8\n.cfi_offset %r8, -56\n"                                                            \
        "pushq %r9\n.cfi_offset %r9, -64\n"                                                            \
        "pushq %r10\n.cfi_offset %r10, -72\n"                                                          \
        "pushq %r11\n.cfi_offset %r11, -80\n"                                                          \
        "andq $-16, %rsp\n"                                                                            \
        "call " #name "\n"                                                                             \
        "leaq -64(%rbp), %rsp\n"                                                                       \
        "popq %r11\npopq %r10\npopq %r9\npopq %r8\npopq %rdi\npopq %rsi\npopq %rdx\npopq %rcx\n"        \
        "popq %rbp\n"                                                                                  \
        ".cfi_def_cfa %rsp, 8\n"                                                                       \
        "ret\n"                                                                                        \
        ".cfi_endproc\n"                                                                               \
        ".size " #name "_keep, .-" #name "_keep\n")
#endif

#if defined(VELKOR_HANDLER_UNIT) && defined(__x86_64__)
// In the opcode handlers' units a miss is a call that the compiler sees as changing only the result
// register, through the MMU_KEEP_ENTRY entries (memory.cpp). A handler's hit path then needs no saved
// registers, stack frame or argument set-up. The units are built for the general registers only (no
// vector or x87 value is live across a miss), without the red zone (the call pushes below the stack
// pointer), and without exception tables of their own (a fault thrown by the miss passes through the
// handler's frame to the loop).
#define MMU_KEEP_GET(entry, addr)                                                                      \
    do {                                                                                               \
        uint32_t r_;                                                                                   \
        asm volatile("call " #entry "_keep" : "=a"(r_) : "D"(addr) : "memory", "cc");                  \
        return r_;                                                                                     \
    } while (0)
#define MMU_KEEP_PUT(entry, addr, val)                                                                 \
    asm volatile("call " #entry "_keep" : : "D"(addr), "S"((uint32_t)(val)) : "rax", "memory", "cc")
#else
#define MMU_KEEP_GET(entry, addr) return entry(addr)
#define MMU_KEEP_PUT(entry, addr, val) entry(addr, val)
#endif

// ---- The inline fast path ----

inline mmu_atc_line *atc_line(int set, uint32_t addr) { return &current_atc[set][(addr >> 12) & 0xFF]; }
inline bool atc_hit(const mmu_atc_line *cl, uint32_t addr) { return cl->tag == addr >> 12; }
// A hit for the len bytes at addr: the line holds the page of the last byte too, which is the page of the
// first (the line is the first byte's) unless the access crosses a page end or wraps.
template <uint32_t LEN> inline bool atc_hit_span(const mmu_atc_line *cl, uint32_t addr) {
    return cl->tag == (addr + (LEN - 1)) >> 12;
}
inline uint8_t *atc_host(const mmu_atc_line *cl, uint32_t addr, uint8_t *base = MEMBaseDiff) {
    return base + (uint32_t)(addr + (uint32_t)cl->offset);
}

// The data accessors, with a hook that gives the host block's base and runs before a miss leaves the
// inline path (the interior handlers keep the base in a register and write a run's PC back there, see
// instructions/run.h).
struct mmu_no_hook {
    static uint8_t *base() { return MEMBaseDiff; }
    static void before_miss() {}
};
template <class H = mmu_no_hook> inline uint32_t mmu_get_byte(uint32_t addr) {
    mmu_atc_line *cl = atc_line(ATC_DREAD, addr);
    if (__builtin_expect(atc_hit(cl, addr), 1)) return *atc_host(cl, addr, H::base());
    H::before_miss();
    MMU_KEEP_GET(mmu_get_byte_miss, addr);
}
template <class H = mmu_no_hook> inline uint32_t mmu_get_word(uint32_t addr) {
    mmu_atc_line *cl = atc_line(ATC_DREAD, addr);
    if (__builtin_expect(atc_hit_span<2>(cl, addr), 1)) return do_get_mem_word(atc_host(cl, addr, H::base()));
    H::before_miss();
    MMU_KEEP_GET(mmu_get_word_miss, addr);
}
template <class H = mmu_no_hook> inline uint32_t mmu_get_long(uint32_t addr) {
    mmu_atc_line *cl = atc_line(ATC_DREAD, addr);
    if (__builtin_expect(atc_hit_span<4>(cl, addr), 1)) return do_get_mem_long(atc_host(cl, addr, H::base()));
    H::before_miss();
    MMU_KEEP_GET(mmu_get_long_miss, addr);
}
template <class H = mmu_no_hook> inline void mmu_put_byte(uint32_t addr, uint8_t val) {
    mmu_atc_line *cl = atc_line(ATC_DWRITE, addr);
    if (__builtin_expect(atc_hit(cl, addr), 1)) {
        *atc_host(cl, addr, H::base()) = val;
    } else {
        H::before_miss();
        MMU_KEEP_PUT(mmu_put_byte_miss, addr, val);
    }
}
template <class H = mmu_no_hook> inline void mmu_put_word(uint32_t addr, uint16_t val) {
    mmu_atc_line *cl = atc_line(ATC_DWRITE, addr);
    if (__builtin_expect(atc_hit_span<2>(cl, addr), 1)) {
        do_put_mem_word(atc_host(cl, addr, H::base()), val);
    } else {
        H::before_miss();
        MMU_KEEP_PUT(mmu_put_word_miss, addr, val);
    }
}
template <class H = mmu_no_hook> inline void mmu_put_long(uint32_t addr, uint32_t val) {
    mmu_atc_line *cl = atc_line(ATC_DWRITE, addr);
    if (__builtin_expect(atc_hit_span<4>(cl, addr), 1)) {
        do_put_mem_long(atc_host(cl, addr, H::base()), val);
    } else {
        H::before_miss();
        MMU_KEEP_PUT(mmu_put_long_miss, addr, val);
    }
}
inline uint32_t mmu_get_ibyte(uint32_t addr) {
    mmu_atc_line *cl = atc_line(ATC_IREAD, addr);
    if (__builtin_expect(atc_hit(cl, addr), 1)) return *atc_host(cl, addr);
    MMU_KEEP_GET(mmu_get_ibyte_miss, addr);
}
// Instruction words and longs wholly inside the instruction page are read from its host bytes; the rest,
// including those that cross a page (which take the split path, so that a fetch at the end of the guest
// block never reads past it), go through the lookup.
inline uint32_t mmu_get_iword(uint32_t addr) {
    const uint32_t off = addr - ipage_addr;
    if (__builtin_expect(off < ipage_word, 1)) return do_get_mem_word(ipage_host(addr));
    MMU_KEEP_GET(mmu_get_iword_miss, addr);
}
inline uint32_t mmu_get_ilong(uint32_t addr) {
    const uint32_t off = addr - ipage_addr;
    if (__builtin_expect(off < ipage_long, 1)) return do_get_mem_long(ipage_host(addr));
    MMU_KEEP_GET(mmu_get_ilong_miss, addr);
}
