// Random guest accesses through the translation caches, each compared with an uncached reference: a
// table walk and physical-map test written here from the registers and the tables in guest memory, and
// a shadow copy of guest memory that only the reference writes.
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "mmu_support.h"

namespace {

// Runs a long pseudo-random sequence of accesses, privilege switches, flushes, PTESTs and TC
// toggles, once per page size. build_tables lays out the mappings and has to run before the shadow
// is copied from guest memory. Each access goes through real_access first and then through
// ref_access, which walks the tables with ref_translate, asks ref_ram about the physical address
// and reads or writes the shadow. Both sides work from the same registers and tables, so a
// difference points at the caches or the access paths. The first difference ends the test, since
// later ones could merely follow from it.
constexpr uint32_t POOL = 0x100000, POOL_END = 0x180000;

// ---- The reference ----

struct RefPiece {
    // False only when the translation itself fails; whether the physical address may be accessed
    // is left to ref_ram.
    bool ok;
    uint32_t phys;
    uint32_t desc_addr; // page descriptor that translated it, 0 for transparent or untranslated
    // Filled in by a successful walk, for reads too, because ptest_matches has to report
    // protection inherited from an upper level.
    bool wp = false;    // write-protected at some level
};

// Compares the top address byte with the register's top byte, leaving out the bits set in the mask
// byte. Bit 14 makes the match independent of privilege; otherwise bit 13 has to equal super. With
// tt 0x0100C000 the mask is 0, so 0x01FFE000 matches in both modes and 0x02000000 does not.
bool ref_tt_match(uint32_t tt, uint32_t a, int super) {
    if (!(tt & 0x8000)) return false;
    const uint32_t ignore = (tt >> 16) & 0xFF;
    if (((a >> 24) & ~ignore & 0xFF) != ((tt >> 24) & ~ignore & 0xFF)) return false;
    if (tt & 0x4000) return true;
    return ((tt >> 13) & 1) == (uint32_t)super;
}

// Translates one piece that does not cross a 4 KB boundary. For 0x40801234 with 4 KB pages the
// root index is 0x20, the pointer index 0x20, the page index 1 and the offset 0x234. It only reads
// the tables; the U and M bits are checked by the test after the real access.
RefPiece ref_translate(uint32_t a, int super, int data, bool write) {
    // Transparent registers come before the TCE test because they also apply with translation off.
    // The first match decides, so a write-protected match fails a write without trying the second
    // register or the tables.
    for (uint32_t tt : {data ? regs.dtt0 : regs.itt0, data ? regs.dtt1 : regs.itt1})
        if (ref_tt_match(tt, a, super)) return {!(write && (tt & 4)), a, 0};
    if (!regs.tce) return {true, a, 0};
    const auto mem = [](uint32_t p) { return PageTables::get(p); };
    const uint32_t rd = mem(((super ? regs.srp : regs.urp) & ~0x1FFu) + 4 * (a >> 25));
    if (!(rd & 2)) return {false, 0, 0};
    const uint32_t pd = mem((rd & ~0x1FFu) + 4 * ((a >> 18) & 0x7F));
    if (!(pd & 2)) return {false, 0, 0};
    uint32_t da = regs.tcp ? (pd & ~0x7Fu) + 4 * ((a >> 13) & 0x1F) : (pd & ~0xFFu) + 4 * ((a >> 12) & 0x3F);
    uint32_t d = mem(da);
    // Exactly one indirection is followed. da moves along with it, so that desc_addr names the
    // descriptor whose U and M bits are expected to change.
    if ((d & 3) == 2) {
        da = d & ~3u;
        d = mem(da);
    }
    // Bit 0 accepts types 1 and 3; an indirect descriptor that leads to another type 2 ends here
    // as invalid.
    if (!(d & 1)) return {false, 0, 0};
    if (!super && (d & 0x80)) return {false, 0, 0};
    // W accumulates over all three levels, so one protected pointer descriptor covers every page
    // below it.
    const bool wp = (d | rd | pd) & 4;
    if (write && wp) return {false, 0, 0};
    const uint32_t mask = regs.tcp ? 0xFFFFE000 : 0xFFFFF000;
    return {true, (d & mask) | (a & ~mask), da, wp};
}

// Applies the physical map after translation: nothing past the end of FastRAM, nothing below 0x800
// for user mode, and no writes below 8 or from ROMBase up to FastRAMBase. The sum is taken in 64
// bits so it cannot wrap.
bool ref_ram(uint32_t phys, int super, bool write) {
    EXPECT_FALSE((phys >= 0xF00000 && phys <= 0xFFFFFF) || phys >= 0xFFF00000) << "the test maps no I/O";
    if (phys >= FastRAMBase + (uint64_t)FastRAMSize) return false;
    if (phys < 0x800 && !super) return false;
    if (write && phys < FastRAMBase && (phys < 8 || phys >= ROMBase)) return false;
    return true;
}

struct Access {
    enum Kind { DATA, INSTR, MOVES } kind;
    bool write;
    int size; // bytes
    uint32_t addr;
    uint32_t value;
    // For MOVES these come from fc_reg, not from the current mode, so a supervisor can make user
    // accesses and the reverse.
    int super, data; // the access's privilege and space
    uint32_t fc_reg; // sfc/dfc for MOVES

