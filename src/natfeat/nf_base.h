// Native features: the base class of every feature, the registry that gives each its id, the lookup by
// name and the call through the pseudo-opcodes 0x7300 and 0x7301.
#pragma once

#include <cstdint>

class NF_Base {
  public:
    virtual ~NF_Base() {}
    // Called at every guest RESET.
    virtual void reset() {}
    // The name guests look up, compared case-insensitively.
    virtual const char *name() = 0;
    // True when user-mode calls are refused with a privilege violation.
    virtual bool isSuperOnly() = 0;
    // Runs a sub-function; the result goes to the guest's D0. Parameters come from nf_getparameter.
    virtual int32_t dispatch(uint32_t fncode) = 0;
};

constexpr int MAX_NATFEATS = 32;
// Slot i holds the feature whose id is (i + 1) << 20.
extern NF_Base *nf_objects[MAX_NATFEATS];
extern uint32_t nf_objs_cnt;

void NFCreate();
void NFDestroy();
void NFReset();
NF_Base *NFGetDriver(const char *name);

// Id of the feature whose name pointer is at `args` (the guest stack pointer + 4); 0 when unknown.
uint32_t nf_get_id(uint32_t args);
// Calls the sub-function that the id at `args` selects; a supervisor-only feature refuses user mode.
int32_t nf_call(uint32_t args, bool supervisor);
// Parameter i of the call in progress (read through the MMU); 0 for a negative i.
uint32_t nf_getparameter(int i);

// Hooks of 0x7300 and 0x7301: D0 gets the result, every other register and SR keep their values.
void m68k_natfeat_id();
void m68k_natfeat_call();
