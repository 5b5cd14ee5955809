// Guest memory: the block and its region pointers, the translation caches, the out-of-line slow paths of
// the MMU access path, page-crossing accesses, MOVES, host-side translation and the physical accessors.
#include "cpu/memory.h"

#include <cinttypes>

#include "core/hardware.h"
#include "core/ndebug.h"
#include "core/vm_alloc.h"
#include "cpu/mmu.h"

// Serves the guest memory accesses that the inline accessors could not finish, and owns the host
// block they reach. A miss consults its first-level line, then the second-level line, then the
// table walk, and ends in a load or store on the host block, a bus call, or a thrown
// m68k_exception(2) whose details are left in regs. Plain RAM normally leaves a line that later
// inline accesses hit, while I/O and failing pages leave an inverted tag that brings later
// accesses back here. The block must be reserved before InitMEM sets the base that these paths add
// to physical addresses.
uint8_t *MEMBaseDiff;
uint8_t *RAMBaseHost, *ROMBaseHost, *HWBaseHost, *FastRAMBaseHost;
uint32_t FastRAMSize;

mmu_atc_l1_half atc_l1[2];
mmu_atc_line atc_l2[2][ATC_L2_SIZE];
// Points at the supervisor half at start. Lines reached through it are filled with the privilege
// in regs.s, so the two must agree.
mmu_atc_line (*current_atc)[ATC_L1_SIZE] = atc_l1[1];

phys_page_cache read_page_cache, write_page_cache;

namespace {
// Zero-filled lines would match the pages of logical 0-0x3FFFF; start with every line empty.
struct AtcStartEmpty {
    AtcStartEmpty() { mmu_flush_atc_all(true); }
} atc_start_empty;
} // namespace

// RAMBaseHost must already point at the reserved block. Physical address p then lies at
// MEMBaseDiff + p. The page caches keep a copy of the base and the instruction page a host address
// derived from it, so both are dropped when it changes.
bool InitMEM() {
    MEMBaseDiff = RAMBaseHost - RAMBase;
    flush_phys_page_caches();
    return true;
}

bool reserve_guest_memory(int64_t fastram_bytes) {
    if (fastram_bytes < 0) {
        ndebug::pdbprintf("FastRAM size must not be negative.");
        return false;
    }
    // The cast is sound only after the test for a negative size: -1 would otherwise become a huge
    // value and get the wrong message. The limit is 0xFE000000 bytes, which is 4064 MB.
    if ((uint64_t)fastram_bytes > FastRAMMaxSize) {
        ndebug::pdbprintf("FastRAM of %" PRId64 " MB is too large: at most %" PRIu64
                          " MB fit below 0xFF000000.",
                          fastram_bytes >> 20, FastRAMMaxSize >> 20);
        return false;
    }
    // Every RAM bound of the access path works on whole pages.
    if (fastram_bytes & 0xFFFFF) {
        ndebug::pdbprintf("FastRAM size must be a whole number of megabytes.");
        return false;
    }
    vm_init();
    // The three fixed regions add up to 0x1000000 bytes, which is FastRAMBase, so block offsets
    // equal physical addresses and one base serves all regions.
    const uint64_t total = (uint64_t)RAMSize + ROMSize + HWSize + (uint64_t)fastram_bytes;
    void *block = vm_acquire(total, VM_MAP_DEFAULT);
    if (block == VM_MAP_FAILED) {
        RAMBaseHost = (uint8_t *)VM_MAP_FAILED;
        ndebug::pdbprintf("Not enough free memory.");
        return false;
    }
    // Set only once the host has granted the block, because the range tests of the slow paths and
    // the physical accessors take their upper bound from it.
    FastRAMSize = (uint32_t)fastram_bytes;
    RAMBaseHost = (uint8_t *)block;
    ROMBaseHost = RAMBaseHost + ROMBase;
    HWBaseHost = RAMBaseHost + HWBase;
    FastRAMBaseHost = RAMBaseHost + FastRAMBase;
    return true;
}

