// The fVDI native graphics driver ("fVDI"): VdiDriver with its software-drawing form SoftVdiDriver.
#pragma once

#include "natfeat/nf_base.h"

class HostSurface;

class VdiDriver : public NF_Base {
  public:
    const char *name() override { return "fVDI"; }
    bool isSuperOnly() override { return false; }
    // No sub-function is served yet.
    int32_t dispatch(uint32_t fncode) override { return 0; }
    // The surface the driver draws into; none until the driver draws.
    virtual HostSurface *getSurface() { return nullptr; }
};

class SoftVdiDriver : public VdiDriver {};
