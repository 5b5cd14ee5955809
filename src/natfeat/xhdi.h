// The XHDI native feature: guest access to the partition and IDE disk images ("XHDI").
#pragma once

#include "natfeat/nf_base.h"

class XHDIDriver : public NF_Base {
  public:
    const char *name() override { return "XHDI"; }
    bool isSuperOnly() override { return true; }
    // No sub-function is served yet.
    int32_t dispatch(uint32_t fncode) override { return 0; }
};