// Skips a region that was never reserved, one whose reservation failed, and an empty FastRAM. The
// pointer is cleared in each case, so a second call releases nothing.
static void release_region(uint8_t *&p, uint64_t size) {
    if (p != nullptr && p != (uint8_t *)VM_MAP_FAILED && size != 0) vm_release(p, size);
    p = nullptr;
}

void release_guest_memory() {
    // Comes before the release, so that no cached host address outlives the memory it points into.
    flush_phys_page_caches();
    release_region(RAMBaseHost, RAMSize);
    release_region(ROMBaseHost, ROMSize);
    release_region(HWBaseHost, HWSize);
    release_region(FastRAMBaseHost, FastRAMSize);
    MEMBaseDiff = nullptr;
    vm_exit();
}

// Only switches the half that lookups use; regs.s is left to the caller. If the two differed, a
// miss would store a translation made for one privilege in the lines of the other. The instruction
// page goes too, since it was reached under the old privilege.
void mmu_set_super(bool super) {
    current_atc = atc_l1[super ? 1 : 0];
    ipage_drop();
}

// ---- The instruction page ----

uint32_t ipage_addr, ipage_word, ipage_long;
uint64_t ipage_inner;
uintptr_t ipage_delta;

static inline void ipage_fill(const mmu_atc_line *cl, uint32_t addr) {
    const uint32_t page = addr & ~0xFFFu;
    ipage_addr = page;
    // The delta is the host address of the page minus its logical address, so a fetch needs one
    // addition and no look at the line.
    ipage_delta = (uintptr_t)atc_host(cl, page) - page;
    ipage_word = 0xFFF;
    ipage_long = 0xFFD;
    // 0x1000 - 22 + 1 is 0xFEB. An instruction at offset 0xFEA may take 22 bytes and end exactly
    // at 0x1000; one byte later it could cross.
    ipage_inner = 0x1000 - MAX_INSTR_BYTES + 1;
}

// Reached when the word is outside the instruction page or crosses its end. A hit in the
// first-level line makes that page the instruction page. The slow path does not, so after a
// first-level miss in plain RAM it is the next fetch from the page that sets it.
uint32_t mmu_get_iword_miss(uint32_t addr) {
    if (__builtin_expect((addr & 0xFFF) == 0xFFF, 0)) return mmu_get_word_unaligned(addr, 0);
    mmu_atc_line *cl = atc_line(ATC_IREAD, addr);
    if (__builtin_expect(atc_hit(cl, addr), 1)) {
        ipage_fill(cl, addr);
        return do_get_mem_word(atc_host(cl, addr));
    }
    return mmu_get_word_slow(addr, regs.s, 0, 1, cl);
}

uint32_t mmu_get_ilong_miss(uint32_t addr) {
    if (__builtin_expect((addr & 0xFFF) >= 0xFFD, 0)) return mmu_get_long_unaligned(addr, 0);
    mmu_atc_line *cl = atc_line(ATC_IREAD, addr);
    if (__builtin_expect(atc_hit(cl, addr), 1)) {
        ipage_fill(cl, addr);
        return do_get_mem_long(atc_host(cl, addr));
    }
    return mmu_get_long_slow(addr, regs.s, 0, 2, cl);
}

// ---- Fault bookkeeping ----

static inline uint16_t size_bits(int size) {
    return size == 0 ? 0x20 : size == 1 ? 0x40 : 0;
}
// Gives 1 for user data, 2 for user code, 5 for supervisor data and 6 for supervisor code.
static inline int function_code(int super, int data) {
    return super * 4 + (data ? 1 : 2);
}

// A supervisor data word read gives a mmu_ssw of 5 + 0x40 + 0x400 + 0x100 = 0x545 and no pending
// write-back. A supervisor data long write gives 0x405 and a wb3_status of 0x85. Writers must
// store regs.wb3_data before the call, because this function does not know the value and does not
// return.
void mmu_bus_error(uint32_t addr, int fc, bool write, int size) {
    const uint16_t sz = size_bits(size);
    regs.wb3_status = write ? (uint16_t)(fc | sz | 0x80) : 0;
    regs.mmu_fault_addr = addr;
    regs.mmu_ssw = (uint16_t)(fc | sz | 0x400 | (write ? 0 : 0x100));
    throw m68k_exception(2);
}

