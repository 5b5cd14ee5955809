// The native feature that hands the guest a program to boot from the host ("BOOTSTRAP").
#pragma once

#include "natfeat/nf_base.h"

class BootstrapNatFeat : public NF_Base {
  public:
    const char *name() override { return "BOOTSTRAP"; }
    bool isSuperOnly() override { return false; }
    // No sub-function is served yet.
    int32_t dispatch(uint32_t fncode) override { return 0; }
};
