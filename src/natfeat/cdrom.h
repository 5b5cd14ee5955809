// The native feature that gives the guest the host's CD drives ("CDROM").
#pragma once

#include "natfeat/nf_base.h"

class CdromDriver : public NF_Base {
  public:
    const char *name() override { return "CDROM"; }
    bool isSuperOnly() override { return true; }
    // No sub-function is served yet.
    int32_t dispatch(uint32_t fncode) override { return 0; }
};