// A bus error from an I/O address that no device claims: the bus recorded the (physical) fault address;
// the access adds what only it knows. No translation fault, so bit 0x400 stays clear.
static void io_fault_fields(int fc, bool write, int size, uint32_t value) {
    const uint16_t sz = size_bits(size);
    regs.mmu_ssw = (uint16_t)(fc | sz | (write ? 0 : 0x100));
    if (write) {
        regs.wb3_status = (uint16_t)(fc | sz | 0x80);
        regs.wb3_data = value;
    } else {
        regs.wb3_status = 0;
    }
}

// ---- Slow paths ----

static inline mmu_atc_line *l2_line(int super, uint32_t a) {
    // Both operands have 12 bits, so the index stays below 4096. For address 0x01234000 it is
    // 0x234 ^ 0x012 = 0x226. Pages that share an index are told apart by the full page number in
    // the tag.
    return &atc_l2[super][((a >> 12) & 0xFFF) ^ (a >> 20)];
}
static inline void empty_line(mmu_atc_line *cl) {
    cl->tag = ATC_TAG_EMPTY;
    cl->status = 0;
    cl->offset = 0;
}
static inline uint16_t valid_bit(int data) {
    return data ? ATC_VALID_DATA : ATC_VALID_INSTR;
}

// T decides the width of the host access, while the slow paths take the size code separately: a
// byte that is part of a split long is loaded as a byte but reported as a long.
template <typename T> static inline T host_load(const uint8_t *p) {
    if constexpr (sizeof(T) == 1)
        return *p;
    else if constexpr (sizeof(T) == 2)
        return do_get_mem_word(p);
    else
        return do_get_mem_long(p);
}
template <typename T> static inline void host_store(uint8_t *p, T v) {
    if constexpr (sizeof(T) == 1)
        *p = v;
    else if constexpr (sizeof(T) == 2)
        do_put_mem_word(p, v);
    else
        do_put_mem_long(p, v);
}
template <typename T> static inline T bus_read(uint32_t phys) {
    if constexpr (sizeof(T) == 1)
        return HWget_b(phys);
    else if constexpr (sizeof(T) == 2)
        return HWget_w(phys);
    else
        return HWget_l(phys);
}
template <typename T> static inline void bus_write(uint32_t phys, T v) {
    if constexpr (sizeof(T) == 1)
        HWput_b(phys, v);
    else if constexpr (sizeof(T) == 2)
        HWput_w(phys, v);
    else
        HWput_l(phys, v);
}

// Marks a first-level line as I/O when phys lies in the I/O area or its mirror; the mirror's offset is
// moved so that logical + offset lands in 0xF00000-0xFFFFFF.
static inline bool mark_io(mmu_atc_line *cl, uint32_t phys) {
    // For phys 0xFFF01000, adding 0x1000000 wraps around 32 bits and gives 0x00F01000. Only the
    // first-level copy is changed, so the second level keeps the plain translation.
    if (phys >= 0xFFF00000) {
        cl->status |= ATC_IO;
        cl->offset = (int32_t)((uint32_t)cl->offset + 0x1000000u);
        return true;
    }
    if ((phys & 0xFFF00000) == HWBase) {
        cl->status |= ATC_IO;
        return true;
    }
    return false;
}