    std::string describe() const {
        std::ostringstream s;
        s << (kind == DATA    ? "data"
              : kind == INSTR ? "instr"
                              : "moves")
          << (write ? " write" : " read") << size << " at 0x" << std::hex << addr
          << (super ? " super" : " user") << " tc=0x" << regs.tc;
        if (kind == MOVES) s << " fc=" << fc_reg;
        return s.str();
    }
};

// Splits at 4 KB boundaries even with 8 KB pages. A long at offset 0xFFE becomes two words, one at
// 0xFFD or 0xFFF becomes four bytes, and one at 0xFFC stays whole. The order matters, because a
// fault in a later piece leaves the earlier ones done.
std::vector<std::pair<uint32_t, int>> pieces(uint32_t a, int size) {
    if (size == 2 && (a & 0xFFF) == 0xFFF) return {{a, 1}, {a + 1, 1}};
    if (size == 4 && (a & 0xFFF) >= 0xFFD) {
        if (a & 1) return {{a, 1}, {a + 1, 1}, {a + 2, 1}, {a + 3, 1}};
        return {{a, 2}, {a + 2, 2}};
    }
    return {{a, size}};
}

class RandomAccess : public CpuTest, public ::testing::WithParamInterface<bool> {
  protected:
    std::vector<uint8_t> shadow;
    std::vector<uint32_t> pages; // logical page addresses the accesses aim at
    // A fixed seed for each page size makes a failing op number repeatable with the same standard
    // library.
    std::mt19937 rng{GetParam() ? 8u : 4u};

    // Yields 0 to n - 1; n must not be 0, since n - 1 would wrap to the full 32-bit range.
    uint32_t rnd(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }
    // The shadow is indexed directly by physical address, so it spans everything from guest
    // address 0 to the end of FastRAM.
    uint64_t block_size() const { return (uint64_t)FastRAMBase + FastRAMSize; }

