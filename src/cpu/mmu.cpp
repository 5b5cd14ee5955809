// The 68040 MMU: transparent translation, the table walk behind the second-level cache, translation
// control, flushes, PFLUSH and PTEST.
#include "cpu/mmu.h"

#include "cpu/newcpu.h"

// Turns logical addresses into cache lines holding a status and an offset to the physical address.
// A fill tries the transparent registers first, then identity mapping when translation is off, and
// only then walks the descriptor tables in physical memory. Flushes empty lines of both cache
// levels so that later accesses fill them again, and a change of translation control flushes
// everything. PTEST flushes and refills one address, then builds its result from the line and the
// returned descriptor.
static inline bool tt_match(uint32_t tt, uint32_t a, int super) {
    if (!(tt & 0x8000)) return false;
    // Bits 16 to 23 of the register mask out address bits: 0x403FC000 has base 0x40 and mask 0x3F,
    // so it matches 0x40000000 to 0x7FFFFFFF.
    if ((((a ^ tt) >> 24) & ~(tt >> 16) & 0xFF) != 0) return false;
    return (tt & 0x4000) || ((tt >> 13) & 1) == (uint32_t)super;
}

// First matching register of a kind (0 before 1), or nullptr.
static inline const uint32_t *tt_find(int data, uint32_t a, int super) {
    const uint32_t *r0 = data ? &regs.dtt0 : &regs.itt0;
    const uint32_t *r1 = data ? &regs.dtt1 : &regs.itt1;
    if (tt_match(*r0, a, super)) return r0;
    if (tt_match(*r1, a, super)) return r1;
    return nullptr;
}

// Keeps the tag, so a failed translation is cached too and is not walked again until a flush or
// another page takes the line.
static inline void set_invalid(mmu_atc_line *line) {
    line->status = 0;
    line->offset = 0;
}

// Reads a root or pointer descriptor and sets its U bit; false when it is not resident.
static inline bool upper_descriptor(uint32_t addr, uint32_t &desc) {
    desc = phys_get_long(addr);
    if (!(desc & 2)) return false;
    if (!(desc & 8)) phys_put_long(addr, desc | 8);
    return true;
}

uint32_t mmu_fill_atc_l2(uint32_t a, int super, int data, bool write, mmu_atc_line *line) {
    super = super != 0;
    line->tag = a >> 12;

    if (const uint32_t *r = tt_find(data, a, super)) {
        const uint32_t wp = *r & 4;
        uint16_t st = ATC_TRANSPARENT | (data ? ATC_VALID_DATA : ATC_VALID_INSTR) | ATC_GLOBAL | ATC_MODIFIED;
        if (wp) st |= ATC_WRITEPROT;
        // The line is shared by both kinds: valid for the other one only when it would translate the same.
        const uint32_t *other = tt_find(!data, a, super);
        if (other && (*other & 4) == wp) st |= data ? ATC_VALID_INSTR : ATC_VALID_DATA;
        line->status = st;
        line->offset = 0;
        return 0;
    }

    if (!regs.tce) {
        line->status = ATC_VALID_DATA | ATC_VALID_INSTR | ATC_GLOBAL | ATC_MODIFIED;
        line->offset = 0;
        return 0;
    }

    // Descriptor faults stay inside the walk: the translation is invalid and the fault data of the
    // access that caused the walk are the ones that count.
    const uint32_t saved_fault_addr = regs.mmu_fault_addr;
    const uint16_t saved_ssw = regs.mmu_ssw;
    try {
        const uint32_t root = super ? regs.srp : regs.urp;
        uint32_t rd, pd;
        // For a = 0x12345678 the root index is 9 and the pointer index 0x0D; the page index is
        // then 5 with 4 KB pages or 2 with 8 KB pages. The pointer table is not read when the root
        // descriptor is not resident.
        if (!upper_descriptor((root & 0xFFFFFE00) + 4 * (a >> 25), rd) ||
            !upper_descriptor((rd & 0xFFFFFE00) + 4 * ((a >> 18) & 0x7F), pd)) {
            set_invalid(line);
            return 0;
        }
        uint32_t page_addr = regs.tcp ? (pd & 0xFFFFFF80) + 4 * ((a >> 13) & 0x1F)
                                      : (pd & 0xFFFFFF00) + 4 * ((a >> 12) & 0x3F);
        uint32_t desc = phys_get_long(page_addr);
        // One level of indirection is followed. page_addr moves along, so the history bits go to
        // the real descriptor; a second indirect one has bit 0 clear and counts as invalid.
        if ((desc & 3) == 2) {
            page_addr = desc & 0xFFFFFFFC;
            desc = phys_get_long(page_addr);
        }
        if (!(desc & 1)) {
            set_invalid(line);
            return desc;
        }
        // Upper-level write protection is inherited; U on every access, M on a write to a writable page.
        uint32_t eff = desc | ((rd | pd) & 4);
        const uint32_t history = (write && !(eff & 4)) ? 0x18 : 0x08;
        if ((eff & history) != history) {
            eff |= history;
            phys_put_long(page_addr, eff);
        }
        if (!super && (eff & 0x80)) {
            set_invalid(line);
            return eff;
        }
        uint16_t st = ATC_VALID_DATA | ATC_VALID_INSTR;
        if (eff & 0x400) st |= ATC_GLOBAL;
        if (eff & 0x10) st |= ATC_MODIFIED;
        if (eff & 4) st |= ATC_WRITEPROT;
        const uint32_t mask = regs.tcp ? 0xFFFFE000 : 0xFFFFF000;
        line->status = st;
        // The offset is added to the full address: a = 0x00402123 with a 4 KB page at 0x00105000
        // gives -0x2FD000, hence 0x00105123. With 8 KB pages bit 12 passes through unchanged.
        line->offset = (int32_t)((eff & mask) - (a & mask));
        return eff;
    } catch (m68k_exception &) {
        regs.mmu_fault_addr = saved_fault_addr;
        regs.mmu_ssw = saved_ssw;
        set_invalid(line);
        return 0;
    }
}

