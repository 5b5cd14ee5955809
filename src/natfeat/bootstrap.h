// The native feature that hands the guest a program to boot from the host ("BOOTSTRAP").
#pragma once

#include "natfeat/nf_base.h"

class BootstrapNatFeat : public NF_Base {
  public:
    const char *name() override { return "BOOTSTRAP"; }
    bool isSuperOnly() override { return false; }
    // 0 loads the [GLOBAL] Bootstrap file, 1 answers the boot drive, 2 copies the boot arguments.
    int32_t dispatch(uint32_t fncode) override;

  private:
    int32_t load(uint32_t address, uint32_t size);
};