    void build_tables(PageTables &t) {
        const uint32_t P = t.page_size();
        // All targets are multiples of 0x2000 and so fit both page sizes. None lies in the table
        // pool, which keeps guest writes off the descriptors. Drawing them at random lets several
        // logical pages share a physical one, so a write through one mapping has to be seen
        // through another.
        std::vector<uint32_t> targets = {0x0, 0xDFE000, 0xE00000, 0xEFC000, 0x1FFE000, 0x2000000, 0x7FFFE000};
        for (uint32_t j = 0; j < 48; j++)
            targets.push_back(0x200000 + j * 0x2000);
        for (uint32_t j = 0; j < 16; j++)
            targets.push_back(0x1000000 + j * 0x2000);
        const auto target = [&] { return targets[rnd(targets.size())]; };
        // Region A: one descriptor of every kind, in random order; region B: below a write-protected
        // pointer descriptor.
        for (uint32_t i = 0; i < 64; i++) {
            const uint32_t l = 0x40000000 + i * P;
            switch (rnd(7)) {
            case 0:
                t.map(l, target());
                break;
            case 1:
                t.map(l, target(), DESC_W);
                break;
            case 2:
                t.map(l, target(), DESC_S);
                break;
            case 3: {
                const uint32_t real = t.alloc_long();
                PageTables::put(real,
                                (target() & t.page_mask()) | DESC_RES | (rnd(2) ? (uint32_t)DESC_W : 0u));
                PageTables::put(t.page_slot(l), real | DESC_INDIRECT);
                break;
            }
            case 4:
                // Creates the upper levels but leaves the page descriptor zero, so the walk fails
                // at its last level.
                t.page_slot(l);
                break; // invalid
            case 5:
                t.map(l, target(), DESC_G);
                break;
            default:
                t.map(l, target(), 2);
                break; // type 3
            }
            // An 8 KB page is listed as two 4 KB halves, so accesses aim at both.
            for (uint32_t h = 0; h < P; h += 0x1000)
                pages.push_back(l + h);
        }
        for (uint32_t i = 0; i < 8; i++) {
            const uint32_t l = 0x40800000 + i * P;
            t.map(l, target());
            for (uint32_t h = 0; h < P; h += 0x1000)
                pages.push_back(l + h);
        }
        // 0x40800000 has its own pointer descriptor under the same root entry as region A, so this
        // W bit reaches region B only.
        const uint32_t ps = t.ptr_slot(0x40800000);
        PageTables::put(ps, PageTables::get(ps) | DESC_W);
        // Transparent regions: 0x01xxxxxx writable, 0x00xxxxxx write-protected, for both kinds alike.
        regs.dtt0 = regs.itt0 = 0x0100C000;
        regs.dtt1 = regs.itt1 = 0x0000C004;
        // The last page, 0x01FFF000, lets an access run over into 0x02000000, which no transparent
        // register covers.
        for (uint32_t l : {0x01000000u, 0x01001000u, 0x01FFE000u, 0x01FFF000u, 0x00000000u, 0x00001000u,
                           0x00DFF000u, 0x00E00000u, 0x00E01000u})
            pages.push_back(l);
    }

    uint32_t real_access(const Access &x) {
        if (x.kind == Access::MOVES) {
            if (x.write) {
                regs.dfc = x.fc_reg;
                if (x.size == 1)
                    dfc_put_byte(x.addr, (uint8_t)x.value);
                else if (x.size == 2)
                    dfc_put_word(x.addr, (uint16_t)x.value);
                else
                    dfc_put_long(x.addr, x.value);
                return 0;
            }
            regs.sfc = x.fc_reg;
            return x.size == 1   ? sfc_get_byte(x.addr)
                   : x.size == 2 ? sfc_get_word(x.addr)
                                 : sfc_get_long(x.addr);
        }
        if (x.kind == Access::INSTR)
            return x.size == 1   ? mmu_get_ibyte(x.addr)
                   : x.size == 2 ? mmu_get_iword(x.addr)
                                 : mmu_get_ilong(x.addr);
        if (x.write) {
            if (x.size == 1)
                mmu_put_byte(x.addr, (uint8_t)x.value);
            else if (x.size == 2)
                mmu_put_word(x.addr, (uint16_t)x.value);
            else
                mmu_put_long(x.addr, x.value);
            return 0;
        }
        return x.size == 1 ? mmu_get_byte(x.addr) : x.size == 2 ? mmu_get_word(x.addr) : mmu_get_long(x.addr);
    }

