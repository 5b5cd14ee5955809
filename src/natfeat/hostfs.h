// The host file system for MiNT: host folders as guest drives ("HOSTFS").
#pragma once

#include "natfeat/nf_base.h"

class HostFs : public NF_Base {
  public:
    const char *name() override { return "HOSTFS"; }
    bool isSuperOnly() override { return true; }
    // No sub-function is served yet.
    int32_t dispatch(uint32_t fncode) override { return 0; }
};
