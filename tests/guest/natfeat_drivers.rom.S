| The guest-driver native features from a guest: a DEBUGPRINTF line on standard error, the bootstrap
| file loaded and printed with its arguments and boot drive, the root sector of partition image 0 read
| through XHDI and one record written back. Ends with EMULOP_RETURN.
|   "boot XXXXXXXX: <file>"   the bytes loaded, then the loaded text
|   "args <args>" "drive XXXXXXXX"
|   "root XXXXXXXX XXXXXXXX"  XHReadWrite's result and the disk size in the root sector at 0x1C2
|   "wrote XXXXXXXX"          XHReadWrite's result for record 1
#include "machine.inc"

    .equ    LOADED, 0x30000
    .equ    ARGBUF, 0x32000
    .equ    SECTOR, 0x34000

    ROM_START 0x20000
    NF_ID   n_debugprintf
    move.l  %d0,%d7
    pea     0x2A.w
    pea     guest_word
    pea     -42.w
    pea     format
    move.l  %d7,-(%sp)
    jsr     nf_call
    lea     20(%sp),%sp

    | BOOTSTRAP 0: load the file; 2: the arguments; 1: the drive.
    NF_ID   n_bootstrap
    move.l  %d0,%d7
    clr.l   LOADED
    pea     4096.w
    pea     LOADED
    move.l  %d7,-(%sp)
    jsr     nf_call
    lea     12(%sp),%sp
    move.l  %d0,%d3
    lea     LOADED,%a0
    clr.b   (%a0,%d3.l)
    lea     t_boot,%a0
    bsr     put_result
    lea     t_colon,%a0
    bsr     puts
    lea     LOADED,%a0
    bsr     puts

    pea     64.w
    pea     ARGBUF
    move.l  %d7,%d0
    addq.l  #2,%d0
    move.l  %d0,-(%sp)
    jsr     nf_call
    lea     12(%sp),%sp
    lea     t_args,%a0
    bsr     puts
    lea     ARGBUF,%a0
    bsr     puts
    lea     newline,%a0
    bsr     puts

    move.l  %d7,%d0
    addq.l  #1,%d0
    move.l  %d0,-(%sp)
    jsr     nf_call
    lea     4(%sp),%sp
    move.l  %d0,%d3
    lea     t_drive,%a0
    bsr     put_result
    lea     newline,%a0
    bsr     puts

    | Record 0, read.
    NF_ID   n_xhdi
    move.l  %d0,%d7
    moveq   #0,%d4
    moveq   #0,%d5
    bsr     xhdi_rw
    lea     t_root,%a0
    bsr     put_result
    lea     space,%a0
    bsr     puts
    move.l  SECTOR+0x1C2,%d0
    bsr     puthex
    lea     newline,%a0
    bsr     puts

    | Record 1 (the image's first block) := 128 copies of "XHDI".
    lea     SECTOR,%a1
    move.w  #127,%d3
1:  move.l  #0x58484449,(%a1)+
    dbra    %d3,1b
    moveq   #1,%d4
    moveq   #1,%d5
    bsr     xhdi_rw
    lea     t_wrote,%a0
    bsr     put_result
    lea     newline,%a0
    bsr     puts
    .word   EMULOP_RETURN

| XHDI 10 (XHReadWrite) through the id in D7: major 8, minor 0, D4 = 0 read / 1 write, record D5, one
| record at SECTOR; D3 = the result.
xhdi_rw:
    pea     SECTOR
    pea     1.w
    move.l  %d5,-(%sp)
    move.l  %d4,-(%sp)
    pea     0.w
    pea     8.w
    move.l  %d7,%d0
    addi.l  #10,%d0
    move.l  %d0,-(%sp)
    jsr     nf_call
    lea     28(%sp),%sp
    move.l  %d0,%d3
    rts

| The text at A0, then D3 as 8 hex digits.
put_result:
    bsr     puts
    move.l  %d3,%d0
    bra     puthex

    MACHINE_ROUTINES

n_debugprintf: .asciz "DEBUGPRINTF"
n_bootstrap: .asciz "BOOTSTRAP"
n_xhdi:     .asciz  "XHDI"
format:     .asciz  "debug %d %s %04x\n"
guest_word: .asciz  "from the guest"
t_boot:     .asciz  "boot "
t_colon:    .asciz  ": "
t_args:     .asciz  "args "
t_drive:    .asciz  "drive "
t_root:     .asciz  "root "
t_wrote:    .asciz  "wrote "
space:      .asciz  " "
newline:    .asciz  "\n"
            .even