// An inverted tag says that this page was already found not to be plain RAM, so translation is
// skipped and the status bits decide. Otherwise the line is refilled from the second level, which
// is itself refilled by a walk when it holds another page. The access must lie within one page, as
// only its first address is checked.
template <typename T> static T slow_read(uint32_t a, int super, int data, int size, mmu_atc_line *cl) {
    super = super != 0; // indexes the second level
    const uint32_t tag = a >> 12;
    if (cl->tag != ~tag) {
        ipage_drop(); // the line is rewritten
        mmu_atc_line *l2 = l2_line(super, a);
        if (l2->tag != tag) mmu_fill_atc_l2(a, super, data, false, l2);
        *cl = *l2;
        // A page without the valid bit for this kind of access falls through to the inverted tag
        // and then to the bus error at the end.
        if (l2->status & valid_bit(data)) {
            const uint32_t phys = a + (uint32_t)cl->offset;
            if (!mark_io(cl, phys)) {
                // Physical page 0 mixes outcomes for user accesses: never leave a user line on it.
                const bool user_page0 = !super && phys < 0x1000;
                // The upper bound is the last byte of the block. Below 0x800 only the supervisor
                // may read: a user read at physical 0x900 succeeds and one at 0x700 faults, though
                // both are in page 0.
                if (phys <= FastRAMSize + 0xFFFFFF && (phys > 0x7FF || super)) {
                    const T v = host_load<T>(MEMBaseDiff + phys);
                    if (user_page0) empty_line(cl);
                    return v;
                }
                if (user_page0) {
                    empty_line(cl);
                    mmu_bus_error(a, function_code(super, data), false, size);
                }
                cl->status |= ATC_BUSERR;
            }
        }
        // The inverted page number matches no page, so the inline test fails on each later access,
        // but the comparison at the top of this function recognises it and saves another walk.
        cl->tag = ~tag;
    }
    if (cl->status & ATC_IO) {
        try {
            // The bus may throw for an address that no device claims. The handler then adds the
            // function code, direction and size before the exception goes on.
            return bus_read<T>(a + (uint32_t)cl->offset);
        } catch (m68k_exception &) {
            io_fault_fields(function_code(super, data), false, size, 0);
            throw;
        }
    }
    mmu_bus_error(a, function_code(super, data), false, size);
}

template <typename T>
static void slow_write(uint32_t a, T v, int super, int data, int size, mmu_atc_line *cl) {
    super = super != 0; // indexes the second level
    const uint32_t tag = a >> 12;
    if (cl->tag != ~tag) {
        ipage_drop(); // the line is rewritten
        mmu_atc_line *l2 = l2_line(super, a);
        if (l2->tag != tag) mmu_fill_atc_l2(a, super, data, true, l2);
        const uint16_t usable = valid_bit(data);
        // A page first seen by a read has U but not M: walk again as a write to set M.
        if ((l2->status & (usable | ATC_WRITEPROT | ATC_MODIFIED)) == usable)
            mmu_fill_atc_l2(a, super, data, true, l2);
        *cl = *l2;
        if ((l2->status & (usable | ATC_WRITEPROT)) == usable) {
            const uint32_t phys = a + (uint32_t)cl->offset;
            if (!mark_io(cl, phys)) {
                // Physical page 0 refuses bytes 0-7: never leave a write line on it.
                const bool page0 = phys < 0x1000;
                // Below the FastRAM only 8 to 0xDFFFFF can be written, which keeps stores out of
                // the ROM at 0xE00000. A write to ROM therefore ends as a bus error, and its line
                // remembers that through the inverted tag.
                if (phys <= FastRAMSize + 0xFFFFFF && (phys > 0x7FF || super) &&
                    (phys > 0xFFFFFF || (phys >= 8 && phys <= 0xDFFFFF))) {
                    host_store<T>(MEMBaseDiff + phys, v);
                    // This holds for the supervisor too, unlike in slow_read: a store at 0x10 is
                    // allowed, but a line left behind would let a later inline store at 4 skip the
                    // test.
                    if (page0) empty_line(cl);
                    return;
                }
                if (page0) {
                    empty_line(cl);
                    // Stored before the throw, so that the pending write-back described by
                    // wb3_status has its data.
                    regs.wb3_data = v;
                    mmu_bus_error(a, function_code(super, data), true, size);
                }
                cl->status |= ATC_BUSERR;
            }
        }
        cl->tag = ~tag;
    }
    if (cl->status & ATC_IO) {
        try {
            bus_write<T>(a + (uint32_t)cl->offset, v);
            return;
        } catch (m68k_exception &) {
            io_fault_fields(function_code(super, data), true, size, v);
            throw;
        }
    }
    regs.wb3_data = v;
    mmu_bus_error(a, function_code(super, data), true, size);
}