    // The reference outcome; applies writes to the shadow and lists the descriptors that must show use.
    Outcome ref_access(const Access &x, std::vector<uint32_t> &used) {
        Outcome o;
        // Gives 5 and 6 for supervisor data and program, 1 and 2 for user.
        const uint16_t fc = (uint16_t)(x.super * 4 + (x.data ? 1 : 2));
        const uint16_t sz = x.size == 1 ? 0x20 : x.size == 2 ? 0x40 : 0;
        const auto list = pieces(x.addr, x.size);
        for (size_t k = 0; k < list.size(); k++) {
            const auto [pa, n] = list[k];
            const RefPiece r = ref_translate(pa, x.super, x.data, x.write);
            if (!r.ok || !ref_ram(r.phys, x.super, x.write)) {
                o.fault = true;
                // The fault reports the start of the whole access even when a later piece failed;
                // only bit 0x800 tells them apart. A supervisor long read failing in its second
                // piece gives 0x400 + 0x100 + 0x800 + 5 = 0xD05.
                o.fault_addr = x.addr;
                o.ssw = fc | sz | 0x400 | (x.write ? 0 : 0x100) | (k ? 0x800 : 0);
                o.wb3_status = x.write ? (fc | sz | 0x80) : 0;
                o.wb3_data = x.value;
                // Pieces already written stay in the shadow, so the emulator must leave the same
                // partial write in guest memory.
                return o;
            }
            if (r.desc_addr) used.push_back(r.desc_addr);
            for (int i = 0; i < n; i++) {
                // Guest memory is big-endian. For the second word of a long, pa - x.addr is 2 and
                // the first shift is 8, which picks 0x33 out of 0x11223344.
                const int shift = 8 * (x.size - 1 - (int)(pa - x.addr) - i);
                if (x.write)
                    shadow[r.phys + i] = (uint8_t)(x.value >> shift);
                else
                    o.value |= (uint32_t)shadow[r.phys + i] << shift;
            }
        }
        return o;
    }

    bool memory_matches_shadow() {
        // The copy must precede the comparison, because the reference does not model descriptor
        // updates in the shadow.
        std::memcpy(shadow.data() + POOL, MEMBaseDiff + POOL, POOL_END - POOL); // descriptors change U/M
        if (std::memcmp(shadow.data(), MEMBaseDiff, block_size()) == 0) return true;
        for (uint64_t i = 0; i < block_size(); i++)
            if (shadow[i] != MEMBaseDiff[i]) {
                ADD_FAILURE() << "guest memory differs from the reference at 0x" << std::hex << i << ": 0x"
                              << (int)MEMBaseDiff[i] << " instead of 0x" << (int)shadow[i];
                break;
            }
        return false;
    }

    // PTEST against the reference translation (the physical map plays no part in it).
    bool ptest_matches(uint32_t a, uint32_t dfc, bool write) {
        regs.a[2] = a;
        regs.dfc = dfc;
        mmu_op(write ? 0xF54A : 0xF56A, 0);
        const int super = (dfc >> 2) & 1, data = (dfc & 3) != 2;
        bool tt = false;
        for (uint32_t r : {data ? regs.dtt0 : regs.itt0, data ? regs.dtt1 : regs.itt1})
            tt |= ref_tt_match(r, a, super);
        // Asks as a read even for PTESTW, since write protection shows up in MMUSR and does not
        // make the translation invalid. Transparent matches are found separately above because
        // ref_translate returns them in the same form as untranslated addresses.
        const RefPiece r = ref_translate(a, super, data, false);
        uint32_t want;
        if (tt)
            want = 3;
        else if (!r.ok)
            want = 0x800;
        else if (!regs.tce)
            want = 1;
        else
            want = ((PageTables::get(r.desc_addr) | (r.wp ? 4 : 0)) & ~0x80Bu) | 1;
        if (regs.mmusr == want) return true;
        ADD_FAILURE() << "PTEST" << (write ? "W" : "R") << " 0x" << std::hex << a << " dfc " << dfc
                      << ": mmusr 0x" << regs.mmusr << " instead of 0x" << want;
        return false;
    }
};

INSTANTIATE_TEST_SUITE_P(PageSizes, RandomAccess, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "8K" : "4K"; });

