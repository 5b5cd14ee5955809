/*
 * Computes MD5 digests of memory blocks and open files, compares them with an expected digest and
 * prints them in hexadecimal. A message goes through MD5Init, then MD5Update for each piece, then
 * MD5Final; between these calls the heap-held context carries the chaining words, the byte count
 * and the unfinished block. MD5Update and MD5Final gather 64-byte blocks and hand them to
 * MD5Transform, which mixes each into the chaining words. The computeSum overloads run the whole
 * sequence, and the comparing and file-printing calls build on them, so starting one discards a
 * message still in progress on the same object.
 */
#include "core/md5.h"

#include <cstring>

MD5::MD5() : ctx(new Context) {
    MD5Init();
}
MD5::~MD5() {
    delete ctx;
}

// Does work on big-endian hosts only, since little-endian words already have the right layout
// elsewhere. The count must be at least 1: the loop tests it after the first word, and 0 would
// wrap around.
void MD5::byteSwap(uint32_t *words, unsigned count) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    do {
        *words = __builtin_bswap32(*words);
        words++;
    } while (--count);
#else
    (void)words;
    (void)count;
#endif
}

// The block buffer is not cleared, because the byte count alone tells how much of it is valid.
void MD5::MD5Init() {
    ctx->buf[0] = 0x67452301;
    ctx->buf[1] = 0xefcdab89;
    ctx->buf[2] = 0x98badcfe;
    ctx->buf[3] = 0x10325476;
    ctx->bits[0] = 0;
    ctx->bits[1] = 0;
}

void MD5::MD5Update(const uint8_t *data, uint32_t length) {
    // Bytes already waiting in the block buffer.
    uint32_t t = ctx->bits[0];
    // The sum is smaller than the old count only when the low half wrapped, which carries one into
    // the high half.
    if ((ctx->bits[0] = t + length) < t) ctx->bits[1]++;
    t &= 0x3f;

    // Tops up a partly filled block first. With 70 bytes taken in before, t is 6 and 58 bytes are
    // free: 10 new bytes are just appended, while 100 complete the block and leave 42 for the code
    // below.
    if (t) {
        uint8_t *p = ctx->in + t;
        t = 64 - t;
        if (length < t) {
            std::memcpy(p, data, length);
            return;
        }
        std::memcpy(p, data, t);
        byteSwap((uint32_t *)ctx->in, 16);
        MD5Transform(ctx->buf, (const uint32_t *)ctx->in);
        data += t;
        length -= t;
    }
    while (length >= 64) {
        std::memcpy(ctx->in, data, 64);
        byteSwap((uint32_t *)ctx->in, 16);
        MD5Transform(ctx->buf, (const uint32_t *)ctx->in);
        data += 64;
        length -= 64;
    }
    // Keeps the remaining 0 to 63 bytes at the start of the block; they are already counted, so
    // the next call finds them through the count's low six bits.
    std::memcpy(ctx->in, data, length);
}

void MD5::MD5Final(uint8_t digest[16]) {
    uint32_t count = ctx->bits[0] & 0x3f;
    // The first padding byte always fits: at least one byte of the block is free.
    uint8_t *p = ctx->in + count;
    *p++ = 0x80;
    // Free bytes after the 0x80 marker, of which the last 8 must hold the length. A 55-byte
    // message leaves exactly 8 and fits in one block; a 56-byte message leaves 7 and needs a
    // second one.
    count = 64 - 1 - count;
    if (count < 8) {
        // No room for the length: pad this block out and take a fresh one.
        std::memset(p, 0, count);
        byteSwap((uint32_t *)ctx->in, 16);
        MD5Transform(ctx->buf, (const uint32_t *)ctx->in);
        std::memset(ctx->in, 0, 56);
    } else {
        std::memset(p, 0, count - 8);
    }
    // Only the 14 message words are swapped; the two length words are stored in host order below,
    // which is already what MD5Transform expects.
    byteSwap((uint32_t *)ctx->in, 14);

    // The length in bits, as a 64-bit little-endian number.
    const uint32_t lo = ctx->bits[0] << 3;
    // Multiplying the byte count by 8 pushes its top three bits into the high word: 0x20000000
    // bytes give lo = 0 and hi = 1.
    const uint32_t hi = (ctx->bits[1] << 3) | (ctx->bits[0] >> 29);
    std::memcpy(ctx->in + 56, &lo, 4);
    std::memcpy(ctx->in + 60, &hi, 4);

    MD5Transform(ctx->buf, (const uint32_t *)ctx->in);
    byteSwap(ctx->buf, 4);
    std::memcpy(digest, ctx->buf, 16);
    // This clears the chaining words as well, so MD5Init must run before the object takes another
    // message.
    std::memset(ctx, 0, sizeof(*ctx));
}