uint32_t mmu_get_byte_slow(uint32_t addr, int super, int data, int size, mmu_atc_line *cl) {
    return slow_read<uint8_t>(addr, super, data, size, cl);
}
uint32_t mmu_get_word_slow(uint32_t addr, int super, int data, int size, mmu_atc_line *cl) {
    return slow_read<uint16_t>(addr, super, data, size, cl);
}
uint32_t mmu_get_long_slow(uint32_t addr, int super, int data, int size, mmu_atc_line *cl) {
    return slow_read<uint32_t>(addr, super, data, size, cl);
}
void mmu_put_byte_slow(uint32_t addr, uint8_t val, int super, int data, int size, mmu_atc_line *cl) {
    slow_write<uint8_t>(addr, val, super, data, size, cl);
}
void mmu_put_word_slow(uint32_t addr, uint16_t val, int super, int data, int size, mmu_atc_line *cl) {
    slow_write<uint16_t>(addr, val, super, data, size, cl);
}
void mmu_put_long_slow(uint32_t addr, uint32_t val, int super, int data, int size, mmu_atc_line *cl) {
    slow_write<uint32_t>(addr, val, super, data, size, cl);
}

// ---- Page-crossing accesses ----
// Pieces in ascending address order, each through the line of its own page in the given first-level
// half (current_atc for ordinary accesses, the function code's half for MOVES). Size codes are the whole
// access's, so the fault data describe it.

typedef mmu_atc_line (*atc_half)[ATC_L1_SIZE];

// The line comes from the half passed in, not from current_atc, and super must name that same
// half, because a miss fills the line with a translation for super.
static inline uint32_t piece_get_byte(atc_half half, int super, int data, uint32_t a, int size) {
    mmu_atc_line *cl = &half[data ? ATC_DREAD : ATC_IREAD][(a >> 12) & 0xFF];
    if (atc_hit(cl, a)) return *atc_host(cl, a);
    return mmu_get_byte_slow(a, super, data, size, cl);
}
// The two bytes must lie in one page, since the hit test looks only at the first.
static inline uint32_t piece_get_word(atc_half half, int super, int data, uint32_t a, int size) {
    mmu_atc_line *cl = &half[data ? ATC_DREAD : ATC_IREAD][(a >> 12) & 0xFF];
    if (atc_hit(cl, a)) return do_get_mem_word(atc_host(cl, a));
    return mmu_get_word_slow(a, super, data, size, cl);
}
static inline void piece_put_byte(atc_half half, int super, int data, uint32_t a, uint8_t v, int size) {
    mmu_atc_line *cl = &half[data ? ATC_DWRITE : ATC_IWRITE][(a >> 12) & 0xFF];
    if (atc_hit(cl, a))
        *atc_host(cl, a) = v;
    else
        mmu_put_byte_slow(a, v, super, data, size, cl);
}
static inline void piece_put_word(atc_half half, int super, int data, uint32_t a, uint16_t v, int size) {
    mmu_atc_line *cl = &half[data ? ATC_DWRITE : ATC_IWRITE][(a >> 12) & 0xFF];
    if (atc_hit(cl, a))
        do_put_mem_word(atc_host(cl, a), v);
    else
        mmu_put_word_slow(a, v, super, data, size, cl);
}

// The first byte is read outside the try block, so its fault keeps the address it was recorded
// with. A fault on the second byte is moved back to the start of the word, and bit 0x800 marks it
// as past the first piece.
static uint32_t split_get_word(atc_half half, int super, int data, uint32_t a) {
    const uint32_t hi = piece_get_byte(half, super, data, a, 1);
    try {
        return (hi << 8) | piece_get_byte(half, super, data, a + 1, 1);
    } catch (m68k_exception &) {
        regs.mmu_fault_addr = a;
        regs.mmu_ssw |= 0x800;
        throw;
    }
}

