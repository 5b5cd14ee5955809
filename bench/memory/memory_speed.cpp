// Reads and writes per second through the inline guest-memory accessors: translation off, translation
// on with 4 KB and 8 KB pages, and a pattern that misses the first level on every access.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "cpu/memory.h"
#include "cpu/mmu.h"

namespace {

// With WIDE bytes mapped, the working set ends at 0x500000, below TABLES, so the write loops can't
// overwrite the descriptors they are translated through.
constexpr uint32_t PHYS = 0x100000;   // the working set in ST-RAM
constexpr uint32_t SET = 512 << 10;   // 128 pages: every access hits the first level
constexpr uint32_t WIDE = 4 << 20;    // 1024 pages: four per first-level line, so every access misses it
constexpr uint32_t TABLES = 0x800000; // translation tables
constexpr uint32_t LOGICAL = 0x40000000;

// Each read loop stores its sum here; the volatile store keeps the compiler from dropping reads
// whose result nobody uses.
volatile uint32_t sink;

// Takes a physical address and bypasses the mmu_ accessors, so tables can be rewritten while
// translation is on.
void put(uint32_t a, uint32_t v) {
    do_put_mem_long(MEMBaseDiff + a, v);
}

// Maps LOGICAL.. onto PHYS.. for WIDE bytes.
void build_tables(bool eight_k) {
    // Clearing first leaves unused descriptors invalid and removes the 4 KB layout before the 8 KB
    // one is built.
    std::memset(MEMBaseDiff + TABLES, 0, 0x10000);
    // Root and pointer tables have 128 four-byte entries each, 0x200 bytes, which gives the
    // spacing here.
    const uint32_t root = TABLES, ptr = TABLES + 0x200, pages = TABLES + 0x400;
    const uint32_t page = eight_k ? 0x2000 : 0x1000, table_bytes = eight_k ? 0x80 : 0x100;
    put(root + 4 * (LOGICAL >> 25), ptr | 3);
    for (uint32_t off = 0; off < WIDE; off += page) {
        const uint32_t l = LOGICAL + off;
        // One pointer entry spans 256 KB, so WIDE needs 16 page tables. For off 0x41000 with 4 KB
        // pages, pi is 1, the table is pages + 0x100 and the slot index is 1.
        const uint32_t pi = (l >> 18) & 0x7F;
        const uint32_t table = pages + pi * table_bytes;
        put(ptr + 4 * pi, table | 3);
        const uint32_t slot = eight_k ? table + 4 * ((l >> 13) & 0x1F) : table + 4 * ((l >> 12) & 0x3F);
        put(slot, (PHYS + off) | 1);
    }
    // Both root pointers get the same tree, so user and supervisor accesses translate alike.
    regs.urp = regs.srp = root;
}

// Calls body until half a second has passed and returns millions of operations per second. The
// body must return how many operations it did; the clock is read only between calls, which keeps
// its cost out of the inner loops.
template <typename F> double rate(F body) {
    using clock = std::chrono::steady_clock;
    uint64_t ops = 0;
    const auto start = clock::now();
    double secs = 0;
    do {
        ops += body();
        secs = std::chrono::duration<double>(clock::now() - start).count();
    } while (secs < 0.5);
    return ops / secs / 1e6;
}

// The returned count is exact only when stride divides bytes: SET with stride 4 gives 16 * 131072
// = 2097152 reads.
uint64_t read_longs(uint32_t base, uint32_t bytes, uint32_t stride) {
    uint32_t sum = 0;
    for (int rep = 0; rep < 16; rep++)
        for (uint32_t o = 0; o < bytes; o += stride)
            sum += mmu_get_long(base + o);
    sink = sum;
    return 16ull * (bytes / stride);
}
uint64_t read_words(uint32_t base, uint32_t bytes, uint32_t stride) {
    uint32_t sum = 0;
    for (int rep = 0; rep < 16; rep++)
        for (uint32_t o = 0; o < bytes; o += stride)
            sum += mmu_get_word(base + o);
    sink = sum;
    return 16ull * (bytes / stride);
}
uint64_t read_iwords(uint32_t base, uint32_t bytes, uint32_t stride) {
    uint32_t sum = 0;
    for (int rep = 0; rep < 16; rep++)
        for (uint32_t o = 0; o < bytes; o += stride)
            sum += mmu_get_iword(base + o);
    sink = sum;
    return 16ull * (bytes / stride);
}
uint64_t write_longs(uint32_t base, uint32_t bytes, uint32_t stride) {
    for (int rep = 0; rep < 16; rep++)
        for (uint32_t o = 0; o < bytes; o += stride)
            mmu_put_long(base + o, o);
    return 16ull * (bytes / stride);
}
uint64_t write_bytes(uint32_t base, uint32_t bytes, uint32_t stride) {
    for (int rep = 0; rep < 16; rep++)
        for (uint32_t o = 0; o < bytes; o += stride)
            mmu_put_byte(base + o, (uint8_t)o);
    return 16ull * (bytes / stride);
}

// The rates are measured while the printf arguments are evaluated, in an order C++ leaves open, so
// no measurement may depend on another on its line.
void run(const char *mode, uint32_t base) {
    std::printf("%-22s long reads %8.1f M/s   word reads %8.1f M/s   opcode fetches %8.1f M/s\n", mode,
                rate([&] { return read_longs(base, SET, 4); }),
                rate([&] { return read_words(base, SET, 2); }),
                rate([&] { return read_iwords(base, SET, 2); }));
    std::printf("%-22s long writes %7.1f M/s   byte writes %7.1f M/s\n", "",
                rate([&] { return write_longs(base, SET, 4); }),
                rate([&] { return write_bytes(base, SET, 1); }));
    // One long per page over 1024 pages: the first level misses, the second level hits.
    std::printf("%-22s first-level misses: long reads %6.1f M/s   long writes %6.1f M/s\n", "",
                rate([&] { return read_longs(base, WIDE, 0x1000); }),
                rate([&] { return write_longs(base, WIDE, 0x1000); }));
}

} // namespace

int main() {
    if (!reserve_guest_memory(16 << 20)) return 1;
    InitMEM();
    std::memset(&regs, 0, sizeof regs);
    mmu_reset();
    mmu_set_tc(0);
    regs.s = 1;
    mmu_set_super(true);

    run("translation off", PHYS);
    build_tables(false);
    // Bit 15 turns translation on and bit 14 selects 8 KB pages, hence 0xC000 below. The tables
    // must match the page size set here.
    mmu_set_tc(0x8000);
    run("translation on, 4 KB", LOGICAL);
    build_tables(true);
    mmu_set_tc(0xC000);
    run("translation on, 8 KB", LOGICAL);

    release_guest_memory();
    return 0;
}
