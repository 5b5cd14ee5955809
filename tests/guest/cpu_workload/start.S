| Entry of the integer workload in the guest: runs workload_run(bench_repeat), stores the checksum in
| bench_result and ends the CPU loop with the EMULOP_RETURN pseudo-instruction (0x7100).
    .text
    .globl  _start, bench_end
_start:
    move.l  bench_repeat, -(%sp)
    jsr     workload_run
    addq.l  #4, %sp
    move.l  %d0, bench_result
bench_end:
    .word   0x7100
1:  bra.s   1b

    .section .note.GNU-stack, "", %progbits

    .data
    .globl  bench_repeat, bench_result
bench_repeat:
    .long   1
bench_result:
    .long   0
