// MD5 against the test suite of RFC 1321, whole, in pieces and from a file.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "core/md5.h"

namespace {

// Checks the MD5 class through its three ways in: a buffer in one call, the Init, Update, Final
// sequence, and an open file. Digests are 16 raw bytes, turned into hex text so that a mismatch is
// readable. One MD5 object serves many sums in a row, so a sum that left state behind would spoil
// the next.
struct Vector {
    const char *text;
    const char *digest;
};
// The lengths matter: 62 characters fit one 64-byte block but leave no room for the padding and
// length (62 + 1 + 8 = 71), and 80 span two blocks of text.
const Vector rfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

std::string hex(const uint8_t d[16]) {
    char out[33];
    // Each call writes two digits and a null that the next call overwrites; the last null lands in
    // out[32].
    for (int i = 0; i < 16; i++)
        snprintf(out + 2 * i, 3, "%02x", d[i]);
    return out;
}

TEST(MD5, Rfc1321VectorsWholeAndInPieces) {
    MD5 md5;
    for (const Vector &v : rfc1321) {
        const uint32_t len = (uint32_t)strlen(v.text);
        uint8_t digest[16];
        md5.computeSum((const uint8_t *)v.text, len, digest);
        EXPECT_EQ(hex(digest), v.digest) << '"' << v.text << '"';

        // Sizes around the 64-byte block test the carrying of partial blocks: 80 bytes in pieces
        // of 63 arrive as 63 and 17. The empty text gets no update at all.
        for (uint32_t piece : {1u, 3u, 7u, 63u, 64u, 65u}) {
            md5.MD5Init();
            for (uint32_t at = 0; at < len; at += piece)
                md5.MD5Update((const uint8_t *)v.text + at, std::min(piece, len - at));
            md5.MD5Final(digest);
            EXPECT_EQ(hex(digest), v.digest) << '"' << v.text << "\" in pieces of " << piece;
        }
    }
}

TEST(MD5, CompareSum) {
    MD5 md5;
    uint8_t expected[16];
    md5.computeSum((const uint8_t *)"abc", 3, expected);
    EXPECT_TRUE(md5.compareSum((const uint8_t *)"abc", 3, expected));
    EXPECT_FALSE(md5.compareSum((const uint8_t *)"abd", 3, expected));
}

TEST(MD5, FileIsReadFromItsStartAndRewound) {
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    // Longer than one 1,024-byte chunk, and not a whole number of them.
    const std::string text = std::string(3000, 'x');
    // Writing leaves the position at the end, so the sum is right only if computeSum() goes back
    // to the start itself. The 3000 bytes make chunks of 1024, 1024 and 952.
    fwrite(text.data(), 1, text.size(), f);
    MD5 md5;
    uint8_t from_memory[16], from_file[16];
    md5.computeSum((const uint8_t *)text.data(), (uint32_t)text.size(), from_memory);
    ASSERT_TRUE(md5.computeSum(f, from_file));
    EXPECT_EQ(hex(from_file), hex(from_memory));
    EXPECT_EQ(ftell(f), 0);
    EXPECT_TRUE(md5.compareSum(f, from_memory));
    fclose(f);
}

TEST(MD5, PrintSumWritesLowercaseHex) {
    MD5 md5;
    uint8_t digest[16];
    md5.computeSum((const uint8_t *)"abc", 3, digest);
    testing::internal::CaptureStdout();
    MD5::printSum(digest);
    // The exact match also shows that no newline follows the digits.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "900150983cd24fb0d6963f7d28e17f72");
}

} // namespace
