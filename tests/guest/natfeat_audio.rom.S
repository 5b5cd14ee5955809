| A guest sound driver on the AUDIO native feature: a 440 Hz square wave, 16-bit signed big-endian mono
| at 22050 Hz, from a buffer that each level-5 interrupt refills by the bytes the host took (sub-function
| 9), the phase going on where the played part ended. After INTERRUPTS interrupts it closes the stream and
| prints, then returns:
|   "open XXXXXXXX"        the open's answer (the format)
|   "interrupts XXXXXXXX"  the level-5 interrupts taken
|   "consumed XXXXXXXX"    the bytes the last callback took
#include "machine.inc"

    .equ    BUF, 0x20000
    .equ    BUFSIZE, 8192
    .equ    COUNT, 0x10000
    .equ    PHASE, 0x10004          | phase of the sample at BUF's start (2^32 a period)
    .equ    ID, 0x10008
    .equ    STEP, 85700476          | 440 * 2^32 / 22050
    .equ    AUDIO_S16MSB, 0x9010
    .equ    INTERRUPTS, 40

    ROM_START 0x8000
    clr.l   COUNT
    clr.l   PHASE
    move.l  #level5,0x74.w          | level 5 autovector
    NF_ID   n_audio
    move.l  %d0,ID
    move.l  #BUFSIZE,%d0
    bsr     fill

    | Open: rate, format, channels, (unused), buffer.
    pea     BUF
    clr.l   -(%sp)
    pea     1.w
    move.l  #AUDIO_S16MSB,-(%sp)
    move.l  #22050,-(%sp)
    NF_SUB  ID, 1, 5
    move.l  %d0,%d3
    lea     t_open,%a0
    bsr     put_line

    clr.l   -(%sp)                  | play
    NF_SUB  ID, 3, 1

wait:
    stop    #0x2400                 | level 5 only: the VBL stays masked
    cmpi.l  #INTERRUPTS,COUNT
    blt     wait
    move.w  #0x2700,%sr
    NF_SUB  ID, 2, 0                    | close

    move.l  COUNT,%d3
    lea     t_interrupts,%a0
    bsr     put_line
    NF_SUB  ID, 9, 0
    move.l  %d0,%d3
    lea     t_consumed,%a0
    bsr     put_line
    .word   EMULOP_RETURN

| The host took the consumed bytes from BUF's start: the phase moves past them and as many follow.
level5:
    movem.l %d0-%d3/%a0,-(%sp)
    addq.l  #1,COUNT
    NF_SUB  ID, 9, 0
    move.l  %d0,%d1
    lsr.l   #1,%d1
    mulu.l  #STEP,%d1
    add.l   %d1,PHASE
    bsr     fill
    movem.l (%sp)+,%d0-%d3/%a0
    rte

| D0 bytes of the tone at BUF from PHASE: +8000 in the first half of each period, -8000 in the second.
fill:
    movem.l %d0-%d2/%a0,-(%sp)
    lsr.l   #1,%d0
    beq     3f
    subq.l  #1,%d0
    move.l  PHASE,%d1
    lea     BUF,%a0
1:  move.w  #8000,%d2
    tst.l   %d1
    bpl     2f
    move.w  #-8000,%d2
2:  move.w  %d2,(%a0)+
    addi.l  #STEP,%d1
    dbra    %d0,1b
3:  movem.l (%sp)+,%d0-%d2/%a0
    rts

| The text at A0, D3 as 8 hex digits, a newline.
put_line:
    bsr     puts
    move.l  %d3,%d0
    bsr     puthex
    lea     newline,%a0
    bra     puts

    MACHINE_ROUTINES

n_audio:    .asciz  "AUDIO"
t_open:     .asciz  "open "
t_interrupts: .asciz "interrupts "
t_consumed: .asciz  "consumed "
newline:    .asciz  "\n"
            .even
