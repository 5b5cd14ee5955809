// DSP56001 state, memory map, data ROMs, host port, bootstrap, reset and the DSP thread.
#include "dsp/dsp_core.h"

#include "dsp/dsp_cpu.h"

#include <chrono>
#include <cmath>
#include <cstring>

dsp_core_state *dsp_core;

void DspWakeSem::post() {
    {
        std::lock_guard<std::mutex> lock(m);
        pending = true;
        idle.store(false, std::memory_order_release);
    }
    cv.notify_one();
}

void DspWakeSem::wait() {
    std::unique_lock<std::mutex> lock(m);
    while (!pending) {
        idle.store(true, std::memory_order_release);
        cv.wait(lock);
    }
    pending = false;
}

static void lockMutexThread(dsp_core_state *s) {
    s->port_mutex.lock();
}
static void unlockMutexThread(dsp_core_state *s) {
    s->port_mutex.unlock();
}
// Once running is 0 (reset or shut-down under way) no pause waits: the step in progress runs to its end
// however many pauses it meets, and the thread loop then returns.
static void pauseThreadThread(dsp_core_state *s) {
    if (!s->running.load(std::memory_order_acquire)) return;
    s->wake_sem.wait();
}
static void resumeThreadThread(dsp_core_state *s) {
    s->wake_sem.post();
}

static void fill_roms(dsp_core_state *s) {
    for (int i = 0; i < 256; i++) {
        const float angle = (float)(i * M_PI / 128.0);
        const double v = std::trunc(std::sin((double)angle) * 8388608.0);
        uint32_t w;
        if (v > 0x7FFFFF)
            w = 0x7FFFFF;
        else if (v < -0x800000)
            w = 0x800000;
        else
            w = (uint32_t)(int32_t)v & 0xFFFFFF;
        s->data_rom[DSP_SPACE_Y][0x100 + i] = w;
    }
    static const int mulaw_base[8] = {32124, 15996, 7932, 3900, 1884, 876, 372, 120};
    for (int seg = 0; seg < 8; seg++)
        for (int j = 0; j < 16; j++)
            s->data_rom[DSP_SPACE_X][0x100 + 16 * seg + j] =
                (uint32_t)((mulaw_base[seg] - j * (1024 >> seg)) * 256) & 0xFFFFFF;
    static const int multiply_base[8] = {5504, 2752, 22016, 11008, 5504, 88, 1376, 688};
    static const int multiply_col[4] = {16, 1, 4, 2};
    static const int multiply_line[4] = {64, 4, 16, 8};
    static const int pq[16][2] = {{0, 0}, {-1, 0}, {2, 0}, {1, 0}, {0, -1}, {-1, -1}, {2, -1}, {1, -1},
                                  {0, 2}, {-1, 2}, {2, 2}, {1, 2}, {0, 1},  {-1, 1},  {2, 1},  {1, 1}};
    for (int r = 0; r < 8; r++)
        for (int k = 0; k < 16; k++) {
            const int v = multiply_base[r] * 256 +
                          (pq[k][0] * multiply_col[r % 4] + pq[k][1] * multiply_line[r % 4]) * 4096;
            s->data_rom[DSP_SPACE_X][0x180 + 16 * r + k] = (uint32_t)v & 0xFFFFFF;
        }
}

void dsp_core_init(dsp_core_state *s, int threaded) {
    s->threaded = threaded;
    s->running = 0;
    s->pc = 0;
    memset(s->reg, 0, sizeof s->reg);
    memset(s->ssh_stack, 0, sizeof s->ssh_stack);
    memset(s->ssl_stack, 0, sizeof s->ssl_stack);
    memset(s->ext_ram, 0, sizeof s->ext_ram);
    memset(s->data_rom, 0, sizeof s->data_rom);
    memset(s->int_ram, 0, sizeof s->int_ram);
    memset(s->periph_regs, 0, sizeof s->periph_regs);
    s->hsr = 0;
    s->hrx = s->htx = 0;
    memset(s->host_regs, 0, sizeof s->host_regs);
    memset(s->host_rx, 0, sizeof s->host_rx);
    memset(s->host_tx, 0, sizeof s->host_tx);
    s->tx_wait_over = s->rx_wait_over = false;
    s->words_moved = 0;
    s->rep_active = s->swi_pending = 0;
    s->boot_count = 0;
    s->irq_state = 0;
    s->irq_vector = s->irq_return_pc = 0;
    s->undefined_pc = s->undefined_inst = 0xFFFFFFFF;
    s->steps = 0;
    fill_roms(s);
    s->lock_hook = lockMutexThread;
    s->unlock_hook = unlockMutexThread;
    s->pause_hook = pauseThreadThread;
    s->resume_hook = resumeThreadThread;
}

