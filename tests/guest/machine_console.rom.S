| Console trap, native features from supervisor and user mode, and the register dump, as a bootable ROM
| image. It prints its results through the console trap (the VT52 filter's cases on their own lines),
| leaves the native-feature results in registers for the final monitor dump, and ends with
| EMULOP_RETURN.
|   d2 id "NF_NAME"          d3 id "nf_Version"       d4 id "NF_STDERR"      d5 id "NF_SHUTDOWN"
|   d6 id "NF_NAMEX"         d7 NF_NAME(0), 16 bytes  a1 NF_NAME(0), 4 bytes  a2 NF_NAME(7), 32 bytes
|   a3 NF_VERSION(5)         a4 NF_STDERR, 3,000 characters               a5 NF_NAME(0) from user mode
|   a6 NF_VERSION(0) from user mode  d1 the PC stacked by the privilege violation
| In user mode it also prints through NF_STDERR.
#include "machine.inc"

    .equ    STACK_TOP, 0x20000
    .equ    USER_STACK, 0x18000
    .equ    BUF, 0x12000
    .equ    SAVED_PC, 0x11000

    ROM_START STACK_TOP
    lea     hello,%a0
    bsr     puts
    lea     filter,%a0
    bsr     puts

    NF_ID   name_nf_name
    move.l  %d0,%d2
    NF_ID   name_nf_version
    move.l  %d0,%d3
    NF_ID   name_nf_stderr
    move.l  %d0,%d4
    NF_ID   name_nf_shutdown
    move.l  %d0,%d5
    NF_ID   name_too_long
    move.l  %d0,%d6

    | NF_NAME(0) into 16 bytes, then into 4 bytes; NF_NAME(7); NF_VERSION(5).
    pea     16.w
    pea     BUF
    move.l  %d2,-(%sp)
    jsr     nf_call
    lea     12(%sp),%sp
    move.l  %d0,%d7
    lea     name_is,%a0
    bsr     put_buf

    pea     4.w
    pea     BUF
    move.l  %d2,-(%sp)
    jsr     nf_call
    lea     12(%sp),%sp
    movea.l %d0,%a1
    lea     short_is,%a0
    bsr     put_buf

    pea     32.w
    pea     BUF
    move.l  %d2,%d0
    addq.l  #7,%d0
    move.l  %d0,-(%sp)
    jsr     nf_call
    lea     12(%sp),%sp
    movea.l %d0,%a2

    move.l  %d3,%d0
    addq.l  #5,%d0
    move.l  %d0,-(%sp)
    jsr     nf_call
    lea     4(%sp),%sp
    movea.l %d0,%a3

    | NF_NAME(1): the long name.
    pea     128.w
    pea     BUF
    move.l  %d2,%d0
    addq.l  #1,%d0
    move.l  %d0,-(%sp)
    jsr     nf_call
    lea     12(%sp),%sp
    lea     long_is,%a0
    bsr     put_buf

    | NF_STDERR: a short line, then 3,000 characters of which 2,047 arrive.
    pea     to_stderr
    move.l  %d4,-(%sp)
    jsr     nf_call
    lea     8(%sp),%sp
    pea     long_text
    move.l  %d4,-(%sp)
    jsr     nf_call
    lea     8(%sp),%sp
    movea.l %d0,%a4
    pea     stderr_end
    move.l  %d4,-(%sp)
    jsr     nf_call
    lea     8(%sp),%sp

    | User mode: NF_NAME and NF_VERSION work there, NF_SHUTDOWN is a privilege violation.
    move.l  #privilege_violation,0x20.w
    lea     USER_STACK,%a0
    move.l  %a0,%usp
    move.w  #0x0000,%sr
    pea     16.w
    pea     BUF
    move.l  %d2,-(%sp)
    jsr     nf_call
    lea     12(%sp),%sp
    movea.l %d0,%a5
    move.l  %d3,-(%sp)
    jsr     nf_call
    lea     4(%sp),%sp
    movea.l %d0,%a6
    pea     user_stderr
    move.l  %d4,-(%sp)
    jsr     nf_call
    lea     8(%sp),%sp
    move.l  %a6,%d0
    move.l  %d5,-(%sp)
    jsr     nf_call
    | Not reached: the shutdown would have ended the program.
    .word   0x7150

privilege_violation:
    move.l  2(%sp),SAVED_PC
    lea     STACK_TOP,%sp
    lea     user_is,%a0
    bsr     put_buf
    lea     refused,%a0
    bsr     puts
    | D0 still holds NF_VERSION's result: the refused call changed nothing. D1 is the stacked PC.
    move.l  SAVED_PC,%d1
monitor:
    .word   EMULOP_MONITOR
    lea     bye,%a0
    bsr     puts
    .word   EMULOP_RETURN

| The text at A0, the text at BUF and a newline.
put_buf:
    bsr     puts
    lea     BUF,%a0
    bsr     puts
    lea     newline,%a0
    bra     puts

    MACHINE_ROUTINES

hello:      .asciz  "Hello from the console trap\n"
| ESC Y row column, then A; ESC p space x ESC q space; ESC z then a space.
filter:     .ascii  "[\033Y\041\042A]\n"
            .ascii  "[\033p x\033q ]\n"
            .asciz  "[\033z ]\n"
name_nf_name:     .asciz "NF_NAME"
name_nf_version:  .asciz "nf_Version"
name_nf_stderr:   .asciz "NF_STDERR"
name_nf_shutdown: .asciz "NF_SHUTDOWN"
name_too_long:    .asciz "NF_NAMEX"
name_is:    .asciz  "name: "
short_is:   .asciz  "short: "
long_is:    .asciz  "long: "
user_is:    .asciz  "user: "
newline:    .asciz  "\n"
refused:    .asciz  "NF_SHUTDOWN refused in user mode\n"
bye:        .asciz  "bye\n"
to_stderr:  .asciz  "stderr says hi\n"
stderr_end: .asciz  "\nstderr end\n"
user_stderr: .asciz "stderr from user mode\n"
long_text:  .fill   3000, 1, 'x'
            .byte   0
            .even
