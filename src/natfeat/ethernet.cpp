#include "natfeat/ethernet.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/ndebug.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "cpu/newcpu.h"
#include "natfeat/ethernet_bpf.h"
#include "natfeat/guest_memory.h"

namespace {

constexpr int32_t INTERFACE_VERSION = 5;
constexpr int32_t INTERRUPT_LEVEL = 3;

ETHERNETDriver::HandlerFactory default_factory() {
    return [](int n) -> ETHERNETDriver::Handler * { return new BPFEthernetHandler(n); };
}

ETHERNETDriver::HandlerFactory &factory() {
    static ETHERNETDriver::HandlerFactory f = default_factory();
    return f;
}

} // namespace

ETHERNETDriver::HandlerFactory ETHERNETDriver::setHandlerFactory(HandlerFactory f) {
    HandlerFactory old = std::move(factory());
    factory() = f ? std::move(f) : default_factory();
    return old;
}

// ---- Handler ----

ETHERNETDriver::Handler::Handler(int ethX) : ethX(ethX), wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ETHERNETDriver::Handler::~Handler() {
    if (wakeFd >= 0) ::close(wakeFd);
}

// ---- Life cycle ----

ETHERNETDriver::ETHERNETDriver() {
    init();
}

ETHERNETDriver::~ETHERNETDriver() {
    exit();
}

void ETHERNETDriver::init() {
    for (int n = 0; n < MAX_ETH; n++) {
        Handler *h = factory()(n);
        if (!h) continue;
        if (h->open())
            handlers[n] = h;
        else
            delete h;
    }
}

void ETHERNETDriver::reset() {
    for (Handler *h : handlers)
        if (h && h->receiveThread.joinable()) stopThread(h);
}

void ETHERNETDriver::exit() {
    for (Handler *&h : handlers) {
        if (!h) continue;
        stopThread(h);
        h->close();
        delete h;
        h = nullptr;
    }
}

// ---- The receive thread ----

// One frame per interrupt and acknowledgement. The frame is complete in `buffer` before the pending bit
// is set (release), and the guest reads it after seeing the bit (acquire); the next receive starts only
// after the acknowledgement, which comes after the guest's read.
void ETHERNETDriver::receiveFunc(Handler *h) {
    const uint32_t bit = 1u << h->ethX;
    while (!h->stopRequested()) {
        const int length = h->recv(h->buffer, (int)MAX_PACKET_SIZE);
        if (h->stopRequested()) break;
        h->packetLength.store(length, std::memory_order_relaxed);
        pending_interrupts.fetch_or(bit, std::memory_order_release);
        TriggerInt3();
        h->ackSemaphore->acquire();
    }
}

void ETHERNETDriver::startThread(Handler *h) {
    if (h->receiveThread.joinable()) return;
    h->stopFlag.store(false, std::memory_order_relaxed);
    h->ackSemaphore = std::make_unique<std::counting_semaphore<>>(0);
    try {
        h->receiveThread = std::thread(&ETHERNETDriver::receiveFunc, this, h);
    } catch (const std::system_error &) {
        h->ackSemaphore.reset();
    }
}

// Ends the thread wherever it waits: the semaphore post ends an acknowledgement wait, the wake-up
// descriptor a receive wait (a handler that does not watch it returns within its bounded wait).
void ETHERNETDriver::stopThread(Handler *h) {
    if (h->receiveThread.joinable()) {
        h->stopFlag.store(true, std::memory_order_release);
        const uint64_t one = 1;
        if (write(h->wakeFd, &one, sizeof one) < 0) {
        }
        h->ackSemaphore->release();
        h->receiveThread.join();
        uint64_t count;
        if (read(h->wakeFd, &count, sizeof count) < 0) {
        }
        h->ackSemaphore.reset();
    }
    pending_interrupts.fetch_and(~(1u << h->ethX), std::memory_order_acq_rel);
}

// ---- Sub-functions ----

ETHERNETDriver::Handler *ETHERNETDriver::getHandler(int32_t n) {
    if ((uint32_t)n < MAX_ETH && handlers[n]) return handlers[n];
    ndebug::pdbprintf("Ethernet: handler for %d not found", n);
    return nullptr;
}

// An acknowledgement clears the bit in one step and posts only when a frame was pending, so a second
// acknowledgement, or one before the first frame, cannot release the next frame early.
int32_t ETHERNETDriver::xif_irq(uint32_t mask) {
    if (mask == 0) return (int32_t)pending_interrupts.load(std::memory_order_acquire);
    // A single bit of the low byte names its interface; 4 to 7 have no handler and log the not-found line.
    const int32_t n = std::has_single_bit(mask) && mask <= 0x80 ? std::countr_zero(mask) : -1;
    if (n < 0) ndebug::pdbprintf("Ethernet: wrong XIF_IRQ(%d)", (int)mask);
    Handler *h = getHandler(n);
    if (h && h->ackSemaphore) {
        const uint32_t bit = 1u << n;
        if (pending_interrupts.fetch_and(~bit, std::memory_order_acq_rel) & bit) h->ackSemaphore->release();
    }
    return 0;
}

