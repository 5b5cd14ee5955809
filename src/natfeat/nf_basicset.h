// The four small features every guest driver may use first: the emulator's name, the interface version,
// shutdown and output to the host's standard error.
#pragma once

#include "natfeat/nf_base.h"

class NF_Name : public NF_Base {
  public:
    const char *name() override { return "NF_NAME"; }
    bool isSuperOnly() override { return false; }
    // 0: the short name, 1: the long name with version and host; copied into the buffer of parameter 0
    // with the size of parameter 1. The result is the text's full length.
    int32_t dispatch(uint32_t fncode) override;
};

class NF_Version : public NF_Base {
  public:
    const char *name() override { return "NF_VERSION"; }
    bool isSuperOnly() override { return false; }
    int32_t dispatch(uint32_t fncode) override { return 0x00010000; }
};

class NF_Shutdown : public NF_Base {
  public:
    const char *name() override { return "NF_SHUTDOWN"; }
    bool isSuperOnly() override { return true; }
    int32_t dispatch(uint32_t fncode) override;
};

class NF_StdErr : public NF_Base {
  public:
    const char *name() override { return "NF_STDERR"; }
    bool isSuperOnly() override { return false; }
    // Prints the guest string of parameter 0 (at most 2,047 characters); returns its length.
    int32_t dispatch(uint32_t fncode) override;
};

// The long name: "Velkor <version> (Host: <os>/<cpu>)".
const char *nf_long_name();
