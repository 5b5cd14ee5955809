| A corpus for the disassembler test: at least one instruction of every pattern row of the decode table,
| every addressing mode, and the condition codes of the conditional families. It is never run: the test
| loads it at 0x1000, disassembles it and compares with the cross toolchain's own listing of it.
| Words that the cross assembler does not accept for the 68040 (68020-only and emulator opcodes) are
| written with .short; the listing shows those as data and the test checks them by text.

    .text
    .globl  _start
_start:
| ---- immediate operations and the status-register forms
    ori.b   #1,%ccr
    ori.w   #0x700,%sr
    andi.b  #0xfe,%ccr
    andi.w  #0xf8ff,%sr
    eori.b  #0x1f,%ccr
    eori.w  #0x2000,%sr
    ori.b   #0x12,%d0
    ori.w   #0x1234,(%a0)+
    ori.l   #0x12345678,-(%a1)
    andi.b  #0x80,(%a2)
    andi.w  #0x8000,(16,%a3)
    andi.l  #0xffffffff,0x1234.w
    subi.b  #1,%d7
    subi.w  #2,(-2,%a4)
    subi.l  #3,0x12345678
    addi.b  #0x7f,(%a5)+
    addi.w  #0x7fff,-(%a6)
    addi.l  #0x80000000,%d1
    eori.b  #0xaa,%d2
    eori.w  #0x5555,(%a0)
    eori.l  #0x0f0f0f0f,(8,%a1,%d2.w)
    cmpi.b  #1,%d3
    cmpi.w  #2,(%a1)+
    cmpi.l  #1,(16,%pc)
    cmpi.b  #4,(8,%pc,%d0.w*4)

| ---- CHK2/CMP2, CAS, CAS2, MOVES (68020 and up)
    chk2.b  (%a0),%d1
    chk2.w  (16,%a1),%a2
    chk2.l  0x1000.w,%d3
    cmp2.l  (4,%pc),%a2
    cmp2.b  (%a3,%d4.l*2),%d5
    cas.b   %d0,%d1,(%a0)
    cas.w   %d2,%d3,(%a1)+
    cas.l   %d4,%d5,-(%a2)
    cas2.w  %d0:%d1,%d2:%d3,(%a0):(%a1)
    cas2.l  %d4:%d5,%d6:%d7,(%a2):(%d3)
    moves.b (%a0),%d0
    moves.w %d1,(%a1)+
    moves.l -(%a2),%a3
    moves.l %a4,0x2000

| ---- 68020-only module calls, taken as they stand in the decode table
    .short  0x06d0
    .short  0x06c1
    .short  0x06c9

| ---- static and dynamic bit operations, MOVEP
    btst    #3,%d0
    btst    #1,(%a0)
    btst    #7,(4,%pc)
    bchg    #31,%d1
    bchg    #2,(%a1)+
    bclr    #5,-(%a2)
    bclr    #0,(12,%a3)
    bset    #6,0x1234.l
    bset    #1,(%a4,%d1.w)
    btst    %d1,%d0
    btst    %d2,#5
    btst    %d3,(6,%pc,%d1.l)
    bchg    %d4,(%a5)
    bclr    %d5,0x4000.w
    bset    %d6,%d7
    movep.w (4,%a0),%d1
    movep.l (-8,%a1),%d2
    movep.w %d3,(100,%a2)
    movep.l %d4,(0,%a3)

| ---- MOVE with every source mode, MOVEA, MOVEQ
    move.b  %d1,%d0
    move.b  (%a0),%d1
    move.b  (%a1)+,(%a2)+
    move.b  -(%a3),-(%a4)
    move.b  (16,%a0),(-16,%a1)
    move.b  (4,%a0,%d1.w*2),%d2
    move.b  (-128,%a0,%d1.l*4),%d3
    move.b  (0x12,%a5,%a6.l*8),%d4
    move.b  0x8000.w,%d5
    move.b  0x1234.w,0x12345678
    move.b  (16,%pc),%d6
    move.b  (4,%pc,%d1.w*2),%d7
    move.b  #-128,%d0
    move.w  %a0,%d0
    move.w  #-1,%d1
    move.w  (0x1234,%a0,%d1.l*4),(%a1)
    move.w  ([0x100,%a0,%d1.w*2],8),%d2
    move.w  ([0x100,%a0],%d1.w*2,8),%d3
    move.w  ([0x100,%za0],%d1.w*2,8),%d4
    move.w  ([0x100,%a0,%zd1]),%d5
    move.w  ([0x12345,%a1],%d2.l*4,0x23456),%d6
    move.w  (0x12345678,%a0,%d1.w),%d7
    move.l  (%za0,%d1.l*8),%d0
    move.l  (%a2,%d3.w*1),(%a3,%d4.w*8)
    move.l  ([0x10,%pc],%d1.w*2,8),%d1
    move.l  ([-4,%pc,%d2.l*4]),%d2
    move.l  (0x100,%pc,%a1.w*2),%d3
    move.l  #0x12345678,%d4
    move.l  %a1,-(%sp)
    move.l  (%sp)+,%a6
    movea.l %d0,%a1
    movea.l #0x12345678,%a2
    movea.l (16,%a3),%sp
    movea.w %d1,%a3
    movea.w #-2,%a4
    movea.w (%a5)+,%a5
    moveq   #-1,%d0
    moveq   #0,%d1
    moveq   #127,%d7

