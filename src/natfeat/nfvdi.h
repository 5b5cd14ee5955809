// The fVDI native graphics driver ("fVDI"): VdiDriver with its software-drawing form SoftVdiDriver.
#pragma once

#include "natfeat/nf_base.h"

class HostSurface;

class VdiDriver : public NF_Base {
  public:
    const char *name() override { return "fVDI"; }
    bool isSuperOnly() override { return false; }
    // No sub-function is served yet. Host events (bit 31 set) are not taken while the guest has not
    // enabled them: 1 leaves them to the keyboard processor.
    int32_t dispatch(uint32_t fncode) override { return (fncode & 0x80000000u) ? 1 : 0; }
    // The surface the driver draws into; none until the driver draws.
    virtual HostSurface *getSurface() { return nullptr; }
};

class SoftVdiDriver : public VdiDriver {};
