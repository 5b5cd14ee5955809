/* The integer workload of the CPU speed benchmark and of the integer tests: list walking, sorting, CRC-32,
 * a small matrix multiply and string handling. The same file is built for the guest (m68k, freestanding)
 * and for the host, and both must compute the same checksum: fixed-width arithmetic, no library calls. */
#include <stdint.h>

#include "workload.h"

/* Five integer routines each build their own data from one shared pseudo-random sequence and
   return a 32-bit sum, and workload_run folds these sums into one checksum. They all draw from
   this state through rnd, so the checksum depends on the order of the routines and on how many
   numbers each one takes: an added, dropped or moved draw changes what follows. The working data
   lives in static arrays that are refilled on each pass, so two runs must not overlap. */
static uint32_t seed;

/* The state wraps modulo 2^32, and the shift drops its low eight bits, whose pattern repeats
   quickly, leaving a 24-bit value. From 12345 the state becomes 3554416254 and the result is
   13884438. */
static uint32_t rnd(void) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

/* The added constant makes a zero count too: mix(0, 0) gives 0x9E3779B9. The result depends on the
   order in which values are mixed in. */
static uint32_t mix(uint32_t acc, uint32_t v) {
    acc ^= v + 0x9E3779B9u + (acc << 6) + (acc >> 2);
    return acc;
}

/* ---- list walking: a shuffled singly linked list, walked several times ---- */

#define LIST_N 1024
/* Pointer size may differ between guest and host, so only the value and the tag feed the sum, not
   an address. */
struct node {
    struct node *next;
    uint32_t value;
    uint16_t tag;
};
static struct node nodes[LIST_N];
static uint16_t order[LIST_N];

static uint32_t list_walk(void) {
    int i, r;
    for (i = 0; i < LIST_N; i++)
        order[i] = (uint16_t)i;
    /* Fisher-Yates shuffle: j lies in 0 to i, and the swap fixes slot i, so the list later jumps
       about in the node array. */
    for (i = LIST_N - 1; i > 0; i--) {
        int j = (int)(rnd() % (uint32_t)(i + 1));
        uint16_t t = order[i];
        order[i] = order[j];
        order[j] = t;
    }
    for (i = 0; i < LIST_N; i++) {
        struct node *n = &nodes[order[i]];
        n->next = i + 1 < LIST_N ? &nodes[order[i + 1]] : 0;
        n->value = rnd();
        n->tag = (uint16_t)(i * 7);
    }
    uint32_t sum = 0;
    /* The passes change nothing in the list, so each adds the same amount. Here k equals the i
       that built the node, and i * 7 is odd when i is, so the two branches alternate. */
    for (r = 0; r < 8; r++) {
        const struct node *p = &nodes[order[0]];
        uint32_t k = 0;
        while (p) {
            if (p->tag & 1)
                sum += p->value ^ k;
            else
                sum -= p->value >> 3;
            k++;
            p = p->next;
        }
    }
    return sum;
}

/* ---- sorting: quicksort of unsigned keys, insertion sort of signed words ---- */

#define SORT_N 2048
static uint32_t keys[SORT_N];
static int16_t halves[256];

static void quicksort(uint32_t *a, int lo, int hi) {
    while (lo < hi) {
        uint32_t pivot = a[(lo + hi) >> 1];
        int i = lo, j = hi;
        /* The pivot is a value from the range and both scans stop at keys equal to it, so they
           need no bounds check. Swapping equal keys still moves i and j, which guarantees
           progress. */
        while (i <= j) {
            while (a[i] < pivot)
                i++;
            while (a[j] > pivot)
                j--;
            if (i <= j) {
                uint32_t t = a[i];
                a[i] = a[j];
                a[j] = t;
                i++;
                j--;
            }
        }
        /* Recursing into the smaller part and looping on the larger one keeps the stack shallow:
           each nested call gets at most half the keys, so 2048 keys need about 11 levels. */
        if (j - lo < hi - i) {
            quicksort(a, lo, j);
            lo = i;
        } else {
            quicksort(a, i, hi);
            hi = j;
        }
    }
}

static uint32_t sorting(void) {
    int i, j;
    for (i = 0; i < SORT_N; i++)
        keys[i] = rnd();
    quicksort(keys, 0, SORT_N - 1);
    uint32_t sum = 0;
    for (i = 0; i < SORT_N; i++)
        sum = sum * 31u + keys[i];
    for (i = 1; i < SORT_N; i++)
        if (keys[i - 1] > keys[i]) sum ^= 0xDEADBEEFu;

    for (i = 0; i < 256; i++)
        halves[i] = (int16_t)(rnd() & 0xFFFF);
    for (i = 1; i < 256; i++) {
        int16_t v = halves[i];
        /* If v is below all earlier values, j ends at -1 and v goes into slot 0; testing j first
           keeps halves[-1] from being read. */
        for (j = i - 1; j >= 0 && halves[j] > v; j--)
            halves[j + 1] = halves[j];
        halves[j + 1] = v;
    }
    for (i = 0; i < 256; i++)
        sum = mix(sum, (uint32_t)(uint16_t)halves[i]);
    return sum;
}

/* ---- CRC-32 (reflected, polynomial 0xEDB88320) over a pseudo-random buffer ---- */

#define CRC_LEN 8192
static uint32_t crc_table[256];
static uint8_t buffer[CRC_LEN];

