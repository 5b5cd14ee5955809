| End-to-end run of the data-movement and program-flow instructions as a bootable ROM image: moves,
| MOVEM around subroutines, loops, conditions, traps and their frames, user mode and back, native-feature
| calls, MOVEC, RTR and RTE. It checks every result itself, using only these instructions (a comparison is
| LEA with the negated expected value, then a MOVE that sets Z), prints its verdict through the console
| EMUL_OP and ends with EMULOP_RETURN. RES_FAIL holds the number of the first failing check, 0 if none.
#include "machine.inc"

    .equ    ROMBASE, 0xE00000
    .equ    STACK_TOP, 0x20000      | supervisor (interrupt) stack
    .equ    USER_STACK, 0x18000
    .equ    VECS, 0x10000           | vector table, VBR points here
    .equ    RES, 0x11000            | results, read by the test
    .equ    RES_DONE, RES + 0x00    | 0x600DF10F once the end is reached
    .equ    RES_FAIL, RES + 0x04    | first failing check, 0 when all passed
    .equ    RES_COUNT, RES + 0x08   | number of checks made
    .equ    RES_LAST, RES + 0x0C    | check in progress
    .equ    RES_TRAPS, RES + 0x10   | TRAP #0 count
    .equ    RES_F2_PC, RES + 0x14   | last format-2 frame: PC, address field, format word
    .equ    RES_F2_ADDR, RES + 0x18
    .equ    RES_F2_FMT, RES + 0x1C
    .equ    RES_ILL_PC, RES + 0x20  | PC stacked by the last illegal-instruction exception
    .equ    RES_PRIV_PC, RES + 0x24 | PC stacked by the last privilege violation
    .equ    RES_VEC, RES + 0x28     | format word of an unexpected exception
    .equ    BUF, 0x12000
    .equ    BUF2, 0x12100

    .set    CHECKNO, 0

| Fails unless the register holds the 32-bit value: A5 = reg - value, and Z from moving it.
.macro CHECK reg:req, val:req
    .set    CHECKNO, CHECKNO + 1
    move.l  #CHECKNO,RES_LAST
    movea.l \reg,%a5
    lea     ((-(\val)) & 0xFFFFFFFF,%a5),%a5
    move.l  %a5,%d7
    bne     fail
.endm

| The same against the address of a label of this image.
.macro CHECK_AT reg:req, label:req
    CHECK   \reg, (\label - _start + ROMBASE)
.endm

    .text
    .globl  _start
_start:
    .long   STACK_TOP               | reset stack pointer
    .long   start - _start + ROMBASE | reset PC

start:
    move.w  #0x2700,%sr
    moveq   #0,%d0
    move.l  %d0,RES_DONE
    move.l  %d0,RES_FAIL
    move.l  %d0,RES_TRAPS
    | Every vector to `unexpected`, then the ones this program raises.
    lea     VECS,%a0
    lea     (unexpected,%pc),%a1
    move.w  #255,%d0
1:  move.l  %a1,(%a0)+
    dbra    %d0,1b
    lea     VECS,%a0
    move.l  #(h_illegal - _start + ROMBASE),(4*4,%a0)
    move.l  #(h_format2 - _start + ROMBASE),(6*4,%a0)
    move.l  #(h_format2 - _start + ROMBASE),(7*4,%a0)
    move.l  #(h_priv - _start + ROMBASE),(8*4,%a0)
    move.l  #(h_trap0 - _start + ROMBASE),(32*4,%a0)
    move.l  #(h_trap1 - _start + ROMBASE),(33*4,%a0)
    movec   %a0,%vbr
    movec   %vbr,%d0
    CHECK   %d0, VECS

| ---- MOVE, MOVEQ, MOVEA ----
    moveq   #-5,%d0
    CHECK   %d0, 0xFFFFFFFB
    move.w  #0x1234,%d0
    CHECK   %d0, 0xFFFF1234
    move.b  #0x56,%d0
    CHECK   %d0, 0xFFFF1256
    lea     BUF,%a0
    move.l  #0x11223344,(%a0)+
    move.w  #0x5566,(%a0)+
    move.b  #0x77,(%a0)+
    move.b  #0x88,(%a0)
    lea     BUF,%a1
    move.l  (%a1)+,%d1
    CHECK   %d1, 0x11223344
    move.l  (%a1),%d1
    CHECK   %d1, 0x55667788
    CHECK   %a1, BUF + 4
    movea.w #-2,%a2
    CHECK   %a2, 0xFFFFFFFE
    movea.w (BUF + 4).l,%a2
    CHECK   %a2, 0x5566
    move.l  (BUF).l,(BUF + 0x10).l
    move.l  (BUF + 0x10).l,%d1
    CHECK   %d1, 0x11223344
    lea     BUF + 8,%a0
    move.w  -(%a0),%d2
    CHECK   %a0, BUF + 6
    moveq   #0,%d2
    move.w  (%a0),%d2
    CHECK   %d2, 0x7788
    moveq   #-4,%d3
    move.l  (0,%a1,%d3.w),%d4
    CHECK   %d4, 0x11223344
    moveq   #2,%d3
    moveq   #0,%d4
    move.w  (words,%pc,%d3.w*2),%d4
    CHECK   %d4, 0xBEEF
    | MOVE sets N and Z and clears V and C, keeping X.
    moveq   #0,%d5
    move.w  #0x0013,%ccr
    move.l  #0x80000000,%d0
    move.w  %ccr,%d5
    CHECK   %d5, 0x0018
    moveq   #0,%d0
    move.w  %ccr,%d5
    CHECK   %d5, 0x0014