// An odd address goes byte by byte, because a page end can fall inside any of its word pairs. At
// an even one, such as offset 0xFFE, the page end falls exactly between the two words, so each
// half stays in one page.
static uint32_t split_get_long(atc_half half, int super, int data, uint32_t a) {
    if (a & 1) {
        uint32_t v = piece_get_byte(half, super, data, a, 2);
        try {
            v = (v << 8) | piece_get_byte(half, super, data, a + 1, 2);
            v = (v << 8) | piece_get_byte(half, super, data, a + 2, 2);
            return (v << 8) | piece_get_byte(half, super, data, a + 3, 2);
        } catch (m68k_exception &) {
            regs.mmu_fault_addr = a;
            regs.mmu_ssw |= 0x800;
            throw;
        }
    }
    const uint32_t hi = piece_get_word(half, super, data, a, 2);
    try {
        return (hi << 16) | piece_get_word(half, super, data, a + 2, 2);
    } catch (m68k_exception &) {
        regs.mmu_fault_addr = a;
        regs.mmu_ssw |= 0x800;
        throw;
    }
}

// A faulted split write carries the whole value; a fault past the first piece reports the start address.
static void split_write_fault(uint32_t a, uint32_t v) {
    // The slow path stored only the piece that faulted; the full operand replaces it here. For a
    // word 0x1234 whose second byte faults, wb3_data changes from 0x34 to 0x1234.
    regs.wb3_data = v;
    if (regs.mmu_fault_addr != a) {
        regs.mmu_fault_addr = a;
        regs.mmu_ssw |= 0x800;
    }
}

// The high byte goes first: 0x1234 at 0x1FFF puts 0x12 at 0x1FFF and 0x34 at 0x2000. A byte stored
// before the fault stays stored.
static void split_put_word(atc_half half, int super, int data, uint32_t a, uint16_t v) {
    try {
        piece_put_byte(half, super, data, a, (uint8_t)(v >> 8), 1);
        piece_put_byte(half, super, data, a + 1, (uint8_t)v, 1);
    } catch (m68k_exception &) {
        split_write_fault(a, v);
        throw;
    }
}

static void split_put_long(atc_half half, int super, int data, uint32_t a, uint32_t v) {
    try {
        if (a & 1) {
            piece_put_byte(half, super, data, a, (uint8_t)(v >> 24), 2);
            piece_put_byte(half, super, data, a + 1, (uint8_t)(v >> 16), 2);
            piece_put_byte(half, super, data, a + 2, (uint8_t)(v >> 8), 2);
            piece_put_byte(half, super, data, a + 3, (uint8_t)v, 2);
        } else {
            piece_put_word(half, super, data, a, (uint16_t)(v >> 16), 2);
            piece_put_word(half, super, data, a + 2, (uint16_t)v, 2);
        }
    } catch (m68k_exception &) {
        split_write_fault(a, v);
        throw;
    }
}

uint32_t mmu_get_word_unaligned(uint32_t addr, int data) {
    return split_get_word(current_atc, regs.s, data, addr);
}
uint32_t mmu_get_long_unaligned(uint32_t addr, int data) {
    return split_get_long(current_atc, regs.s, data, addr);
}
void mmu_put_word_unaligned(uint32_t addr, uint16_t val, int data) {
    split_put_word(current_atc, regs.s, data, addr, val);
}
void mmu_put_long_unaligned(uint32_t addr, uint32_t val, int data) {
    split_put_long(current_atc, regs.s, data, addr, val);
}

// ---- Misses of the inline accessors ----

