// ETHERNET calls from the guest with handlers in slots 0 and 2 (never started: a start becomes a packet
// length). Input: byte 0 flags (bit 0 user mode), then the [ETH0] MAC text (18 bytes), the [ETH1]
// HostIP, AtariIP and Netmask texts (16 bytes each); then records of a sub-function byte and three
// argument longs (big-endian), each one call through the native-feature registry. A bad guest address
// raises the guest's access error, which ends the call. Every answer must be one the feature gives, no
// frame handed to a handler is longer than 9,000 bytes, and the MAC text keeps its length.
#include <cstring>

#include "core/cmdline.h"
#include "core/parameters.h"
#include "cpu/memory.h"
#include "cpu/mmu.h"
#include "cpu/newcpu.h"
#include "fuzz_util.h"
#include "natfeat/ethernet.h"
#include "natfeat/nf_base.h"

namespace {

class QuietHandler : public ETHERNETDriver::Handler {
  public:
    using Handler::Handler;
    bool open() override { return true; }
    bool close() override { return true; }
    int recv(uint8_t *, int) override { return 0; }
    int send(const uint8_t *, int len) override {
        if (len < 0 || len > (int)ETHERNETDriver::MAX_PACKET_SIZE) abort();
        return -1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static uint32_t eth_id = 0;
    constexpr uint32_t ARGS = 0x10000;
    constexpr size_t HEADER = 1 + 18 + 3 * 16;
    if (!eth_id) {
        fuzz::guest_memory(1);
        init_m68k();
        m68k_reset();
        ETHERNETDriver::setHandlerFactory([](int n) -> ETHERNETDriver::Handler * {
            return n == 0 || n == 2 ? new QuietHandler(n) : nullptr;
        });
        NFCreate();
        for (uint32_t i = 0; i < nf_objs_cnt; i++)
            if (nf_objects[i] == NFGetDriver("ETHERNET")) eth_id = (i + 1) << 20;
    }
    if (size < HEADER) return 0;
    const bool user = data[0] & 1;
    regs.s = !user;
    mmu_set_super(!user);
    bx_ethernet_options_t &e0 = bx_options.ethernet[0], &e1 = bx_options.ethernet[1];
    safe_strncpy(e0.mac, (const char *)data + 1, sizeof e0.mac);
    safe_strncpy(e1.host_ip, (const char *)data + 19, sizeof e1.host_ip);
    safe_strncpy(e1.atari_ip, (const char *)data + 35, sizeof e1.atari_ip);
    safe_strncpy(e1.netmask, (const char *)data + 51, sizeof e1.netmask);
    const size_t mac_length = strlen(e0.mac);

    for (size_t at = HEADER; at + 13 <= size; at += 13) {
        uint8_t *args = MEMBaseDiff + ARGS;
        uint32_t sub = data[at] % 13;
        if (sub == 3) sub = 5;
        const uint32_t id = eth_id + sub;
        args[0] = id >> 24, args[1] = id >> 16, args[2] = id >> 8, args[3] = id;
        std::memcpy(args + 4, data + at + 1, 12);
        try {
            const int32_t r = nf_call(ARGS, true);
            const bool ok = sub == 0                ? r == 5
                            : sub == 1              ? r == 3
                            : sub == 8              ? r == 0 || r == 1
                            : sub >= 9 && sub <= 11 ? r >= 0 && r <= 15
                                                    : r == 0;
            if (!ok) abort();
        } catch (m68k_exception &) {
        }
        if (strlen(e0.mac) != mac_length) abort();
    }
    return 0;
}
