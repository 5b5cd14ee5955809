// The MD5 message digest of RFC 1321, for recognising known ROM images.
#pragma once

#include <cstdint>
#include <cstdio>

class MD5 {
  public:
    struct Context {
        uint32_t buf[4];  // chaining words
        uint32_t bits[2]; // bytes taken in so far, low half first
        uint8_t in[64];   // the block being filled
    };

    MD5();
    ~MD5();

    void MD5Init();
    void MD5Update(const uint8_t *data, uint32_t length);
    // Pads, writes the 16-byte digest and clears the context.
    void MD5Final(uint8_t digest[16]);
    static void MD5Transform(uint32_t buf[4], const uint32_t in[16]);

    void computeSum(const uint8_t *data, uint32_t length, uint8_t digest[16]);
    bool compareSum(const uint8_t *data, uint32_t length, const uint8_t expected[16]);
    // Reads the whole file from its start; false on a read error. On success the file is rewound.
    bool computeSum(FILE *file, uint8_t digest[16]);
    bool compareSum(FILE *file, const uint8_t expected[16]);
    static void printSum(const uint8_t digest[16]);
    bool printSum(FILE *file);
    // Little-endian words to host order, in place.
    static void byteSwap(uint32_t *words, unsigned count);

  private:
    Context *ctx;
};