static uint32_t crc32(void) {
    uint32_t i, k;
    for (i = 0; i < 256; i++) {
        uint32_t c = i;
        /* One step per bit of the index. For i = 128, seven shifts bring c to 1 and the eighth
           step gives 0xEDB88320. */
        for (k = 0; k < 8; k++)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[i] = c;
    }
    for (i = 0; i < CRC_LEN; i++)
        buffer[i] = (uint8_t)(rnd() >> 4);
    uint32_t crc = 0xFFFFFFFFu;
    /* The register is not restarted between passes, so the result is the CRC of the buffer
       repeated four times, 32768 bytes. */
    for (k = 0; k < 4; k++)
        for (i = 0; i < CRC_LEN; i++)
            crc = crc_table[(crc ^ buffer[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

/* ---- matrix multiply: 16 x 16 signed matrices, repeated squaring with a modulus ---- */

#define MAT_N 16
static int32_t ma[MAT_N][MAT_N], mb[MAT_N][MAT_N], mc[MAT_N][MAT_N];

static uint32_t matrix(void) {
    int i, j, k, r;
    for (i = 0; i < MAT_N; i++)
        for (j = 0; j < MAT_N; j++) {
            ma[i][j] = (int32_t)(rnd() % 201u) - 100;
            mb[i][j] = (int32_t)(rnd() % 201u) - 100;
        }
    uint32_t sum = 0;
    for (r = 0; r < 4; r++) {
        for (i = 0; i < MAT_N; i++)
            for (j = 0; j < MAT_N; j++) {
                int32_t s = 0;
                for (k = 0; k < MAT_N; k++)
                    s += ma[i][k] * mb[k][j];
                mc[i][j] = s;
            }
        for (i = 0; i < MAT_N; i++)
            for (j = 0; j < MAT_N; j++) {
                sum = mix(sum, (uint32_t)mc[i][j]);
                /* Division truncates toward zero and the remainder keeps the sign: -19500 gives
                   -201, then -1. Entries stay within -99 to 99, so the next sums stay within
                   158400. This copy must wait until mc is complete, because the products still
                   read the old ma. */
                ma[i][j] = mc[i][j] / 97 % 100; /* signed divide and remainder keep the values small */
            }
    }
    return sum;
}

/* ---- string handling: number formatting, reversal, comparison, search, copying ---- */

static int str_len(const char *s) {
    int n = 0;
    while (s[n])
        n++;
    return n;
}

/* The byte difference itself enters the checksum, not just its sign; comparing as unsigned char
   makes it independent of the signedness of char. */
static int str_cmp(const char *a, const char *b) {
    while (*a && *a == *b)
        a++, b++;
    return (unsigned char)*a - (unsigned char)*b;
}

static void str_copy(char *d, const char *s) {
    while ((*d++ = *s++) != 0) {
    }
}

static int str_find(const char *hay, const char *needle) {
    int i, j;
    for (i = 0; hay[i]; i++) {
        for (j = 0; needle[j] && hay[i + j] == needle[j]; j++) {
        }
        if (!needle[j]) return i;
    }
    return -1;
}

/* Digits come out lowest first and are then copied backwards. The do loop makes 0 print as "0";
   the largest value has ten digits, so out needs eleven bytes. */
static void format_u32(char *out, uint32_t v) {
    char tmp[12];
    int n = 0, i;
    do {
        tmp[n++] = (char)('0' + v % 10u);
        v /= 10u;
    } while (v);
    for (i = 0; i < n; i++)
        out[i] = tmp[n - 1 - i];
    out[n] = 0;
}

static void reverse(char *s) {
    int i = 0, j = str_len(s) - 1;
    while (i < j) {
        char t = s[i];
        s[i++] = s[j];
        s[j--] = t;
    }
}

static char text[2048];
static char line[64], copy[64];

static uint32_t strings(void) {
    static const char *const words[] = {"falcon", "videl", "blitter", "crossbar", "dsp",  "motorola",
                                        "atari",  "sixty", "eight",   "forty",    "mega", "ste"};
    int i, pos = 0;
    uint32_t sum = 0;
    /* A round adds at most 17 characters: a word of eight, a number of seven digits (up to
       1048575) and two spaces. Starting at 2023 at the latest, it ends by 2040, which leaves room
       for the terminator. */
    while (pos < (int)sizeof text - 24) {
        const char *w = words[rnd() % 12u];
        str_copy(text + pos, w);
        pos += str_len(w);
        text[pos++] = ' ';
        format_u32(text + pos, rnd() & 0xFFFFF);
        pos += str_len(text + pos);
        text[pos++] = ' ';
    }
    text[pos] = 0;
    for (i = 0; i < 12; i++) {
        int at = str_find(text, words[i]);
        /* A word that was not found gives -1, which becomes 0 here; a match at the start of the
           text gives 1. */
        sum = mix(sum, (uint32_t)(at + 1));
    }
    for (i = 0; i < 400; i++) {
        format_u32(line, rnd());
        str_copy(copy, line);
        reverse(copy);
        sum = mix(sum, (uint32_t)str_cmp(line, copy) + (uint32_t)str_len(copy));
        int vowels = 0, k;
        for (k = 0; text[(i * 5 + k) % pos] != ' ' && k < 16; k++) {
            char c = text[(i * 5 + k) % pos];
            vowels += c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
        }
        sum += (uint32_t)vowels;
    }
    return sum;
}

/* Setting the seed here makes equal repeat counts give equal checksums. It is not reset between
   rounds, so each round continues the sequence with new data; a count of 0 returns 0. */
uint32_t workload_run(uint32_t repeat) {
    uint32_t acc = 0, r;
    seed = 12345;
    for (r = 0; r < repeat; r++) {
        acc = mix(acc, list_walk());
        acc = mix(acc, sorting());
        acc = mix(acc, crc32());
        acc = mix(acc, matrix());
        acc = mix(acc, strings());
    }
    return acc;
}
