// The native feature that prints guest debug messages, printf-style, on the host ("DEBUGPRINTF").
#pragma once

#include <cstdio>

#include "natfeat/nf_base.h"

class DebugPrintf : public NF_Base {
  public:
    const char *name() override { return "DEBUGPRINTF"; }
    bool isSuperOnly() override { return false; }
    // Every sub-function: parameter 0 is the guest's format, the next ones its values.
    int32_t dispatch(uint32_t fncode) override;

    // Formats `format` with the call's parameters from index `first` on and writes it to `file`;
    // answers the number of characters written.
    int debugprintf(FILE *file, const char *format, int first);

    // The widest field a conversion pads to.
    static constexpr int MAX_WIDTH = 1024;
};