| ---- MOVEM around subroutines, LINK/UNLK, BSR/JSR/RTS/RTD ----
    moveq   #2,%d2
    moveq   #3,%d3
    moveq   #4,%d4
    lea     0x2222,%a2
    lea     0x3333,%a3
    lea     0x4444,%a4
    bsr     clobber
    CHECK   %d2, 2
    CHECK   %d3, 3
    CHECK   %d4, 4
    CHECK   %a2, 0x2222
    CHECK   %a3, 0x3333
    CHECK   %a4, 0x4444
    CHECK   %sp, STACK_TOP
    pea     (0x1234).w
    jsr     (with_arg,%pc)
    CHECK   %d0, 0x1234
    CHECK   %sp, STACK_TOP
    lea     (clobber,%pc),%a0
    jsr     (%a0)
    CHECK   %d2, 2
    CHECK   %a4, 0x4444

| ---- DBRA loop, Scc, Bcc ----
    lea     BUF,%a0
    lea     BUF2,%a1
    moveq   #15,%d0
1:  move.b  (%a0)+,(%a1)+
    dbra    %d0,1b
    CHECK   %d0, 0xFFFF
    move.l  (BUF2 + 4).l,%d1
    CHECK   %d1, 0x55667788
    moveq   #0,%d1
    moveq   #0,%d0
    seq     %d1
    CHECK   %d1, 0xFF
    move.w  #0x0004,%ccr
    sne     %d1
    CHECK   %d1, 0
    move.w  #0x0008,%ccr            | N alone: LT, LE, MI true; GE, GT, PL false
    slt     %d1
    CHECK   %d1, 0xFF
    sgt     %d1
    CHECK   %d1, 0
    move.w  #0x000A,%ccr            | N and V: GE and GT true
    sge     %d1
    CHECK   %d1, 0xFF
    move.w  #0x000A,%ccr
    bgt.s   1f
    bra     fail
1:  move.w  #0x0004,%ccr
    bne.w   fail
    beq.l   2f
    bra     fail
2:  moveq   #3,%d0                  | jump table: index 3 lands on the fourth BRA.W
    jmp     (jtab,%pc,%d0.w*4)
jtab:
    bra.w   fail
    bra.w   fail
    bra.w   fail
    bra.w   jdone
    bra.w   fail
jdone:

| ---- traps and their frames ----
    trap    #0
    trap    #0
    move.l  RES_TRAPS,%d0
    CHECK   %d0, 2
    moveq   #10,%d0
chk_here:
    chk.w   #5,%d0
chk_next:
    move.l  RES_F2_PC,%d1
    CHECK_AT %d1, chk_next
    move.l  RES_F2_ADDR,%d1
    CHECK_AT %d1, chk_here
    moveq   #0,%d1
    move.w  RES_F2_FMT,%d1
    CHECK   %d1, 0x2018
    move.w  #0x0002,%ccr
trapv_here:
    trapv
trapv_next:
    move.l  RES_F2_ADDR,%d1
    CHECK_AT %d1, trapv_here
    move.l  RES_F2_PC,%d1
    CHECK_AT %d1, trapv_next
    move.w  #0x0004,%ccr
trapeq_here:
    trapeq.w #0x7777
trapeq_next:
    move.l  RES_F2_PC,%d1
    CHECK_AT %d1, trapeq_next
    moveq   #0,%d1
    move.w  RES_F2_FMT,%d1
    CHECK   %d1, 0x201C
bkpt_here:
    bkpt    #3                      | vector 4 with its own address stacked
    move.l  RES_ILL_PC,%d1
    CHECK_AT %d1, bkpt_here
ill_here:
    illegal
    move.l  RES_ILL_PC,%d1
    CHECK_AT %d1, ill_here

