// The native feature that decodes JPEG images for the guest ("JPEG").
#pragma once

#include "natfeat/nf_base.h"

class JpegDriver : public NF_Base {
  public:
    const char *name() override { return "JPEG"; }
    bool isSuperOnly() override { return false; }
    // No sub-function is served yet.
    int32_t dispatch(uint32_t fncode) override { return 0; }
};
