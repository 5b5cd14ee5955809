// The packet-filter handler on what a read delivers: the first record of the read and the frame dumps.
// Input: byte 0 flags (bit 0 the dumps on), bytes 1-2 the size the receive thread asks for (big-endian),
// then the read itself, in an allocation of exactly its length. The bytes delivered never exceed the
// size, the read or its record, and neither the parse nor the dump reads past the read.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "natfeat/ethernet_bpf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static BPFEthernetHandler *h = new BPFEthernetHandler(0);
    if (size < 3) return 0;
    h->debug = data[0] & 1;
    const int want = data[1] << 8 | data[2];
    const size_t length = size - 3;
    std::vector<uint8_t> read(data + 3, data + size); // exactly the read's bytes
    std::vector<uint8_t> buf((size_t)want + 1, 0xA5);
    const int n = h->deliver(read.data(), length, buf.data(), want);
    if (n < 0 || n > want || (size_t)n > length || buf[(size_t)want] != 0xA5) abort();
    dump_frame("fuzz", read.data(), length);
    return 0;
}
