/*
 * Keeps the table of native features and routes guest calls to them. NFCreate fills the table in a
 * fixed order and a feature's slot decides its id, so a lookup by name hands out the number that a
 * later call turns back into the slot. The two opcode hooks save the registers, run the lookup or
 * the call on the guest's stack arguments and put back everything but D0. nf_call records where
 * the parameters lie, and features read them through nf_getparameter while their dispatch runs.
 */
#include "natfeat/nf_base.h"

#include <cstdio>
#include <strings.h>

#include "core/cmdline.h"
#include "cpu/newcpu.h"
#include "natfeat/audio.h"
#include "natfeat/bootstrap.h"
#include "natfeat/cdrom.h"
#include "natfeat/clipbrd.h"
#include "natfeat/debugprintf.h"
#include "natfeat/ethernet.h"
#include "natfeat/guest_memory.h"
#include "natfeat/hostfs.h"
#include "natfeat/jpeg.h"
#include "natfeat/nf_basicset.h"
#include "natfeat/nfvdi.h"
#include "natfeat/xhdi.h"

NF_Base *nf_objects[MAX_NATFEATS];
uint32_t nf_objs_cnt = 0;

// Guest address of parameter 0 of the call in progress.
static uint32_t context = 0;

static void NFAdd(NF_Base *feature) {
    if (nf_objs_cnt >= MAX_NATFEATS) {
        fprintf(stderr, "No more available slots to add a Natfeat\n");
        // The table owns what it is given, so a feature that finds no slot is freed here.
        delete feature;
        return;
    }
    nf_objects[nf_objs_cnt++] = feature;
}

void NFCreate() {
    // The old pointers are dropped, not freed: NFDestroy has to run before a second NFCreate.
    for (NF_Base *&slot : nf_objects)
        slot = nullptr;
    nf_objs_cnt = 0;
    // The stateless features first, then the drivers in the order of their start-up side effects.
    NFAdd(new NF_Name);
    NFAdd(new NF_Version);
    NFAdd(new NF_Shutdown);
    NFAdd(new NF_StdErr);
    NFAdd(new BootstrapNatFeat);
    NFAdd(new DebugPrintf);
    NFAdd(new XHDIDriver);
    NFAdd(new AUDIODriver);
    NFAdd(new SoftVdiDriver);
    NFAdd(new HostFs);
    NFAdd(new ETHERNETDriver);
    NFAdd(new CdromDriver);
    NFAdd(new JpegDriver);
    NFAdd(new ClipbrdNatFeat);
}

void NFDestroy() {
    for (uint32_t i = 0; i < nf_objs_cnt; i++) {
        delete nf_objects[i];
        // The count stays as it is, so the null entries are what makes later lookups, resets and
        // calls skip the freed features.
        nf_objects[i] = nullptr;
    }
}

void NFReset() {
    for (uint32_t i = 0; i < nf_objs_cnt; i++)
        if (nf_objects[i]) nf_objects[i]->reset();
}

NF_Base *NFGetDriver(const char *name) {
    for (uint32_t i = 0; i < nf_objs_cnt; i++)
        if (nf_objects[i] && strcasecmp(name, nf_objects[i]->name()) == 0) return nf_objects[i];
    return nullptr;
}

uint32_t nf_get_id(uint32_t args) {
    // The name pointer is physical; the whole 80-byte window must be readable guest memory.
    const uint32_t name_ptr = mmu_get_long(args);
    char name[80];
    Atari2HostSafeStrncpy(name, name_ptr, sizeof(name));
    for (uint32_t i = 0; i < nf_objs_cnt; i++)
        if (nf_objects[i] && strcasecmp(name, nf_objects[i]->name()) == 0) return (i + 1) << 20;
    return 0;
}

int32_t nf_call(uint32_t args, bool supervisor) {
    const uint32_t id = mmu_get_long(args);
    // Id 0x300001 gives slot 2 and sub-function 1. An id below 0x100000 wraps to 0xFFFFFFFF, which
    // the bound check also rejects.
    const uint32_t slot = (id >> 20) - 1;
    if (slot >= nf_objs_cnt || !nf_objects[slot]) return 0;
    context = args + 4;
    NF_Base *feature = nf_objects[slot];
    if (feature->isSuperOnly() && !supervisor) throw m68k_exception(8);
    return feature->dispatch(id & 0xFFFFF);
}

uint32_t nf_getparameter(int i) {
    if (i < 0) return 0;
    return mmu_get_long(context + 4 * (uint32_t)i);
}

namespace {
// D1-D7, A0-A7 and SR as they were before the call; D0 takes the result.
struct SavedRegs {
    uint32_t d[8], a[8];
    uint16_t sr;
    SavedRegs() {
        for (int i = 0; i < 8; i++) {
            d[i] = regs.d[i];
            a[i] = regs.a[i];
        }
        MakeSR();
        sr = regs.sr;
    }
    void restore(uint32_t d0) {
        for (int i = 1; i < 8; i++)
            regs.d[i] = d[i];
        for (int i = 0; i < 8; i++)
            regs.a[i] = a[i];
        regs.sr = sr;
        MakeFromSR();
        regs.d[0] = d0;
    }
};
} // namespace

void m68k_natfeat_id() {
    SavedRegs saved;
    const uint32_t id = nf_get_id(regs.a[7] + 4);
    saved.restore(id);
}

void m68k_natfeat_call() {
    SavedRegs saved;
    // Bit 13 of SR is the supervisor flag. A privilege violation thrown in nf_call skips the
    // restore below.
    const int32_t r = nf_call(regs.a[7] + 4, (saved.sr >> 13) & 1);
    saved.restore((uint32_t)r);
}
