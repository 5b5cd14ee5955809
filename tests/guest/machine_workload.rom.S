| ROM of the whole-program speed benchmark: at IPL 7, copies the integer workload that the benchmark
| placed at ROM offset 0x10000 into ST-RAM (its data and bss cleared first), runs workload_run(rounds),
| prints the checksum in hexadecimal and ends the program with EMULOP_RETURN. The benchmark fills in
| the four longs at ROM offset 0x40.
#include "machine.inc"

    .equ    PAYLOAD, 0xE10000

    .text
    .globl  _start
_start:
    ROM_HEADER 0x80000, start
    .org    0x40
load_to:    .long   0           | where the workload is linked
load_len:   .long   0           | its image in bytes
run_at:     .long   0           | workload_run
rounds:     .long   0

start:
    move.w  #0x2700,%sr
    lea     0x80000,%sp
    movea.l load_to,%a1         | 128 KB of zeros: the image, its data and its bss
    move.w  #0x8000-1,%d0
1:  clr.l   (%a1)+
    dbra    %d0,1b
    lea     PAYLOAD,%a0
    movea.l load_to,%a1
    move.l  load_len,%d0
    addq.l  #3,%d0
    lsr.l   #2,%d0
    bra     3f
2:  move.l  (%a0)+,(%a1)+
3:  subq.l  #1,%d0
    bcc     2b
    move.l  rounds,-(%sp)
    movea.l run_at,%a0
    jsr     (%a0)
    addq.l  #4,%sp
    bsr     puthex
    lea     newline,%a0
    bsr     puts
    .word   EMULOP_RETURN

    MACHINE_ROUTINES

newline: .asciz "\n"
    .even
