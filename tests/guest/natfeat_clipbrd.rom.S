| A guest clipboard driver on the CLIPBRD native feature: it prints the codes of the host's clipboard
| text, writes "caf" and 0x82 (e acute) to the clipboard, and then reads the clipboard at every VBL until
| another program has put the four letters "done" there (at most 1500 VBLs). Prints, then returns:
|   "read XX XX ..."  the codes of the host text found at start
|   "written"         once the write is done
|   "then XX XX ..."  the codes of the text that ended the wait
#include "machine.inc"

    .equ    TEXT, 0x20000
    .equ    VBLS, 0x10000
    .equ    ID, 0x10004

| CLIPBRD sub-function `sub` with `params` longs pushed before, the clipboard id 0 first; D0 = the result.
.macro CLIPBRD sub:req, params:req
    clr.l   -(%sp)
    NF_SUB  ID, \sub, \params+1
.endm

    ROM_START 0x8000
    clr.l   VBLS
    move.l  #vbl,0x70.w             | level 4 autovector
    NF_ID   n_clipbrd
    move.l  %d0,ID

    bsr     read_clip
    lea     t_read,%a0
    bsr     put_codes

    clr.l   -(%sp)                  | open for writing (mode 0)
    CLIPBRD 1, 1
    clr.l   -(%sp)                  | position 0, 4 bytes from `cafe`
    pea     4.w
    pea     cafe
    CLIPBRD 4, 3
    CLIPBRD 2, 0
    lea     t_written,%a0
    bsr     puts

poll:
    stop    #0x2300
    bsr     read_clip
    cmpi.l  #4,%d3
    bne     1f
    cmpi.l  #0x646F6E65,TEXT        | "done"
    beq     2f
1:  cmpi.l  #1500,VBLS
    blt     poll
2:  move.w  #0x2700,%sr
    lea     t_then,%a0
    bsr     put_codes
    .word   EMULOP_RETURN

vbl:
    addq.l  #1,VBLS
    rte

| Opens the clipboard for reading, reads up to 64 bytes to TEXT and closes it; D3 = the bytes read.
read_clip:
    pea     1.w
    CLIPBRD 1, 1
    clr.l   -(%sp)
    pea     64.w
    pea     TEXT
    CLIPBRD 3, 3
    move.l  %d0,%d3
    CLIPBRD 2, 0
    rts

| The text at A0, then the D3 bytes at TEXT as hex codes, each after a blank, and a newline.
put_codes:
    bsr     puts
    lea     TEXT,%a3
    move.l  %d3,%d4
    bra     2f
1:  lea     blank,%a0
    bsr     puts
    move.b  (%a3)+,%d0
    bsr     putbyte
2:  dbra    %d4,1b
    lea     newline,%a0
    bra     puts

    MACHINE_ROUTINES
    PUTBYTE_ROUTINE

n_clipbrd:  .asciz  "CLIPBRD"
cafe:       .byte   0x63, 0x61, 0x66, 0x82
t_read:     .asciz  "read"
t_written:  .asciz  "written\n"
t_then:     .asciz  "then"
blank:      .asciz  " "
newline:    .asciz  "\n"
            .even
