| Code snippets for the data-movement and program-flow tests. Each snippet runs from NAME to NAME_end;
| the tests copy it to the code address, set up registers and memory, and run it to its end (or for a
| fixed number of steps). Encodings that the assembler would not produce are written as words.

    .text
    .globl _start
_start:

#define SNIP(name) name:
#define END(name) name##_end:

| ---- MOVE, MOVEA, MOVEQ ----
SNIP(move_b_predec)
    move.b  %d0,-(%a7)
    move.b  %d0,-(%a6)
END(move_b_predec)

SNIP(move_b_postinc)
    move.b  (%a7)+,%d1
    move.b  (%a6)+,%d2
END(move_b_postinc)

SNIP(move_keep_upper)
    move.b  %d1,%d0
    move.w  %d1,%d2
    move.w  %a0,%d3
END(move_keep_upper)

SNIP(movea_w_imm)
    movea.w #0x8000,%a0
END(movea_w_imm)

SNIP(moveq_neg)
    moveq   #-1,%d0
END(moveq_neg)

SNIP(moveq_zero)
    moveq   #0,%d0
END(moveq_zero)

SNIP(move_l_areg_predec_self)
    move.l  %a0,-(%a0)
END(move_l_areg_predec_self)

SNIP(move_l_postinc_ind)
    move.l  (%a0)+,(%a0)
END(move_l_postinc_ind)

SNIP(move_l_postinc_predec)
    move.l  (%a0)+,-(%a0)
END(move_l_postinc_predec)

SNIP(movea_l_postinc_self)
    movea.l (%a0)+,%a0
END(movea_l_postinc_self)

SNIP(move_b_imm_lowbyte)
    .word   0x103c, 0xab12          | move.b #imm,d0 with 0xab in the upper byte of the word
END(move_b_imm_lowbyte)

SNIP(move_l_abs_abs)
    move.l  (0x20000).l,(0x20010).l
END(move_l_abs_abs)

SNIP(move_w_brief_d16)
    move.w  (4,%a0,%d1.w*2),(6,%a1)
END(move_w_brief_d16)

SNIP(move_w_full_d16)
    move.w  (0x10000,%a0,%d1.w*4),(6,%a1)
END(move_w_full_d16)

SNIP(move_w_indirect_d16)
    move.w  ([0x10,%a0],%d1.w*2,4),(6,%a1)
END(move_w_indirect_d16)

SNIP(move_pcrel)
    move.w  (move_pcrel_data,%pc),%d0
    move.w  (move_pcrel_data,%pc,%d1.w),%d2
    bra.s   move_pcrel_end
move_pcrel_data:
    .word   0x1234, 0x5678
END(move_pcrel)

| MOVE.W (A0)+,(d16,A1): the fault tests place it with its displacement in a missing page, or with the
| destination in a write-protected one.
SNIP(move_postinc_d16)
    move.w  (%a0)+,(0x10,%a1)
END(move_postinc_d16)

SNIP(move_w_predec_dreg)
    move.w  -(%a0),%d0
END(move_w_predec_dreg)

SNIP(move_l_dreg_postinc)
    move.l  %d0,(%a0)+
END(move_l_dreg_postinc)

| ---- MOVEM ----
SNIP(movem_empty)
    .word   0x4cd8, 0x0000          | movem.l (a0)+,<nothing>
    .word   0x48e0, 0x0000          | movem.l <nothing>,-(a0)
    .word   0x4cd0, 0x0000          | movem.l (a0),<nothing>
END(movem_empty)

SNIP(movem_predec_self)
    movem.l %d0/%a0,-(%a0)
END(movem_predec_self)

SNIP(movem_w_push_pop)
    movem.w %d0/%d1,-(%a7)
    moveq   #0,%d0
    moveq   #0,%d1
    movem.w (%a7)+,%d0/%d1
END(movem_w_push_pop)

SNIP(movem_w_postinc_base)
    movem.w (%a0)+,%a0
END(movem_w_postinc_base)

SNIP(movem_l_ind_base)
    movem.l (%a0),%a0/%a1
