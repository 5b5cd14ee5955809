| Entry of the FPU guest program: runs it and parks at `done`.
    .text
    .globl _start
_start:
    jsr     fpu_ops_main
    .globl  done
done:
    bra.s   done

| The printed results, NUL-terminated, outside the image.
    .globl  fpu_out
    .equ    fpu_out, 0x20000

    .section .note.GNU-stack,"",@progbits
