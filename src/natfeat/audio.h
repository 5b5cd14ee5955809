// The native feature that plays guest sound through the host audio device ("AUDIO").
#pragma once

#include "natfeat/nf_base.h"

class AUDIODriver : public NF_Base {
  public:
    const char *name() override { return "AUDIO"; }
    bool isSuperOnly() override { return true; }
    // No sub-function is served yet.
    int32_t dispatch(uint32_t fncode) override { return 0; }
};