uint32_t mmu_get_byte_miss(uint32_t addr) {
    return mmu_get_byte_slow(addr, regs.s, 1, 0, atc_line(ATC_DREAD, addr));
}
// An access that crosses a page always lands here, because the inline test compares the line with
// the page of the last byte. It has to be split before the slow path, which translates a single
// page.
uint32_t mmu_get_word_miss(uint32_t addr) {
    if ((addr & 0xFFF) == 0xFFF) return mmu_get_word_unaligned(addr, 1);
    return mmu_get_word_slow(addr, regs.s, 1, 1, atc_line(ATC_DREAD, addr));
}
uint32_t mmu_get_long_miss(uint32_t addr) {
    // A long fits in the page up to offset 0xFFC; from 0xFFD on, its last byte is in the next
    // page.
    if ((addr & 0xFFF) >= 0xFFD) return mmu_get_long_unaligned(addr, 1);
    return mmu_get_long_slow(addr, regs.s, 1, 2, atc_line(ATC_DREAD, addr));
}
void mmu_put_byte_miss(uint32_t addr, uint8_t val) {
    mmu_put_byte_slow(addr, val, regs.s, 1, 0, atc_line(ATC_DWRITE, addr));
}
void mmu_put_word_miss(uint32_t addr, uint16_t val) {
    if ((addr & 0xFFF) == 0xFFF) return mmu_put_word_unaligned(addr, val, 1);
    mmu_put_word_slow(addr, val, regs.s, 1, 1, atc_line(ATC_DWRITE, addr));
}
void mmu_put_long_miss(uint32_t addr, uint32_t val) {
    if ((addr & 0xFFF) >= 0xFFD) return mmu_put_long_unaligned(addr, val, 1);
    mmu_put_long_slow(addr, val, regs.s, 1, 2, atc_line(ATC_DWRITE, addr));
}
uint32_t mmu_get_ibyte_miss(uint32_t addr) {
    return mmu_get_byte_slow(addr, regs.s, 0, 0, atc_line(ATC_IREAD, addr));
}

#if defined(__x86_64__)
// The entries of the handlers' misses.
MMU_KEEP_ENTRY(mmu_get_byte_miss);
// MMU_KEEP_GET and MMU_KEEP_PUT append _keep to the name they call, so a miss function used
// through them in a handler unit needs its entry here to link.
MMU_KEEP_ENTRY(mmu_get_word_miss);
MMU_KEEP_ENTRY(mmu_get_long_miss);
MMU_KEEP_ENTRY(mmu_put_byte_miss);
MMU_KEEP_ENTRY(mmu_put_word_miss);
MMU_KEEP_ENTRY(mmu_put_long_miss);
MMU_KEEP_ENTRY(mmu_get_ibyte_miss);
MMU_KEEP_ENTRY(mmu_get_iword_miss);
MMU_KEEP_ENTRY(mmu_get_ilong_miss);
#endif

// ---- MOVES: the address space of sfc (reads) or dfc (writes) ----

struct alt_space {
    atc_half half;
    int super;
    int data;
};
// Bit 2 of the function code selects the privilege and the low two bits the kind: 5 gives
// supervisor data, 6 supervisor code and 1 user data. Any code whose low bits are not 2 counts as
// data.
static inline alt_space space_of(uint32_t fc) {
    const int super = (fc >> 2) & 1;
    return {atc_l1[super], super, (fc & 3) != 2};
}

