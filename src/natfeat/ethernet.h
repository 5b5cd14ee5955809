// The Ethernet native feature: guest frames to and from the host's network ("ETHERNET").
#pragma once

#include "natfeat/nf_base.h"

class ETHERNETDriver : public NF_Base {
  public:
    const char *name() override { return "ETHERNET"; }
    bool isSuperOnly() override { return true; }
    // No sub-function is served yet.
    int32_t dispatch(uint32_t fncode) override { return 0; }
};
