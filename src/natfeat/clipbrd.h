// The native feature that shares text with the host clipboard ("CLIPBRD").
#pragma once

#include "natfeat/nf_base.h"

class ClipbrdNatFeat : public NF_Base {
  public:
    const char *name() override { return "CLIPBRD"; }
    bool isSuperOnly() override { return false; }
    // No sub-function is served yet.
    int32_t dispatch(uint32_t fncode) override { return 0; }
};