| ---- user mode and back; native features from user mode ----
    lea     USER_STACK,%a0
    move.l  %a0,%usp
    move.w  #0x0700,%sr
    CHECK   %sp, USER_STACK
priv_here:
    move.w  %sr,%d0                 | privileged: the handler skips it
    move.l  RES_PRIV_PC,%d1
    CHECK_AT %d1, priv_here
    moveq   #0x11,%d1
    lea     0x6666,%a6
    pea     (no_such_name,%pc)
    bsr     nf_id
    lea     (4,%sp),%sp
    CHECK   %d0, 0                  | unknown names give id 0
    CHECK   %d1, 0x11
    CHECK   %a6, 0x6666
    CHECK   %sp, USER_STACK
    pea     (0).w                   | id 0: no feature, result 0
    bsr     nf_call
    lea     (4,%sp),%sp
    CHECK   %d0, 0
    CHECK   %d1, 0x11
    move.w  %ccr,%d0
    trap    #1                      | back to supervisor mode
    CHECK   %sp, STACK_TOP
    move.l  %usp,%a0
    CHECK   %a0, USER_STACK
    moveq   #0,%d0
    move.w  %sr,%d0
    CHECK   %d0, 0x2704

| ---- MOVEC, RTR, RTE ----
    move.l  #0xFFFFFFFF,%d0
    movec   %d0,%cacr
    movec   %cacr,%d1
    CHECK   %d1, 0x80008000
    moveq   #0,%d0
    movec   %d0,%cacr
    moveq   #0,%d0
    pea     (rtr_back,%pc)
    move.w  #0xFF15,-(%sp)
    rtr
    bra     fail
rtr_back:
    move.w  %sr,%d0
    CHECK   %d0, 0x2715
    CHECK   %sp, STACK_TOP
    move.w  #0x0000,-(%sp)          | format 0 frame: format word, PC, SR
    pea     (rte_back,%pc)
    move.w  #0x2704,-(%sp)
    rte
    bra     fail
rte_back:
    moveq   #0,%d0
    move.w  %sr,%d0
    CHECK   %d0, 0x2704
    CHECK   %sp, STACK_TOP

| ---- done ----
    move.l  #CHECKNO,RES_COUNT
    move.l  #0x600DF10F,RES_DONE
    lea     (msg_ok,%pc),%a0
    bsr     print
    .word   0x7100                  | EMULOP_RETURN: the end

fail:
    move.l  RES_LAST,RES_FAIL
    lea     (msg_fail,%pc),%a0
    bsr     print
    .word   0x7100

| Prints the NUL-terminated text at A0 through the console EMUL_OP.
print:
    move.b  (%a0)+,%d1
    beq.s   1f
    .word   0x712a
    bra.s   print
1:  rts

| Changes the registers that it saves and restores.
clobber:
    link    %a6,#-8
    movem.l %d2-%d4/%a2-%a4,-(%sp)
    moveq   #-1,%d2
    moveq   #-1,%d3
    moveq   #-1,%d4
    movea.l %d2,%a2
    movea.l %d2,%a3
    movea.l %d2,%a4
    movem.l (%sp)+,%d2-%d4/%a2-%a4
    unlk    %a6
    rts

| D0 = the long argument; RTD pops it.
with_arg:
    move.l  (4,%sp),%d0
    rtd     #4

    NF_ROUTINES

| ---- exception handlers ----
h_trap0:
    movea.l RES_TRAPS,%a5
    lea     (1,%a5),%a5
    move.l  %a5,RES_TRAPS
    rte

| Returns in supervisor mode.
h_trap1:
    move.w  #0x2700,(%sp)
    rte

h_format2:
    move.l  (2,%sp),RES_F2_PC
    move.l  (8,%sp),RES_F2_ADDR
    move.w  (6,%sp),RES_F2_FMT
    rte

| The stacked PC is the instruction itself: record it and skip the one-word instruction.
h_illegal:
    move.l  (2,%sp),RES_ILL_PC
    bra.s   skip_word
h_priv:
    move.l  (2,%sp),RES_PRIV_PC
skip_word:
    movea.l (2,%sp),%a5
    lea     (2,%a5),%a5
    move.l  %a5,(2,%sp)
    rte

unexpected:
    move.w  (6,%sp),RES_VEC
    bra     fail

words:
    .word   0x1111, 0x2222, 0xBEEF, 0x4444
no_such_name:
    .asciz  "NO_SUCH_FEATURE"
msg_ok:
    .asciz  "flow_e2e: all checks passed\n"
msg_fail:
    .asciz  "flow_e2e: a check failed\n"
    .even

    .globl  e2e_check_count
    .set    e2e_check_count, CHECKNO