// F1 picks the bits of y where x is 1 and those of z where x is 0; F2 is the same choice with z as
// the selector.
#define F1(x, y, z) (z ^ (x & (y ^ z)))
#define F2(x, y, z) F1(z, x, y)
#define F3(x, y, z) (x ^ y ^ z)
#define F4(x, y, z) (y ^ (x | ~z))
// Adds the mixed value and the data to w, rotates w left by s and adds x. The shifts used here run
// from 4 to 23, so neither shift reaches the undefined width of 32.
#define MD5STEP(f, w, x, y, z, data, s) (w += f(x, y, z) + data, w = w << s | w >> (32 - s), w += x)

// Runs 64 steps in four rounds on copies of the chaining words. Each step changes one variable,
// and the arguments rotate so that a, d, c and b take turns. The input must already be in host
// word order.
void MD5::MD5Transform(uint32_t buf[4], const uint32_t inw[16]) {
    uint32_t in[16];
    std::memcpy(in, inw, sizeof(in));
    uint32_t a = buf[0], b = buf[1], c = buf[2], d = buf[3];

    MD5STEP(F1, a, b, c, d, in[0] + 0xd76aa478, 7);
    MD5STEP(F1, d, a, b, c, in[1] + 0xe8c7b756, 12);
    MD5STEP(F1, c, d, a, b, in[2] + 0x242070db, 17);
    MD5STEP(F1, b, c, d, a, in[3] + 0xc1bdceee, 22);
    MD5STEP(F1, a, b, c, d, in[4] + 0xf57c0faf, 7);
    MD5STEP(F1, d, a, b, c, in[5] + 0x4787c62a, 12);
    MD5STEP(F1, c, d, a, b, in[6] + 0xa8304613, 17);
    MD5STEP(F1, b, c, d, a, in[7] + 0xfd469501, 22);
    MD5STEP(F1, a, b, c, d, in[8] + 0x698098d8, 7);
    MD5STEP(F1, d, a, b, c, in[9] + 0x8b44f7af, 12);
    MD5STEP(F1, c, d, a, b, in[10] + 0xffff5bb1, 17);
    MD5STEP(F1, b, c, d, a, in[11] + 0x895cd7be, 22);
    MD5STEP(F1, a, b, c, d, in[12] + 0x6b901122, 7);
    MD5STEP(F1, d, a, b, c, in[13] + 0xfd987193, 12);
    MD5STEP(F1, c, d, a, b, in[14] + 0xa679438e, 17);
    MD5STEP(F1, b, c, d, a, in[15] + 0x49b40821, 22);

    // From here each round visits all 16 words in another order: this one starts at word 1 and
    // advances by 5 modulo 16, the next starts at 5 and advances by 3, the last starts at 0 and
    // advances by 7.
    MD5STEP(F2, a, b, c, d, in[1] + 0xf61e2562, 5);
    MD5STEP(F2, d, a, b, c, in[6] + 0xc040b340, 9);
    MD5STEP(F2, c, d, a, b, in[11] + 0x265e5a51, 14);
    MD5STEP(F2, b, c, d, a, in[0] + 0xe9b6c7aa, 20);
    MD5STEP(F2, a, b, c, d, in[5] + 0xd62f105d, 5);
    MD5STEP(F2, d, a, b, c, in[10] + 0x02441453, 9);
    MD5STEP(F2, c, d, a, b, in[15] + 0xd8a1e681, 14);
    MD5STEP(F2, b, c, d, a, in[4] + 0xe7d3fbc8, 20);
    MD5STEP(F2, a, b, c, d, in[9] + 0x21e1cde6, 5);
    MD5STEP(F2, d, a, b, c, in[14] + 0xc33707d6, 9);
    MD5STEP(F2, c, d, a, b, in[3] + 0xf4d50d87, 14);
    MD5STEP(F2, b, c, d, a, in[8] + 0x455a14ed, 20);
    MD5STEP(F2, a, b, c, d, in[13] + 0xa9e3e905, 5);
    MD5STEP(F2, d, a, b, c, in[2] + 0xfcefa3f8, 9);
    MD5STEP(F2, c, d, a, b, in[7] + 0x676f02d9, 14);
    MD5STEP(F2, b, c, d, a, in[12] + 0x8d2a4c8a, 20);

    MD5STEP(F3, a, b, c, d, in[5] + 0xfffa3942, 4);
    MD5STEP(F3, d, a, b, c, in[8] + 0x8771f681, 11);
    MD5STEP(F3, c, d, a, b, in[11] + 0x6d9d6122, 16);
    MD5STEP(F3, b, c, d, a, in[14] + 0xfde5380c, 23);
    MD5STEP(F3, a, b, c, d, in[1] + 0xa4beea44, 4);
    MD5STEP(F3, d, a, b, c, in[4] + 0x4bdecfa9, 11);
    MD5STEP(F3, c, d, a, b, in[7] + 0xf6bb4b60, 16);
    MD5STEP(F3, b, c, d, a, in[10] + 0xbebfbc70, 23);
    MD5STEP(F3, a, b, c, d, in[13] + 0x289b7ec6, 4);
    MD5STEP(F3, d, a, b, c, in[0] + 0xeaa127fa, 11);
    MD5STEP(F3, c, d, a, b, in[3] + 0xd4ef3085, 16);
    MD5STEP(F3, b, c, d, a, in[6] + 0x04881d05, 23);
    MD5STEP(F3, a, b, c, d, in[9] + 0xd9d4d039, 4);
    MD5STEP(F3, d, a, b, c, in[12] + 0xe6db99e5, 11);
    MD5STEP(F3, c, d, a, b, in[15] + 0x1fa27cf8, 16);
    MD5STEP(F3, b, c, d, a, in[2] + 0xc4ac5665, 23);

    MD5STEP(F4, a, b, c, d, in[0] + 0xf4292244, 6);
    MD5STEP(F4, d, a, b, c, in[7] + 0x432aff97, 10);
    MD5STEP(F4, c, d, a, b, in[14] + 0xab9423a7, 15);
    MD5STEP(F4, b, c, d, a, in[5] + 0xfc93a039, 21);
    MD5STEP(F4, a, b, c, d, in[12] + 0x655b59c3, 6);
    MD5STEP(F4, d, a, b, c, in[3] + 0x8f0ccc92, 10);
    MD5STEP(F4, c, d, a, b, in[10] + 0xffeff47d, 15);
    MD5STEP(F4, b, c, d, a, in[1] + 0x85845dd1, 21);
    MD5STEP(F4, a, b, c, d, in[8] + 0x6fa87e4f, 6);
    MD5STEP(F4, d, a, b, c, in[15] + 0xfe2ce6e0, 10);
    MD5STEP(F4, c, d, a, b, in[6] + 0xa3014314, 15);
    MD5STEP(F4, b, c, d, a, in[13] + 0x4e0811a1, 21);
    MD5STEP(F4, a, b, c, d, in[4] + 0xf7537e82, 6);
    MD5STEP(F4, d, a, b, c, in[11] + 0xbd3af235, 10);
    MD5STEP(F4, c, d, a, b, in[2] + 0x2ad7d2bb, 15);
    MD5STEP(F4, b, c, d, a, in[9] + 0xeb86d391, 21);

    // Adding the result to the old values, instead of replacing them, chains this block to those
    // before it.
    buf[0] += a;
    buf[1] += b;
    buf[2] += c;
    buf[3] += d;
}

