// The native feature that prints guest debug messages, printf-style, on the host ("DEBUGPRINTF").
#pragma once

#include "natfeat/nf_base.h"

class DebugPrintf : public NF_Base {
  public:
    const char *name() override { return "DEBUGPRINTF"; }
    bool isSuperOnly() override { return false; }
    // No sub-function is served yet.
    int32_t dispatch(uint32_t fncode) override { return 0; }
};
