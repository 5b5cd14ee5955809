| FPU speed kernels: each runs bench_count rounds of 16 copies of one instruction on FP0 with the source
| in FP1, stores FP0 in bench_result and ends the CPU loop with EMULOP_RETURN (0x7100).
    .text

    .macro  kernel name, insn, src
    .globl  bench_\name
bench_\name:
    fmove.s #\src, %fp1
    fmove.s #0x3f800000, %fp0
    move.l  bench_count, %d0
1:
    .rept   16
    \insn   %fp1, %fp0
    .endr
    subq.l  #1, %d0
    bne.s   1b
    fmove.x %fp0, bench_result
    .globl  bench_\name\()_end
bench_\name\()_end:
    .word   0x7100
    .endm

    kernel  fadd, fadd.x, 0x3f800001     | + (1 + 2^-23)
    kernel  fmul, fmul.x, 0x3f800001     | * (1 + 2^-23)
    kernel  fdiv, fdiv.x, 0x3f800001     | / (1 + 2^-23)
    kernel  fsqrt, fsqrt.x, 0x40000000   | sqrt(2)
    kernel  fsin, fsin.x, 0x3f000000     | sin(0.5)

    .data
    .globl  bench_count, bench_result
bench_count:
    .long   1
bench_result:
    .long   0, 0, 0

    .section .note.GNU-stack,"",@progbits