| ---- single-operand operations and status-register moves
    negx.b  %d0
    negx.w  (%a0)
    negx.l  -(%a1)
    move.w  %sr,%d0
    move.w  %sr,(%a1)
    clr.b   %d1
    clr.w   (%a2)+
    clr.l   0x2000.w
    move.w  %ccr,%d2
    move.w  %ccr,(4,%a0)
    neg.b   (%a3)
    neg.w   %d4
    neg.l   (8,%a4)
    move.w  %d0,%ccr
    move.w  #0x1f,%ccr
    not.b   %d5
    not.w   (%a5)
    not.l   0x12345678
    move.w  %d1,%sr
    move.w  #0x2700,%sr
    link.l  %a6,#-8
    link.l  %a0,#0x12345
    nbcd    %d0
    nbcd    (%a0)+
    bkpt    #3
    swap    %d7
    pea     (%a0)
    pea     (16,%pc)
    pea     0x1234.l
    ext.w   %d1
    movem.w %d0-%d3,-(%sp)
    movem.w %d0/%a1,(%a2)
    ext.l   %d2
    movem.l %d0-%d7/%a0-%a6,-(%sp)
    movem.l %d5/%a3,(8,%a1)
    extb.l  %d3
    tst.b   %d0
    tst.w   %a0
    tst.l   (16,%pc)
    tst.b   #1
    tst.l   (%a1)+
    tas     %d0
    tas     (%a1)
    illegal
    mulu.l  %d0,%d1
    muls.l  %d0,%d2:%d1
    mulu.l  #3,%d1
    mulu.l  (%a0),%d4:%d5
    divs.l  %d0,%d1
    divsl.l %d0,%d2:%d1
    divu.l  %d0,%d2:%d1
    divu.l  (4,%a1),%d3
    movem.w (%sp)+,%d0-%d3
    movem.w (16,%pc),%a0/%a2
    movem.l (%sp)+,%d0-%d1/%a5
    movem.l (%a0),%d0-%d7/%a0-%a7

| ---- line-4 control instructions
    trap    #0
    trap    #15
    link.w  %a6,#-4
    link.w  %a5,#0x7fff
    unlk    %a6
    move.l  %a0,%usp
    move.l  %usp,%a3
    reset
    nop
    stop    #0x2700
    rte
    rtd     #4
    rts
    trapv
    rtr
    movec   %vbr,%d0
    movec   %cacr,%a1
    movec   %sfc,%d2
    movec   %urp,%d3
    movec   %d1,%cacr
    movec   %a2,%vbr
    movec   %d3,%tc
    movec   %d4,%itt0
    movec   %d5,%dtt1
    movec   %a6,%msp
    movec   %d7,%isp
    movec   %d0,%srp
    jsr     (%a0)
    jsr     (16,%pc)
    jsr     0x1000.w
    jsr     (4,%a1,%d2.l)
    chk.l   (%a0),%d1
    chk.l   #100,%d2
    chk.w   %d3,%d4
    chk.w   (%a1)+,%d5
    jmp     (%a2)
    jmp     0x12345678
    jmp     (2,%pc,%d0.w)
    lea     (%a0),%a1
    lea     (16,%a1),%a2
    lea     (-16,%pc),%a3
    lea     ([0x20,%a0],%d0.w,4),%a4
    lea     0x1234.w,%a5

