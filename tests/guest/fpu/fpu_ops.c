/* The FPU guest program: basic operations and conversions in hardware floating point, printed into
   fpu_out. The same code runs on the host for comparison (fpu_ops.h). */
#include "fpu_ops.h"

extern char fpu_out[];

/* The compiler may call these for loops and copies even when freestanding. */
void *memset(void *d, int c, unsigned long n) {
    unsigned char *p = d;
    while (n--) *p++ = (unsigned char)c;
    return d;
}
void *memcpy(void *d, const void *s, unsigned long n) {
    unsigned char *p = d;
    const unsigned char *q = s;
    while (n--) *p++ = *q++;
    return d;
}

void fpu_ops_main(void) {
    struct fpu_out o = {fpu_out};
    fpu_ops_run(&o);
    *o.p = 0;
}