void MD5::computeSum(const uint8_t *data, uint32_t length, uint8_t digest[16]) {
    MD5Init();
    MD5Update(data, length);
    MD5Final(digest);
}

bool MD5::compareSum(const uint8_t *data, uint32_t length, const uint8_t expected[16]) {
    uint8_t digest[16];
    computeSum(data, length, digest);
    return std::memcmp(digest, expected, 16) == 0;
}

bool MD5::computeSum(FILE *file, uint8_t digest[16]) {
    uint8_t chunk[1024];
    rewind(file);
    MD5Init();
    size_t n;
    // A short read is no problem, as MD5Update accepts pieces of any length; only a count of 0
    // ends the loop, at end of file or on an error.
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0)
        MD5Update(chunk, (uint32_t)n);
    MD5Final(digest);
    // Must be tested before the second rewind, which clears the error flag. On failure the digest
    // has been written but covers only the part that was read.
    if (ferror(file)) return false;
    rewind(file);
    return true;
}

// False means either a different digest or a read error; the caller cannot tell which.
bool MD5::compareSum(FILE *file, const uint8_t expected[16]) {
    uint8_t digest[16];
    return computeSum(file, digest) && std::memcmp(digest, expected, 16) == 0;
}

void MD5::printSum(const uint8_t digest[16]) {
    for (int i = 0; i < 16; i++)
        printf("%02x", digest[i]);
}

// Prints nothing when the file cannot be read; otherwise 32 digits without a newline.
bool MD5::printSum(FILE *file) {
    uint8_t digest[16];
    if (!computeSum(file, digest)) return false;
    printSum(digest);
    return true;
}