| ---- quick forms, Scc, DBcc, TRAPcc
    addq.w  #1,%a0
    addq.l  #8,%a1
    addq.b  #1,%d0
    addq.w  #4,(%a0)
    addq.l  #8,(16,%a1)
    subq.w  #2,%a2
    subq.l  #7,%sp
    subq.b  #3,-(%a3)
    subq.w  #8,%d4
    subq.l  #1,0x2000.w
    st      %d0
    sf      (%a0)
    shi     %d1
    sls     (%a1)+
    scc     %d2
    scs     -(%a2)
    sne     %d3
    seq     (16,%a3)
    svc     %d4
    svs     0x1000.w
    spl     %d5
    smi     %d6
    sge     %d7
    slt     (%a4)
    sgt     %d0
    sle     %d1
dbloop:
    dbt     %d0,dbloop
    dbra    %d1,dbloop
    dbhi    %d2,dbloop
    dbne    %d3,dbnext
    dbeq    %d4,dbnext
    dbge    %d5,dbloop
    dble    %d6,dbnext
dbnext:
    trapeq.w #1
    trapne.l #0x12345678
    traple
    trapt
    trapf.w #0x8000

| ---- branches of every size and condition
br0:
    bsr.w   br0
    bsr.s   br1
    bsr.l   br0
    bra.w   br1
    bra.s   br1
    bhi.s   br1
    bls.s   br0
    bcc.w   br1
    bcs.w   br0
    bne.s   br1
    beq.s   br1
    bvc.s   br1
    bvs.w   br0
    bpl.s   br1
    bmi.s   br0
    bge.w   br1
    blt.s   br1
    bgt.s   br0
    ble.l   br1
    bra.l   br0
br1:
    nop

| ---- line 8: OR, DIV, SBCD, PACK, UNPK
    or.b    %d1,%d0
    or.w    (%a0),%d1
    or.l    #0x10000,%d2
    or.w    (4,%pc),%d3
    divu.w  %d0,%d1
    divu.w  #3,%d2
    sbcd    %d0,%d1
    sbcd    -(%a0),-(%a1)
    or.b    %d2,(%a2)
    or.w    %d3,(%a3)+
    or.l    %d4,-(%a4)
    pack    %d0,%d1,#0x1234
    pack    -(%a0),-(%a1),#5
    unpk    %d2,%d3,#0x0303
    unpk    -(%a2),-(%a3),#3
    divs.w  (%a1),%d4
    divs.w  #-3,%d5

| ---- line 9: SUB, SUBA, SUBX
    sub.b   %d1,%d0
    sub.w   %a0,%d1
    sub.l   (8,%a1),%d2
    suba.w  %d0,%a1
    suba.w  #-1,%a2
    subx.b  %d0,%d1
    subx.l  -(%a0),-(%a1)
    subx.w  %d2,%d3
    sub.b   %d0,(%a0)
    sub.w   %d1,(%a1)+
    sub.l   %d2,0x1234.w
    suba.l  %a1,%a2
    suba.l  #0x10000,%sp

| ---- line B: CMP, CMPA, CMPM, EOR
    cmp.b   %d1,%d0
    cmp.w   %a0,%d1
    cmp.l   #0x12345678,%d2
    cmp.w   (16,%pc),%d3
    cmpa.w  %d0,%a1
    cmpa.w  #-1,%a1
    cmpa.l  (%a0)+,%a2
    cmpa.l  #0x10000,%a3
    cmpm.b  (%a0)+,(%a1)+
    cmpm.w  (%a2)+,(%a3)+
    cmpm.l  (%sp)+,(%a6)+
    eor.b   %d0,%d1
    eor.w   %d2,(%a0)
    eor.l   %d3,-(%a1)

| ---- line C: AND, MUL, ABCD, EXG
    and.b   %d1,%d0
    and.w   (%a0),%d1
    and.l   #0xff00ff00,%d2
    mulu.w  %d0,%d1
    mulu.w  #3,%d0
    abcd    %d0,%d1
    abcd    -(%a0),-(%a1)
    and.b   %d2,(%a2)
    and.w   %d3,(8,%a3)
    and.l   %d4,0x12345678
    exg     %d0,%d1
    exg     %a0,%a1
    exg     %d0,%a1
    muls.w  (%a1),%d2
    muls.w  #-2,%d3

