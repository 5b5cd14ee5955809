| HOSTFS kernels for the benchmark, each ending with EMULOP_RETURN at NAME_end and the first failing
| result, or 0, in bench_result.
|   bench_lookup  takes the root of drive 4, then makes bench_count lookups of the names in the table at
|                 NAMES (16 bytes each, bench_names of them, taken in turn), each followed by the release
|                 of its cookie.
|   bench_write   opens "big" in the root for writing (truncated) and writes bench_count pieces of
|                 32 KB from BUF, then closes it; bench_read opens it for reading and reads them back.
|   bench_list    lists the root bench_count times (TOS style when bench_flags is not 0), releasing the
|                 cookie of each entry; bench_entries counts the entries.
#include "machine.inc"

    .equ    DIRC, 0x20000               | the root's fcookie
    .equ    OUTC, 0x20010               | a looked-up fcookie
    .equ    FILEPTR, 0x20100            | links, flags, handle, then the fcookie at 12
    .equ    DIRREC, 0x20200             | the fcookie, index, flags, the handle at 18
    .equ    ENTRY, 0x20300              | readdir's name buffer
    .equ    NAMES, 0x40000
    .equ    BUF, 0x80000
    .equ    PIECE, 32768

    .equ    ROOT, 3
    .equ    LOOKUP, 4
    .equ    OPENDIR, 16
    .equ    READDIR, 17
    .equ    CLOSEDIR, 19
    .equ    RELEASE, 29
    .equ    OPEN, 34
    .equ    WRITE, 35
    .equ    READ, 36
    .equ    CLOSE, 40

    .text
    .globl  bench_lookup

| Sub-function D0 of HOSTFS (id in D5) with the parameters pushed before the return address; a result
| other than 0 ends the kernel (A6 holds its end).
.macro CALL fn
    moveq   #\fn,%d0
    bsr     call
.endm

| D5 := the feature's id, DIRC := the root of drive 4; A6 := where a failure jumps.
.macro START end
    move.w  #0x2700,%sr
    lea     \end,%a6
    pea     hostfs_name
    jsr     nf_id
    addq.l  #4,%sp
    move.l  %d0,%d5
    clr.l   bench_result
    pea     DIRC
    pea     4.w
    CALL    ROOT
    addq.l  #8,%sp
.endm

bench_lookup:
    START   bench_lookup_end
    move.l  bench_count,%d7
    move.l  bench_names,%d6
    move.l  %d6,%d4
    lea     NAMES,%a3
1:  pea     OUTC
    move.l  %a3,-(%sp)
    pea     DIRC
    CALL    LOOKUP
    lea     12(%sp),%sp
    pea     OUTC
    CALL    RELEASE
    addq.l  #4,%sp
    lea     16(%a3),%a3
    subq.l  #1,%d4
    bne     2f
    move.l  %d6,%d4
    lea     NAMES,%a3
2:  subq.l  #1,%d7
    bne     1b
bench_lookup_end:
    .word   0x7100

.macro FILE_KERNEL name, mode, fn
\name:
    START   \name\()_end
    pea     OUTC
    pea     big_name
    pea     DIRC
    CALL    LOOKUP
    lea     12(%sp),%sp
    lea     FILEPTR,%a0
    clr.w   (%a0)
    move.w  #\mode,2(%a0)
    clr.l   4(%a0)
    move.l  OUTC,12(%a0)
    move.l  OUTC+4,16(%a0)
    move.l  OUTC+8,20(%a0)
    pea     FILEPTR
    CALL    OPEN
    addq.l  #4,%sp
    move.l  bench_count,%d7
1:  move.l  #PIECE,-(%sp)
    pea     BUF
    pea     FILEPTR
    moveq   #\fn,%d0
    add.l   %d5,%d0
    move.l  %d0,-(%sp)
    jsr     nf_call
    lea     16(%sp),%sp
    cmp.l   #PIECE,%d0
    beq     2f
    move.l  %d0,bench_result
    bra     \name\()_end
2:  subq.l  #1,%d7
    bne     1b
    pea     FILEPTR
    CALL    CLOSE
    addq.l  #4,%sp
\name\()_end:
    .word   0x7100
.endm

    FILE_KERNEL bench_write, 0x0401, WRITE     | O_WRONLY | O_TRUNC
    FILE_KERNEL bench_read, 0x0000, READ

bench_list:
    START   bench_list_end
    move.l  bench_count,%d7
    clr.l   bench_entries
1:  lea     DIRREC,%a0
    move.l  DIRC,(%a0)+
    move.l  DIRC+4,(%a0)+
    move.l  DIRC+8,(%a0)+
    clr.l   (%a0)+
    clr.l   (%a0)+
    clr.l   (%a0)+
    clr.l   (%a0)+
    move.l  bench_flags,-(%sp)
    pea     DIRREC
    CALL    OPENDIR
    addq.l  #8,%sp
2:  pea     OUTC
    pea     64.w
    pea     ENTRY
    pea     DIRREC
    moveq   #READDIR,%d0
    add.l   %d5,%d0
    move.l  %d0,-(%sp)
    jsr     nf_call
    lea     20(%sp),%sp
    tst.l   %d0
    bne     3f
    addq.l  #1,bench_entries
    pea     OUTC
    CALL    RELEASE
    addq.l  #4,%sp
    bra     2b
3:  cmp.l   #-49,%d0                    | no more entries
    beq     4f
    move.l  %d0,bench_result
    bra     bench_list_end
4:  pea     DIRREC
    CALL    CLOSEDIR
    addq.l  #4,%sp
    subq.l  #1,%d7
    bne     1b
bench_list_end:
    .word   0x7100

call:
    add.l   %d5,%d0
    move.l  (%sp)+,%a2                  | the return address
    move.l  %d0,-(%sp)
    jsr     nf_call
    addq.l  #4,%sp
    tst.l   %d0
    beq     1f
    move.l  %d0,bench_result
    jmp     (%a6)
1:  move.l  %a2,-(%sp)
    rts

    NF_ROUTINES

hostfs_name:
    .asciz  "HOSTFS"
big_name:
    .asciz  "big"
    .even
bench_count:
    .long   1
bench_names:
    .long   1
bench_flags:
    .long   0
bench_entries:
    .long   0
bench_result:
    .long   0