TEST_P(RandomAccess, CachedAccessesMatchTheUncachedReference) {
    PageTables t(GetParam(), POOL, POOL_END);
    build_tables(t);
    t.enable();
    // Kept so that the toggle below can restore the same page size after translation was off.
    const uint16_t tc_on = (uint16_t)regs.tc;
    shadow.assign(MEMBaseDiff, MEMBaseDiff + block_size());

    constexpr int OPS = 300000;
    for (int op = 0; op < OPS; op++) {
        const uint32_t dice = rnd(1000);
        if (dice < 20) {
            set_super(rnd(2));
            continue;
        }
        if (dice < 30) {
            static const uint32_t flushes[] = {0xF500, 0xF508, 0xF510, 0xF518};
            regs.a[3] = pages[rnd(pages.size())] + rnd(0x1000);
            regs.dfc = rnd(8);
            // Register number 3 in the low opcode bits selects A3, loaded above. The tables still
            // hold the same mappings, so a flush must not change any later result.
            mmu_op(flushes[rnd(4)] | 3, 0);
            continue;
        }
        if (dice < 35) {
            if (!ptest_matches(pages[rnd(pages.size())] + rnd(0x1000), rnd(8), rnd(2))) return;
            continue;
        }
        if (dice < 37) {
            flush_phys_page_caches();
            continue;
        }
        if (dice < 39) {
            mmu_set_tc(regs.tce ? 0 : tc_on);
            continue;
        }

        Access x{};
        x.kind = dice < 650 ? Access::DATA : dice < 850 ? Access::INSTR : Access::MOVES;
        x.write = x.kind != Access::INSTR && rnd(2);
        x.size = 1 << rnd(3);
        const uint32_t off = rnd(3) ? rnd(0x1000) : 0xFF8 + rnd(8); // often across the 4 KB end
        x.addr = pages[rnd(pages.size())] + off;
        // The value is cut to the access size because wb3_data is compared with it in full. A long
        // takes its own mask, since shifting a 32-bit value by 32 is undefined.
        x.value = (uint32_t)rng() & (x.size == 4 ? 0xFFFFFFFF : (1u << (8 * x.size)) - 1);
        x.super = regs.s;
        x.data = x.kind != Access::INSTR;
        if (x.kind == Access::MOVES) {
            x.fc_reg = rnd(8);
            x.super = (x.fc_reg >> 2) & 1;
            x.data = (x.fc_reg & 3) != 2;
        }

        const Outcome got = attempt([&] { return real_access(x); });
        std::vector<uint32_t> used;
        const Outcome want = ref_access(x, used);
        bool same = got.fault == want.fault;
        if (same && want.fault) {
            // wb3_data is compared for writes only; for a read the reference holds a random value
            // there.
            same = got.fault_addr == want.fault_addr && got.ssw == want.ssw &&
                   got.wb3_status == want.wb3_status && (!x.write || got.wb3_data == want.wb3_data);
        } else if (same && !x.write) {
            same = got.value == want.value;
        }
        if (!same) {
            ADD_FAILURE() << "op " << op << ": " << x.describe() << std::hex
                          << "\n got    fault=" << got.fault << " value=0x" << got.value << " addr=0x"
                          << got.fault_addr << " ssw=0x" << got.ssw << " wb3s=0x" << got.wb3_status
                          << " wb3d=0x" << got.wb3_data << "\n wanted fault=" << want.fault << " value=0x"
                          << want.value << " addr=0x" << want.fault_addr << " ssw=0x" << want.ssw
                          << " wb3s=0x" << want.wb3_status << " wb3d=0x" << want.wb3_data;
            return;
        }
        if (!want.fault) {
            // Each descriptor used must show U, and M after a write. A write served from a line
            // cached by a read, without updating the descriptor, would be caught here.
            for (uint32_t da : used) {
                const uint32_t d = PageTables::get(da);
                if (!(d & DESC_U) || (x.write && !(d & DESC_M))) {
                    ADD_FAILURE() << "op " << op << ": " << x.describe() << ": descriptor at 0x" << std::hex
                                  << da << " is 0x" << d;
                    return;
                }
            }
        }
        // Comparing the whole memory is slow, so it happens rarely; the check after the loop
        // covers the remaining operations.
        if (op % 50000 == 0 && !memory_matches_shadow()) return;
    }
    EXPECT_TRUE(memory_matches_shadow());
}

} // namespace