| ---- line D: ADD, ADDA, ADDX
    add.b   %d1,%d0
    add.w   %a0,%d1
    add.l   (4,%a1,%d0.w),%d2
    adda.w  %d0,%a1
    adda.w  #0x7fff,%a2
    addx.b  %d0,%d1
    addx.l  -(%a0),-(%a1)
    addx.w  %d4,%d5
    add.b   %d0,(%a0)
    add.w   %d1,-(%a1)
    add.l   %d2,(%a2)+
    adda.l  %d3,%sp
    adda.l  #-4,%a0

| ---- shifts and rotates
    asr.b   #1,%d0
    asl.w   #8,%d1
    asl.l   #3,%d2
    lsr.b   #4,%d3
    lsl.l   #8,%d0
    roxr.w  #1,%d4
    roxl.l  #2,%d5
    ror.b   #7,%d6
    rol.w   #5,%d7
    asr.l   %d1,%d2
    asl.b   %d3,%d4
    lsr.w   %d5,%d6
    lsl.l   %d7,%d0
    roxr.b  %d1,%d2
    roxl.w  %d3,%d4
    ror.l   %d5,%d6
    rol.b   %d7,%d0
    asr.w   (%a0)
    asl.w   (16,%a1)
    lsr.w   (%a2)+
    lsl.w   -(%a3)
    roxr.w  0x1000.w
    roxl.w  (%a4)
    ror.w   (%a5,%d0.w)
    rol.w   0x12345678

| ---- bit fields
    bftst   (%a0){#0:#32}
    bftst   %d0{%d1:%d2}
    bfextu  %d0{#4:#8},%d1
    bfextu  (4,%pc){#1:#2},%d2
    bfchg   (%a0){#0:#1}
    bfexts  %d1{#31:#1},%d2
    bfclr   %d0{#0:#32}
    bfffo   (4,%a0){#2:%d3},%d4
    bfset   (%a0){%d1:#5}
    bfins   %d1,(%a0){%d2:%d3}
    bfins   %d7,0x1234.l{#8:#16}

| ---- floating point: general, conditional, save and restore
    fmove.x %fp0,%fp1
    fadd.l  %d0,%fp1
    fmove.s (%a0),%fp2
    fmove.l #3,%fp0
    fmove.s #0x3fc00000,%fp3
    fmove.x %fp0,(%a0)
    fmove.d (8,%a1),%fp4
    fsub.x  (%a0)+,%fp5
    fmul.w  %d1,%fp6
    fdiv.b  -(%a2),%fp7
    fsqrt.x %fp1
    fabs.x  %fp2,%fp3
    ftst.x  %fp0
    fcmp.d  (%a0),%fp1
    fsgldiv.x %fp1,%fp2
    fmovem.x %fp0-%fp7,-(%sp)
    fmovem.x (%a0)+,%fp0-%fp3
    fmove.l %fpcr,%d0
    fmove.l %d0,%fpcr
    fmovem.l (%a0),%fpcr/%fpsr/%fpiar
    fmove.w #3,%fp0
    fmove.d #0r1.5,%fp0
    fmove.x #0r1.5,%fp0
fbloop:
    fdbeq   %d0,fbloop
    fdbne   %d1,fbloop
    fseq    %d0
    fsne    (%a0)
    fsgt    (16,%a1)
    fbeq    fbloop
    fbne    fbnext
    fbf     fbloop
    fbeq.l  fbloop
fbnext:
    | The listing reads FTRAPcc operands as instructions, so the operands are NOP words.
    ftrapeq.w #0x4e71
    ftrapne.l #0x4e714e71
    ftrapgt
    fsave   -(%sp)
    fsave   (%a0)
    fsave   (16,%a1)
    frestore (%sp)+
    frestore (%a0)
    frestore (4,%pc)

| ---- 68040 caches, MOVE16, MMU
    cinvl   %bc,(%a0)
    cinvl   %dc,(%a1)
    cinvp   %ic,(%a2)
    cinva   %nc
    cinva   %bc
    cpushl  %dc,(%a3)
    cpushp  %bc,(%a4)
    cpusha  %ic
    move16  (%a0)+,(%a1)+
    move16  (%a2)+,0x1000
    move16  0x2000,(%a3)+
    move16  (%a4),0x3000
    move16  0x4000,(%a5)
    pflushn (%a0)
    pflush  (%a1)
    pflushan
    pflusha
    ptestw  (%a2)
    ptestr  (%a3)

| ---- the line-A trap and the emulator's own opcodes
    .short  0xa000
    .short  0xafff
    .short  0x7100
    .short  0x712a
    .short  0x71ff
    .short  0x7300
    .short  0x7301
    nop