void ETHERNETDriver::readPacket(Handler *h, uint32_t buffer, uint32_t length) {
    Host2Atari_memcpy(buffer, h->buffer, std::min(length, MAX_PACKET_SIZE));
    if (length > MAX_PACKET_SIZE)
        ndebug::dbprintf("ETHERNETDriver::readPacket() - length %d > %d", (int)length, (int)MAX_PACKET_SIZE);
}

// The handler's result is not reported to the guest.
void ETHERNETDriver::sendPacket(Handler *h, uint32_t buffer, uint32_t length) {
    uint8_t frame[MAX_PACKET_SIZE];
    const uint32_t count = std::min(length, MAX_PACKET_SIZE);
    Atari2Host_memcpy(frame, buffer, count);
    h->send(frame, (int)count);
}

// The configured MAC when it is six hexadecimal pairs separated by '-' or ':' (stored back with ':'),
// else "\0AETH" and '0' + n.
int32_t ETHERNETDriver::macAddress(uint32_t n, uint32_t buffer, uint32_t length) {
    if (n >= MAX_ETH || !handlers[n]) return 0;
    uint8_t mac[6] = {0x00, 0x41, 0x45, 0x54, 0x48, (uint8_t)(0x30 + n)};
    char *text = bx_options.ethernet[n].mac;
    bool ok = false;
    if (strnlen(text, sizeof bx_options.ethernet[n].mac) == 17 && (text[2] == '-' || text[2] == ':')) {
        for (int i = 2; i < 17; i += 3)
            text[i] = ':';
        unsigned v[6];
        if (sscanf(text, "%02x:%02x:%02x:%02x:%02x:%02x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6) {
            for (int i = 0; i < 6; i++)
                mac[i] = (uint8_t)v[i];
            ok = true;
        }
    }
    if (!ok) ndebug::pdbprintf("MAC Address of [ETH%d] in incorrect format", (int)n);
    Host2Atari_memcpy(buffer, mac, std::min(length, 6u));
    return 1;
}

// The buffer is translated as the CPU would write it, and the whole translated range must be one piece
// of write-valid memory: ST-RAM from 8 (0x800 in user mode) to 0xDFFFFF, or FastRAM.
int32_t ETHERNETDriver::get_params(uint32_t n, uint32_t buffer, uint32_t size, GET_PAR which) {
    if (n >= MAX_ETH) return 0;
    const bx_ethernet_options_t &e = bx_options.ethernet[n];
    const char *text = which == HOST_IP ? e.host_ip : which == ATARI_IP ? e.atari_ip : e.netmask;
    const uint32_t phys = mmu_translate(buffer, regs.s, 1, 1);
    const uint64_t end = (uint64_t)phys + size;
    const bool st_ram = phys >= (regs.s ? 8u : 0x800u) && end <= 0xE00000;
    const bool fast_ram = phys >= FastRAMBase && end <= (uint64_t)FastRAMBase + FastRAMSize;
    if (!st_ram && !fast_ram) {
        regs.mmu_fault_addr = phys;
        regs.mmu_ssw = (uint16_t)((size & 3) << 5);
        throw m68k_exception(2);
    }
    Host2AtariSafeStrncpy(phys, text, size);
    return (int32_t)strnlen(text, sizeof e.host_ip);
}

int32_t ETHERNETDriver::dispatch(uint32_t fncode) {
    switch (fncode) {
    case GET_VERSION:
        return INTERFACE_VERSION;
    case XIF_INTLEVEL:
        return INTERRUPT_LEVEL;
    case XIF_IRQ:
        return xif_irq(nf_getparameter(0));
    case XIF_GET_MAC:
        return macAddress(nf_getparameter(0), nf_getparameter(1), nf_getparameter(2));
    case XIF_GET_IPHOST:
        return get_params(nf_getparameter(0), nf_getparameter(1), nf_getparameter(2), HOST_IP);
    case XIF_GET_IPATARI:
        return get_params(nf_getparameter(0), nf_getparameter(1), nf_getparameter(2), ATARI_IP);
    case XIF_GET_NETMASK:
        return get_params(nf_getparameter(0), nf_getparameter(1), nf_getparameter(2), NETMASK);
    case XIF_START:
    case XIF_STOP:
    case XIF_READLENGTH:
    case XIF_READBLOCK:
    case XIF_WRITEBLOCK:
        break;
    default:
        return 0;
    }
    Handler *h = getHandler((int32_t)nf_getparameter(0));
    if (!h) return 0;
    switch (fncode) {
    case XIF_START:
        startThread(h);
        return 0;
    case XIF_STOP:
        stopThread(h);
        return 0;
    case XIF_READLENGTH:
        return h->packetLength.load(std::memory_order_relaxed);
    case XIF_READBLOCK:
        readPacket(h, nf_getparameter(1), nf_getparameter(2));
        return 0;
    default:
        sendPacket(h, nf_getparameter(1), nf_getparameter(2));
        return 0;
    }
}