END(movem_l_ind_base)

SNIP(movem_w_sext)
    movem.w (%a1),%d3
END(movem_w_sext)

SNIP(movem_pcrel)
    movem.l (6,%pc),%d0
    bra.s   movem_pcrel_end
    .word   0x4e71
    .long   0xcafef00d              | at the MOVEM + 4 + 6
END(movem_pcrel)

SNIP(movem_store_ctl)
    movem.l %d0-%d1/%a0/%a7,(0x10,%a2)
END(movem_store_ctl)

SNIP(movem_store_predec4)
    movem.l %d0-%d3,-(%a7)
END(movem_store_predec4)

SNIP(movem_load_ind)
    movem.l (%a0),%d0/%a0/%a1
END(movem_load_ind)

SNIP(movem_load_postinc)
    movem.l (%a0)+,%d0/%a0/%a1
END(movem_load_postinc)

SNIP(movem_load_d16)
    movem.l (-4,%a0),%d0/%a0/%a1
END(movem_load_d16)

SNIP(movem_load_index)
    movem.l (0,%a2,%d1.l),%d0-%d2
END(movem_load_index)

| ---- moves of SR and CCR ----
SNIP(move_from_sr_d0)
    move.w  %sr,%d0
END(move_from_sr_d0)

SNIP(move_from_ccr_d0)
    move.w  %ccr,%d0
END(move_from_ccr_d0)

SNIP(move_from_sr_predec)
    move.w  %sr,-(%a7)
END(move_from_sr_predec)

SNIP(move_from_sr_ind)
    move.w  %sr,(%a0)
END(move_from_sr_ind)

SNIP(move_postinc_to_sr)
    move.w  (%a7)+,%sr
END(move_postinc_to_sr)

SNIP(move_imm_to_ccr)
    .word   0x44fc, 0xff1f          | move #0xff1f,ccr
END(move_imm_to_ccr)

SNIP(move_dreg_to_ccr)
    move.w  %d1,%ccr
END(move_dreg_to_ccr)

SNIP(move_ind_to_ccr)
    move.w  (%a0),%ccr
END(move_ind_to_ccr)

SNIP(move_imm_to_sr)
    move.w  #0x8000,%sr
END(move_imm_to_sr)

| ---- conditional instructions ----
SNIP(scc_all)
    st      (%a0)+
    sf      (%a0)+
    shi     (%a0)+
    sls     (%a0)+
    scc     (%a0)+
    scs     (%a0)+
    sne     (%a0)+
    seq     (%a0)+
    svc     (%a0)+
    svs     (%a0)+
    spl     (%a0)+
    smi     (%a0)+
    sge     (%a0)+
    slt     (%a0)+
    sgt     (%a0)+
    sle     (%a0)+
END(scc_all)

SNIP(shi_dreg)
    shi     %d3
END(shi_dreg)

SNIP(seq_predec_a7)
    seq     -(%a7)
END(seq_predec_a7)

SNIP(seq_postinc_a6)
    seq     (%a6)+
END(seq_postinc_a6)

SNIP(seq_ind)
    seq     (%a0)
END(seq_ind)

SNIP(dbf_self)
    .word   0x51c8, 0xfffe          | dbf d0,* (the displacement word counts from itself)
END(dbf_self)

SNIP(dbeq_self)
    .word   0x57c8, 0xfffe          | dbeq d0,*
END(dbeq_self)

SNIP(dbf_loop)
    move.b  (%a0)+,(%a1)+
    dbf     %d0,dbf_loop
END(dbf_loop)

SNIP(bra_self)
    .word   0x60fe
END(bra_self)

SNIP(bne_b_fwd)
    .word   0x6606
END(bne_b_fwd)

SNIP(beq_w_back)
    .word   0x6700, 0xfff0
END(beq_w_back)

SNIP(bne_l_not_taken)
    .word   0x66ff, 0x0000, 0x1000
END(bne_l_not_taken)

SNIP(bsr_b)
    .word   0x6104
END(bsr_b)

SNIP(bsr_w)
    .word   0x6100, 0x0010
