/*
 * Implements the name, shutdown and standard error features, whose parameters come from
 * nf_getparameter and so are valid only during nf_call.
 */
#include "natfeat/nf_basicset.h"

#include <cstdio>
#include <cstring>

#include "cpu/newcpu.h"
#include "natfeat/guest_memory.h"

#if defined(__x86_64__)
#define HOST_CPU "x86_64"
#elif defined(__aarch64__)
#define HOST_CPU "aarch64"
#elif defined(__i386__)
#define HOST_CPU "i386"
#else
#define HOST_CPU "unknown"
#endif

#if defined(__linux__)
#define HOST_OS "linux"
#else
#define HOST_OS "unknown"
#endif

const char *nf_long_name() {
    return "Velkor " VELKOR_VERSION " (Host: " HOST_OS "/" HOST_CPU ")";
}

int32_t NF_Name::dispatch(uint32_t fncode) {
    const uint32_t buffer = nf_getparameter(0);
    const uint32_t size = nf_getparameter(1);
    // An unknown sub-id is answered with a text, not an error.
    const char *text = fncode == 0 ? "Velkor" : fncode == 1 ? nf_long_name() : "Unimplemented NF_NAME sub-id";
    // The copy stores at most size - 2 characters and a terminating zero.
    if (size >= 2) Host2AtariSafeStrncpy(buffer, text, size - 1);
    // A size of 0 or 1 copies nothing but still yields the length, so a guest can ask for it
    // before providing a buffer.
    return (int32_t)strlen(text);
}

int32_t NF_Shutdown::dispatch(uint32_t fncode) {
    // Sub-functions other than 0 do nothing.
    if (fncode == 0) Quit680x0();
    return 0;
}

int32_t NF_StdErr::dispatch(uint32_t fncode) {
    char text[2048];
    Atari2HostSafeStrncpy(text, nf_getparameter(0), sizeof(text));
    fputs(text, stderr);
    fflush(stderr);
    return (int32_t)strlen(text);
}