static void stop_thread(dsp_core_state *s) {
    s->running.store(0, std::memory_order_release);
    if (s->exec_thread.joinable()) {
        s->resume_hook(s);
        s->exec_thread.join();
    }
}

static void set_reset_values(dsp_core_state *s) {
    s->pc = 0;
    memset(s->reg, 0, sizeof s->reg);
    for (int i = 0; i < 8; i++)
        s->reg[DSP_REG_M0 + i] = 0xFFFF;
    s->reg[DSP_REG_OMR] = 2;
    memset(s->ssh_stack, 0, sizeof s->ssh_stack);
    memset(s->ssl_stack, 0, sizeof s->ssl_stack);
    memset(s->periph_regs, 0, sizeof s->periph_regs);
    s->hsr = 1u << DSP_HSR_HTDE;
    s->hrx = s->htx = 0;
    s->periph_regs[DSP_SPACE_X][DSP_BCR] = 0xFFFF;
    s->host_regs[CPU_HOST_CVR] = 0x12;
    s->host_regs[CPU_HOST_ISR] = (1 << CPU_HOST_ISR_TXDE) | (1 << CPU_HOST_ISR_TRDY);
    s->host_regs[CPU_HOST_IVR] = 0x0F;
    s->tx_wait_over = s->rx_wait_over = false;
    s->boot_count = 0;
    s->rep_active = 0;
    s->swi_pending = 0;
    s->irq_state = 0;
    s->irq_vector = 0xFFFFFFFF;
    s->irq_return_pc = 0xFFFFFFFF;
    s->undefined_pc = s->undefined_inst = 0xFFFFFFFF;
    s->steps = 0;
}

void dsp_core_reset(dsp_core_state *s) {
    stop_thread(s);
    set_reset_values(s);
    {
        std::lock_guard<std::mutex> lock(s->wake_sem.m);
        s->wake_sem.pending = false;
    }
    // An unthreaded core (tests, benchmarks) is stepped by its owner instead.
    if (s->threaded) s->exec_thread = std::thread(dsp56k_exec_thread, s);
}

void dsp_core_shutdown(dsp_core_state *s) {
    stop_thread(s);
}

void dsp56k_exec_thread(dsp_core_state *s) {
    dsp_core = s;
    // The first park waits for the bootstrap even though running is still 0; a wake-up that finds
    // running at 0 is a reset or a shut-down.
    s->wake_sem.wait();
    while (s->running.load(std::memory_order_acquire))
        dsp56k_execute_instruction();
}

// ---- host port, both sides; everything below runs with port_mutex held ----

static inline void update_trdy(dsp_core_state *s) {
    uint8_t &isr = s->host_regs[CPU_HOST_ISR];
    const bool trdy = (isr & (1 << CPU_HOST_ISR_TXDE)) && !(s->hsr.load() & (1 << DSP_HSR_HRDF));
    isr = (uint8_t)((isr & ~(1 << CPU_HOST_ISR_TRDY)) | (trdy ? 1 << CPU_HOST_ISR_TRDY : 0));
}

static inline uint32_t host_tx_word(const dsp_core_state *s) {
    return ((uint32_t)s->host_tx[0] << 16) | ((uint32_t)s->host_tx[1] << 8) | s->host_tx[2];
}

static inline void wake(dsp_core_state *s) {
    if (s->running.load(std::memory_order_relaxed)) s->resume_hook(s);
}

// The 68k's word moves to HRX: HRDF set for the DSP, TXDE set for the 68k.
static inline void host_tx_to_hrx(dsp_core_state *s) {
    s->words_moved.fetch_add(1, std::memory_order_release);
    s->hrx = host_tx_word(s);
    s->hsr.fetch_or(1u << DSP_HSR_HRDF);
    s->host_regs[CPU_HOST_ISR] |= 1 << CPU_HOST_ISR_TXDE;
    update_trdy(s);
}

// The DSP's HTX word moves to the 68k's receive bytes: HTDE set for the DSP, RXDF set for the 68k.
static inline void htx_to_host_rx(dsp_core_state *s) {
    s->words_moved.fetch_add(1, std::memory_order_release);
    s->host_rx[0] = (uint8_t)(s->htx >> 16);
    s->host_rx[1] = (uint8_t)(s->htx >> 8);
    s->host_rx[2] = (uint8_t)s->htx;
    s->hsr.fetch_or(1u << DSP_HSR_HTDE);
    s->host_regs[CPU_HOST_ISR] |= 1 << CPU_HOST_ISR_RXDF;
}

static inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// On the real machine the DSP takes each host word and puts out the next within a few of its cycles, and
// Falcon software relies on that: it waits for TXDE or RXDF once, then moves a whole block without
// looking again. Here the DSP runs on its own thread, so before an access to the data bytes that would
// overwrite a waiting word or read a stale one, the 68k side waits (port_mutex released) until ISR shows
// `flag`, for as long as the DSP thread runs instructions, up to DSP_HOST_WAIT_STEPS of them: counted in
// the DSP's own steps, the bound holds however the host schedules the thread. A DSP that is parked with
// nothing new to see, or stopped, ends the wait at once; DSP_HOST_WAIT_MAX_MS bounds it in host time.
// Returns whether the flag came.
static bool wait_for_dsp(dsp_core_state *s, std::unique_lock<std::mutex> &lock, uint8_t flag) {
    if (!s->exec_thread.joinable()) return false;
    const uint64_t start = s->steps.load(std::memory_order_relaxed);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(DSP_HOST_WAIT_MAX_MS);
    for (;;) {
        if (s->host_regs[CPU_HOST_ISR] & flag) return true;
        if (s->wake_sem.idle.load(std::memory_order_acquire) || !s->running.load(std::memory_order_relaxed) ||
            s->steps.load(std::memory_order_relaxed) - start >= DSP_HOST_WAIT_STEPS ||
            std::chrono::steady_clock::now() >= until)
            return false;
        // Nothing changes for the 68k before the DSP moves a word: watch for that briefly, then give the
        // host's cores to others between looks.
        const uint32_t moved = s->words_moved.load(std::memory_order_relaxed);
        lock.unlock();
        for (int i = 0; i < 200 && s->words_moved.load(std::memory_order_acquire) == moved; i++)
            spin_pause();
        if (s->words_moved.load(std::memory_order_acquire) == moved) std::this_thread::yield();
        lock.lock();
    }
}

void dsp_core_hostport_dspread(dsp_core_state *s) {
    s->hsr.fetch_and(~(1u << DSP_HSR_HRDF));
    update_trdy(s);
    if (!(s->host_regs[CPU_HOST_ISR] & (1 << CPU_HOST_ISR_TXDE))) host_tx_to_hrx(s);
}

void dsp_core_hostport_dspwrite(dsp_core_state *s) {
    s->hsr.fetch_and(~(1u << DSP_HSR_HTDE));
    if (!(s->host_regs[CPU_HOST_ISR] & (1 << CPU_HOST_ISR_RXDF))) htx_to_host_rx(s);
}

uint8_t dsp_core_read_host(dsp_core_state *s, int offset) {
    std::unique_lock<std::mutex> lock(s->port_mutex);
    switch (offset) {
    case CPU_HOST_ICR:
    case CPU_HOST_CVR:
    case CPU_HOST_ISR:
    case CPU_HOST_IVR:
        return s->host_regs[offset];
    case 5:
    case 6:
    case 7: {
        // A read with nothing received: the DSP program gets the time to write its word first.
        if (!(s->host_regs[CPU_HOST_ISR] & (1 << CPU_HOST_ISR_RXDF)) && !s->rx_wait_over &&
            s->running.load(std::memory_order_relaxed) && !wait_for_dsp(s, lock, 1 << CPU_HOST_ISR_RXDF))
            s->rx_wait_over = true;
        const uint8_t value = s->host_rx[offset - 5];
        if (offset != 7) return value;
        s->rx_wait_over = false;
        s->host_regs[CPU_HOST_ISR] &= ~(1 << CPU_HOST_ISR_RXDF);
        if (!(s->hsr.load() & (1 << DSP_HSR_HTDE))) htx_to_host_rx(s);
        wake(s);
        return value;
    }
    default:
        return 0;
    }
}