END(bsr_w)

SNIP(bsr_l)
    .word   0x61ff, 0x0001, 0x0000
END(bsr_l)

SNIP(trapeq_w)
    trapeq.w #0x1234
END(trapeq_w)

SNIP(trapf_l)
    trapf.l #0x12345678
END(trapf_l)

SNIP(trapt_plain)
    trapt
END(trapt_plain)

| ---- program control and system instructions ----
SNIP(chk_w_dreg)
    chk.w   %d1,%d0
END(chk_w_dreg)

SNIP(chk_l_imm)
    chk.l   #0x10000,%d0
END(chk_l_imm)

SNIP(chk_w_postinc)
    chk.w   (%a0)+,%d0
END(chk_w_postinc)

SNIP(lea_modes)
    lea     (0x8000).w,%a0
    lea     (-2,%a1),%a2
    lea     (lea_modes,%pc),%a3
    lea     (2,%a1,%d1.l*8),%a4
END(lea_modes)

SNIP(link_a7)
    link    %a7,#-8
END(link_a7)

SNIP(link_l)
    link.l  %a6,#-0x10000
END(link_l)

SNIP(unlk_a7)
    unlk    %a7
END(unlk_a7)

SNIP(link_unlk)
    link    %a6,#-16
    unlk    %a6
END(link_unlk)

SNIP(pea_a7)
    pea     (%a7)
END(pea_a7)

SNIP(pea_ind)
    pea     (%a0)
END(pea_ind)

SNIP(jsr_a7)
    jsr     (%a7)
END(jsr_a7)

SNIP(jsr_ind)
    jsr     (%a0)
END(jsr_ind)

SNIP(jsr_idx)
    jsr     (2,%a0,%d1.w)
END(jsr_idx)

SNIP(jmp_pcidx)
    jmp     (jmp_pcidx,%pc,%d1.w)
END(jmp_pcidx)

SNIP(link_a6)
    link    %a6,#-4
END(link_a6)

SNIP(trap_15)
    trap    #15
END(trap_15)

SNIP(trapv_plain)
    trapv
END(trapv_plain)

SNIP(bkpt_0)
    bkpt    #0
END(bkpt_0)

SNIP(move_to_usp)
    move.l  %a0,%usp
END(move_to_usp)

SNIP(usp_roundtrip)
    move.l  %a0,%usp
    move.l  %usp,%a1
END(usp_roundtrip)

SNIP(reset_plain)
    reset
END(reset_plain)

SNIP(nop_plain)
    nop
END(nop_plain)

SNIP(stop_2000)
    stop    #0x2000
END(stop_2000)

SNIP(stop_0000)
    stop    #0x0000
END(stop_0000)

SNIP(rte_plain)
    rte
END(rte_plain)

SNIP(rtd_neg4)
    rtd     #-4
END(rtd_neg4)

SNIP(rts_plain)
    rts
END(rts_plain)

SNIP(rtr_plain)
    rtr
END(rtr_plain)

SNIP(movec_bad)
    .word   0x4e7a, 0x0808          | movec with an unassigned control register
END(movec_bad)

SNIP(movec_vbr)
    movec   %d0,%vbr
    movec   %vbr,%d1
END(movec_vbr)

SNIP(movec_isp)
    movec   %d0,%isp
    movec   %isp,%d1
END(movec_isp)

SNIP(movec_cacr)
    movec   %d0,%cacr
    movec   %cacr,%a2
END(movec_cacr)

| ---- pseudo-instructions ----
SNIP(emulop_return)
    .word   0x7100
END(emulop_return)

SNIP(emulop_f5)
    .word   0x71f5
END(emulop_f5)

SNIP(emulop_reset)
    .word   0x7102
END(emulop_reset)

SNIP(natfeat_id)
    .word   0x7300
END(natfeat_id)

SNIP(natfeat_call)
    .word   0x7301
END(natfeat_call)

SNIP(line7_7302)
    .word   0x7302
END(line7_7302)

SNIP(line7_7200)
    .word   0x7200
END(line7_7200)