static inline void empty_line(mmu_atc_line &l) {
    l.tag = ATC_TAG_EMPTY;
    l.status = 0;
    l.offset = 0;
}
static inline void flush_line(mmu_atc_line &l, bool global) {
    // Transparent and untranslated lines are marked global, so only a flush with global set
    // removes them from the second level.
    if (global || !(l.status & ATC_GLOBAL)) empty_line(l);
}

void mmu_flush_atc_all(bool global) {
    // Instructions inside the instruction page run without a checked fetch, so it must go together
    // with the lines.
    ipage_drop();
    for (auto &half : atc_l1)
        for (auto &set : half)
            for (auto &l : set)
                flush_line(l, global);
    for (auto &half : atc_l2)
        for (auto &l : half)
            flush_line(l, global);
}

void mmu_set_tc(uint16_t tc) {
    if (tc == regs.tc) return;
    regs.tc = tc;
    regs.tce = (tc >> 15) & 1;
    regs.tcp = (tc >> 14) & 1;
    mmu_flush_atc_all(true);
}

void mmu_reset() {
    mmu_flush_atc_all(true);
    regs.urp = regs.srp = 0;
    regs.mmusr = 0;
    regs.itt0 = regs.itt1 = regs.dtt0 = regs.dtt1 = 0;
}

void mmu_flush_atc(uint32_t a, bool super, bool global) {
    ipage_drop();
    const int priv = super ? 1 : 0;
    const uint32_t i1 = (a >> 12) & 0xFF;
    const uint32_t i2 = ((a >> 12) & 0xFFF) ^ (a >> 20);
    for (auto &set : atc_l1[priv]) {
        flush_line(set[i1], global);
        // A line covers 4 KB, so an 8 KB page has two, whose indexes differ in bit 0. Tags are not
        // compared: another page's line in the slot is lost too and just gets filled again.
        if (regs.tcp) flush_line(set[i1 ^ 1], global);
    }
    flush_line(atc_l2[priv][i2], global);
    if (regs.tcp) flush_line(atc_l2[priv][i2 ^ 1], global);
}

static void ptest(uint32_t a, bool write) {
    const int priv = (regs.dfc >> 2) & 1;
    // Function code 6 tests supervisor program space, 5 supervisor data.
    const int data = (regs.dfc & 3) != 2;
    mmu_flush_atc(a, priv, true);
    mmu_atc_line *line = &atc_l2[priv][((a >> 12) & 0xFFF) ^ (a >> 20)];
    const uint32_t desc = mmu_fill_atc_l2(a, priv, data, write, line);
    // The status must be tested first, because a refused user access to a supervisor page also
    // returns its descriptor.
    if (!(line->status & (data ? ATC_VALID_DATA : ATC_VALID_INSTR)))
        regs.mmusr = 0x800;
    else if (line->status & ATC_TRANSPARENT)
        regs.mmusr = 3;
    else
        regs.mmusr = (desc & ~0x80Bu) | 1;
}

void mmu_op(uint32_t opcode, uint16_t extra) {
    const uint32_t an = regs.a[opcode & 7];
    if ((opcode & 0xFE0) == 0x500) {
        // Bit 3 includes global lines and bit 4 selects the whole cache, in which case the address
        // register is ignored.
        switch ((opcode >> 3) & 3) {
        case 0:
            mmu_flush_atc(an, (regs.dfc >> 2) & 1, false);
            break;
        case 1:
            mmu_flush_atc(an, (regs.dfc >> 2) & 1, true);
            break;
        case 2:
            mmu_flush_atc_all(false);
            break;
        default:
            mmu_flush_atc_all(true);
            break;
        }
        flush_phys_page_caches();
        return;
    }
    // The mask leaves out bit 5, which picks the direction: 0x548 tests a write and may set M,
    // 0x568 tests a read.
    if ((opcode & 0xFD8) == 0x548) {
        ptest(an, !(opcode & 0x20));
        return;
    }
    // Unknown encoding: line F with the instruction's own address stacked.
    regs.pc -= 2;
    regs.fault_pc = regs.pc;
    op_illg(opcode);
}

void mmu_dump_tables() {}