// The half follows the function code, so a supervisor reading with sfc 1 uses and fills the user
// lines, leaving current_atc alone.
uint32_t sfc_get_byte(uint32_t addr) {
    const alt_space s = space_of(regs.sfc);
    return piece_get_byte(s.half, s.super, s.data, addr, 0);
}
uint32_t sfc_get_word(uint32_t addr) {
    const alt_space s = space_of(regs.sfc);
    if ((addr & 0xFFF) == 0xFFF) return split_get_word(s.half, s.super, s.data, addr);
    return piece_get_word(s.half, s.super, s.data, addr, 1);
}
uint32_t sfc_get_long(uint32_t addr) {
    const alt_space s = space_of(regs.sfc);
    if ((addr & 0xFFF) >= 0xFFD) return split_get_long(s.half, s.super, s.data, addr);
    // The lookup is written out because the piece helpers stop at words. The page-crossing case
    // has already left, so testing the first byte's page is enough.
    mmu_atc_line *cl = &s.half[s.data ? ATC_DREAD : ATC_IREAD][(addr >> 12) & 0xFF];
    if (atc_hit(cl, addr)) return do_get_mem_long(atc_host(cl, addr));
    return mmu_get_long_slow(addr, s.super, s.data, 2, cl);
}
void dfc_put_byte(uint32_t addr, uint8_t val) {
    const alt_space s = space_of(regs.dfc);
    piece_put_byte(s.half, s.super, s.data, addr, val, 0);
}
void dfc_put_word(uint32_t addr, uint16_t val) {
    const alt_space s = space_of(regs.dfc);
    if ((addr & 0xFFF) == 0xFFF) return split_put_word(s.half, s.super, s.data, addr, val);
    piece_put_word(s.half, s.super, s.data, addr, val, 1);
}
void dfc_put_long(uint32_t addr, uint32_t val) {
    const alt_space s = space_of(regs.dfc);
    if ((addr & 0xFFF) >= 0xFFD) return split_put_long(s.half, s.super, s.data, addr, val);
    mmu_atc_line *cl = &s.half[s.data ? ATC_DWRITE : ATC_IWRITE][(addr >> 12) & 0xFF];
    if (atc_hit(cl, addr))
        do_put_mem_long(atc_host(cl, addr), val);
    else
        mmu_put_long_slow(addr, val, s.super, s.data, 2, cl);
}

// ---- Host-side translation ----

uint32_t mmu_translate(uint32_t addr, int super, int data, int write) {
    mmu_atc_line *l2 = l2_line(super ? 1 : 0, addr);
    mmu_fill_atc_l2(addr, super ? 1 : 0, data ? 1 : 0, write != 0, l2);
    if (!(l2->status & valid_bit(data))) throw m68k_exception(2);
    return addr + (uint32_t)l2->offset;
}

// ---- Physical accessors ----

void flush_phys_page_caches() {
    read_page_cache.full = false;
    write_page_cache.full = false;
    ipage_drop();
}

uint32_t phys_get_long(uint32_t addr) {
    if (read_page_cache.hit(addr, 4)) return do_get_mem_long(read_page_cache.offset + addr);
    // Folds the top 16 MB onto 24 bits, so 0xFF000800 becomes 0x800. The cache is filled with the
    // folded address, and an unfolded one therefore misses and is folded again.
    if (addr >= 0xFF000000) addr &= 0xFFFFFF;
    // Tested before the RAM range, which also spans the I/O area, so that device registers always
    // go through the bus and never enter the page cache.
    if ((addr & 0xFFF00000) == HWBase) return HWget_l(addr);
    // The bound ends in 0xFFFFFC because all four bytes of the long must lie inside the block.
    if (addr <= FastRAMSize + 0xFFFFFC && (addr > 0x7FF || regs.s)) {
        read_page_cache.fill(addr);
        return do_get_mem_long(MEMBaseDiff + addr);
    }
    regs.mmu_fault_addr = addr;
    regs.mmu_ssw = 0x100;
    throw m68k_exception(2);
}

void phys_put_long(uint32_t addr, uint32_t val) {
    if (write_page_cache.hit(addr, 4)) return do_put_mem_long(write_page_cache.offset + addr, val);
    if (addr >= 0xFF000000) addr &= 0xFFFFFF;
    if ((addr & 0xFFF00000) == HWBase) return HWput_l(addr, val);
    if (addr <= FastRAMSize + 0xFFFFFC && (addr > 0x7FF || regs.s) &&
        (addr > 0xFFFFFF || (addr >= 8 && addr <= 0xDFFFFC))) {
        write_page_cache.fill(addr);
        return do_put_mem_long(MEMBaseDiff + addr, val);
    }
    regs.mmu_fault_addr = addr;
    // A physical access has no function code or translation to report, so the status word is 0
    // here and holds just the read bit 0x100 in phys_get_long.
    regs.mmu_ssw = 0;
    throw m68k_exception(2);
}
