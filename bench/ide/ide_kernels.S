| IDE transfer kernels for the benchmark: the disk kernels run bench_count commands of 256 sectors from
| LBA 0 of the master, polling the alternate status for DRQ before each sector, and move the sector with a
| MOVE.W or MOVE.L loop; the CD-ROM kernels run bench_count READ(10) packets. Each ends with EMULOP_RETURN
| at NAME_end. Interrupts stay masked.
#include "ide.inc"

    .equ    BUF, 0x10000

    .text
    .globl  bench_read_w
| Task file: 256 sectors (count 0) at LBA 0, then the command in D0.
start_command:
    move.b  #0xE0,IDE_DRIVE_HEAD
    clr.b   IDE_COUNT
    clr.b   IDE_SECTOR
    clr.b   IDE_CYL_LO
    clr.b   IDE_CYL_HI
    move.b  %d0,IDE_COMMAND
    move.w  #255,%d6
    rts

wait_drq:
1:  btst    #3,IDE_ALT_STATUS
    beq     1b
    rts

.macro KERNEL name, command, move, size, count
\name:
    move.w  #0x2700,%sr
    move.l  bench_count,%d7
1:  moveq   #\command,%d0
    bsr     start_command
2:  bsr     wait_drq
    lea     BUF,%a0
    move.w  #\count-1,%d1
3:  .if \command == 0x20
    move.\size IDE_DATA,(%a0)+
    .else
    move.\size (%a0)+,IDE_DATA
    .endif
    dbra    %d1,3b
    dbra    %d6,2b
    subq.l  #1,%d7
    bne     1b
\name\()_end:
    .word   0x7100
.endm

    KERNEL bench_read_w, 0x20, w, w, 256
    KERNEL bench_read_l, 0x20, l, l, 128
    KERNEL bench_write_w, 0x30, w, w, 256
    KERNEL bench_write_l, 0x30, l, l, 128

| READ(10) of 64 blocks (128 KB) from block 0 of the slave, a CD-ROM drive, with a byte count limit of
| 0x8000: DRQ blocks of 32 KB, each moved by the loop while DRQ is set.
.macro CD_KERNEL name, size, shift
\name:
    move.w  #0x2700,%sr
    move.l  bench_count,%d7
1:  move.b  #0xB0,IDE_DRIVE_HEAD
    clr.b   IDE_CYL_LO
    move.b  #0x80,IDE_CYL_HI
    move.b  #0xA0,IDE_COMMAND
    bsr     wait_drq
    lea     read10,%a0
    moveq   #5,%d1
2:  move.w  (%a0)+,IDE_DATA
    dbra    %d1,2b
3:  btst    #3,IDE_ALT_STATUS
    beq     5f
    moveq   #0,%d1
    move.b  IDE_CYL_HI,%d1
    lsl.w   #8,%d1
    move.b  IDE_CYL_LO,%d1
    lsr.l   #\shift,%d1
    subq.l  #1,%d1
    lea     BUF,%a0
4:  move.\size IDE_DATA,(%a0)+
    dbra    %d1,4b
    bra     3b
5:  subq.l  #1,%d7
    bne     1b
\name\()_end:
    .word   0x7100
.endm

    CD_KERNEL bench_cd_read_w, w, 1
    CD_KERNEL bench_cd_read_l, l, 2

read10:
    .word   0x0028, 0x0000, 0x0000, 0x0000, 0x0040, 0x0000

    .even
bench_count:
    .long   1
