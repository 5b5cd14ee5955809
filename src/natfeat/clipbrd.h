// The native feature that shares text with the host clipboard ("CLIPBRD"): the guest opens the clipboard
// for reading or writing and moves byte ranges of it in its own character set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "natfeat/nf_base.h"

// The guest's character codes as UTF-16 units.
extern const uint16_t atari_2_unicode_table[256];

// The host glue: the host text in guest codes (a unit without a code becomes '?'; line ends unchanged).
int init_aclip();
std::vector<uint8_t> read_aclip();
void write_aclip(const uint8_t *bytes, size_t length);

class ClipbrdNatFeat : public NF_Base {
  public:
    void reset() override;
    const char *name() override { return "CLIPBRD"; }
    bool isSuperOnly() override { return false; }
    int32_t dispatch(uint32_t fncode) override;

  private:
    void open(uint32_t mode);
    void close();
    int32_t read(uint32_t address, uint32_t count, uint32_t position);
    int32_t write(uint32_t address, uint32_t count, uint32_t position);

    bool read_mode = false;
    std::vector<uint8_t> buffer; // guest codes; empty when there is none
};
