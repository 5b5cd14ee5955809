// MD5 streaming: the message (the input after its first four bytes) fed in chunks whose sizes come from
// those four bytes must give the digest of the one-piece computation, and so must the file reader.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/md5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    uint32_t state = (uint32_t)data[0] << 24 | data[1] << 16 | data[2] << 8 | data[3];
    const uint8_t *msg = data + 4;
    const uint32_t len = (uint32_t)(size - 4);

    uint8_t whole[16], pieces[16], from_file[16];
    MD5 md5;
    md5.computeSum(msg, len, whole);

    md5.MD5Init();
    for (uint32_t at = 0; at < len;) {
        state = state * 1103515245u + 12345u;
        uint32_t chunk = (state >> 16) % 131;
        if (chunk > len - at) chunk = len - at;
        md5.MD5Update(msg + at, chunk);
        at += chunk;
        if (chunk == 0) md5.MD5Update(msg + at, 0);
    }
    md5.MD5Final(pieces);
    if (memcmp(whole, pieces, 16) != 0) abort();
    if (!md5.compareSum(msg, len, whole)) abort();

    FILE *f = tmpfile();
    if (!f || fwrite(msg, 1, len, f) != len) abort();
    fseek(f, (long)(state % (len + 1)), SEEK_SET); // the reader starts from the beginning wherever it is
    if (!md5.computeSum(f, from_file) || memcmp(whole, from_file, 16) != 0) abort();
    fclose(f);
    return 0;
}