void dsp_core_write_host(dsp_core_state *s, int offset, uint8_t value) {
    std::unique_lock<std::mutex> lock(s->port_mutex);
    switch (offset) {
    case CPU_HOST_ICR: {
        s->host_regs[CPU_HOST_ICR] = value & ~(1 << 2);
        const uint32_t hf = value & 0x18u;
        uint32_t hsr = s->hsr.load();
        s->hsr.store((hsr & ~0x18u) | hf);
        break;
    }
    case CPU_HOST_CVR:
        s->host_regs[CPU_HOST_CVR] = value & 0x9F;
        if (value & 0x80) {
            s->hsr.fetch_or(1u << DSP_HSR_HCP);
            wake(s);
        }
        break;
    case CPU_HOST_IVR:
        s->host_regs[CPU_HOST_IVR] = value;
        break;
    case 5:
    case 6:
    case 7:
        // A word still waits in the three bytes: the DSP thread is woken to take it before this one
        // goes in over it.
        if (!(s->host_regs[CPU_HOST_ISR] & (1 << CPU_HOST_ISR_TXDE)) && !s->tx_wait_over &&
            s->running.load(std::memory_order_relaxed)) {
            s->resume_hook(s);
            if (!wait_for_dsp(s, lock, 1 << CPU_HOST_ISR_TXDE)) s->tx_wait_over = true;
        }
        s->host_tx[offset - 5] = value;
        if (offset != 7) break;
        s->tx_wait_over = false;
        if (!s->running.load(std::memory_order_relaxed)) {
            // Bootstrap: P internal RAM, word by word; the 512th starts the program at P:0.
            if (s->boot_count < DSP_BOOT_WORDS) {
                s->int_ram[DSP_SPACE_P][s->boot_count] = host_tx_word(s);
                if (++s->boot_count == DSP_BOOT_WORDS) {
                    s->running.store(1, std::memory_order_release);
                    s->resume_hook(s);
                }
            }
            break;
        }
        s->host_regs[CPU_HOST_ISR] &= ~((1 << CPU_HOST_ISR_TXDE) | (1 << CPU_HOST_ISR_TRDY));
        update_trdy(s);
        if (!(s->hsr.load() & (1 << DSP_HSR_HRDF))) host_tx_to_hrx(s);
        s->resume_hook(s);
        break;
    default: // ISR and offset 4 ignore writes
        break;
    }
}

// ---- the DSP's memory map ----

static uint32_t read_x_periph(uint32_t index) {
    dsp_core_state *s = dsp_core;
    s->lock_hook(s);
    uint32_t value;
    if (index == DSP_HOST_HSR) {
        value = s->hsr.load();
    } else if (index == DSP_HOST_HRX) {
        value = s->hrx;
        dsp_core_hostport_dspread(s);
    } else {
        value = s->periph_regs[DSP_SPACE_X][index];
    }
    s->unlock_hook(s);
    return value;
}

static void write_x_periph(uint32_t index, uint32_t value) {
    dsp_core_state *s = dsp_core;
    s->lock_hook(s);
    switch (index) {
    case DSP_HOST_HCR:
        s->periph_regs[DSP_SPACE_X][index] = value;
        s->host_regs[CPU_HOST_ISR] = (uint8_t)((s->host_regs[CPU_HOST_ISR] & ~0x18) | (value & 0x18));
        break;
    case DSP_HOST_HSR:
        break;
    case DSP_HOST_HRX:
        s->htx = value;
        dsp_core_hostport_dspwrite(s);
        break;
    default:
        s->periph_regs[DSP_SPACE_X][index] = value;
        break;
    }
    s->unlock_hook(s);
}

uint32_t read_memory_outer(int space, uint32_t address) {
    dsp_core_state *s = dsp_core;
    address &= 0xFFFF;
    if (address < 0x100) return s->int_ram[space][address];
    if (space == DSP_SPACE_P) return dsp_read_p(address);
    if (address < 0x200 && (s->reg[DSP_REG_OMR] & 4)) return s->data_rom[space][address];
    if (address >= 0xFFC0) {
        if (space == DSP_SPACE_X) return read_x_periph(address - 0xFFC0) & 0xFFFFFF;
        return s->periph_regs[DSP_SPACE_Y][address - 0xFFC0];
    }
    if (space == DSP_SPACE_X) return s->ext_ram[(address + 0x4000) & 0x7FFF];
    return s->ext_ram[address & 0x7FFF];
}

void write_memory_outer(int space, uint32_t address, uint32_t value) {
    dsp_core_state *s = dsp_core;
    address &= 0xFFFF;
    value &= 0xFFFFFF;
    if (address < 0x100) {
        s->int_ram[space][address] = value;
        return;
    }
    if (space == DSP_SPACE_P) {
        if (address < 0x200)
            s->int_ram[DSP_SPACE_P][address] = value;
        else
            s->ext_ram[address & 0x7FFF] = value;
        return;
    }
    if (address < 0x200 && (s->reg[DSP_REG_OMR] & 4)) return;
    if (address >= 0xFFC0) {
        if (space == DSP_SPACE_X)
            write_x_periph(address - 0xFFC0, value);
        else
            s->periph_regs[DSP_SPACE_Y][address - 0xFFC0] = value;
        return;
    }
    if (space == DSP_SPACE_X)
        s->ext_ram[(address + 0x4000) & 0x7FFF] = value;
    else
        s->ext_ram[address & 0x7FFF] = value;
}
