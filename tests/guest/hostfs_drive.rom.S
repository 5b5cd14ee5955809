| A MiNT driver's road through HOSTFS: the drive map, native init of "u:\e" under drive 4, its root, a
| file made, opened, written and closed, looked up in mixed case, read back by its own name, and the
| root listed. Ends with EMULOP_RETURN. Console lines:
|   "map XXXXXXXX" "init XXXXXXXX" "root XXXXXXXX" "creat XXXXXXXX" "open XXXXXXXX" "write XXXXXXXX"
|   "close XXXXXXXX" "lookup XXXXXXXX" (of Hello.Txt) "read XXXXXXXX: <the bytes read>"
|   "entry <name>" per entry of the root, then "end XXXXXXXX" (readdir's last result)
#include "machine.inc"

    .equ    ROOTC, 0x30000              | fcookies, 12 bytes each
    .equ    FILEC, 0x30010
    .equ    LOOKC, 0x30020
    .equ    ENTC, 0x30030
    .equ    FILEPTR, 0x30100            | 32 bytes: links, flags, handle, then the fcookie at 12
    .equ    DIRREC, 0x30200             | 32 bytes: the fcookie, index, flags, the handle at 18
    .equ    BUF, 0x31000

    .equ    LOOKUP, 4
    .equ    CREATE, 5
    .equ    OPENDIR, 16
    .equ    READDIR, 17
    .equ    CLOSEDIR, 19
    .equ    OPEN, 34
    .equ    WRITE, 35
    .equ    READ, 36
    .equ    CLOSE, 40

    ROM_START 0x20000
    NF_ID   n_hostfs
    move.l  %d0,%d7

    moveq   #1,%d0                      | drive map
    bsr     call
    lea     t_map,%a0
    bsr     put_line

    clr.l   -(%sp)                      | DEVDRV
    clr.l   -(%sp)                      | FILESYS
    pea     1.w                         | case-insensitive, unless [HOSTFS] says otherwise
    pea     empty                       | host root: taken from [HOSTFS] E
    pea     mount_point
    pea     4.w
    moveq   #2,%d0                      | native init
    bsr     call
    lea     24(%sp),%sp
    lea     t_init,%a0
    bsr     put_line

    pea     ROOTC
    pea     4.w
    moveq   #3,%d0                      | root
    bsr     call
    addq.l  #8,%sp
    lea     t_root,%a0
    bsr     put_line

    pea     FILEC
    clr.l   -(%sp)                      | attribute
    pea     0644
    pea     n_file
    pea     ROOTC
    moveq   #CREATE,%d0
    bsr     call
    lea     20(%sp),%sp
    lea     t_creat,%a0
    bsr     put_line

    lea     FILEC,%a1
    move.w  #0x0201,%d1                 | O_WRONLY | O_CREAT
    bsr     open_file
    lea     t_open,%a0
    bsr     put_line

    pea     text_end - text
    pea     text
    pea     FILEPTR
    moveq   #WRITE,%d0
    bsr     call
    lea     12(%sp),%sp
    lea     t_write,%a0
    bsr     put_line
    bsr     close_file
    lea     t_close,%a0
    bsr     put_line

    pea     LOOKC
    pea     n_upper
    pea     ROOTC
    moveq   #LOOKUP,%d0
    bsr     call
    lea     12(%sp),%sp
    lea     t_lookup,%a0
    bsr     put_line

    | Read back through a lookup of the file's own name.
    pea     LOOKC
    pea     n_file
    pea     ROOTC
    moveq   #LOOKUP,%d0
    bsr     call
    lea     12(%sp),%sp
    lea     LOOKC,%a1
    clr.w   %d1                         | O_RDONLY
    bsr     open_file
    pea     64.w
    pea     BUF
    pea     FILEPTR
    moveq   #READ,%d0
    bsr     call
    lea     12(%sp),%sp
    lea     BUF,%a0
    clr.b   (%a0,%d0.l)
    lea     t_read,%a0
    bsr     puts_result
    lea     t_colon,%a0
    bsr     puts
    lea     BUF,%a0
    bsr     puts
    lea     newline,%a0
    bsr     puts
    bsr     close_file

    | The root's entries, MiNT style: the inode, then the name.
    lea     DIRREC,%a1
    moveq   #7,%d1
1:  clr.l   (%a1)+
    dbra    %d1,1b
    move.l  ROOTC,DIRREC
    move.l  ROOTC+4,DIRREC+4
    move.l  ROOTC+8,DIRREC+8
    clr.l   -(%sp)
    pea     DIRREC
    moveq   #OPENDIR,%d0
    bsr     call
    addq.l  #8,%sp
2:  pea     ENTC
    pea     64.w
    pea     BUF
    pea     DIRREC
    moveq   #READDIR,%d0
    bsr     call
    lea     16(%sp),%sp
    tst.l   %d0
    bne     3f
    lea     t_entry,%a0
    bsr     puts
    lea     BUF+4,%a0
    bsr     puts
    lea     newline,%a0
    bsr     puts
    bra     2b
3:  lea     t_end,%a0
    bsr     put_line
    pea     DIRREC
    moveq   #CLOSEDIR,%d0
    bsr     call
    addq.l  #4,%sp
    .word   EMULOP_RETURN

| Sub-function D0 of HOSTFS (id in D7) with the parameters pushed before the return address.
call:
    add.l   %d7,%d0
    move.l  (%sp)+,%a2                  | the return address
    move.l  %d0,-(%sp)
    jsr     nf_call
    addq.l  #4,%sp
    move.l  %a2,-(%sp)
    rts

| FILEPTR := links 0, open mode D1, the fcookie at A1; then open.
open_file:
    lea     FILEPTR,%a0
    clr.l   (%a0)
    move.w  %d1,2(%a0)
    clr.l   4(%a0)
    clr.l   8(%a0)
    move.l  (%a1)+,12(%a0)
    move.l  (%a1)+,16(%a0)
    move.l  (%a1)+,20(%a0)
    pea     FILEPTR
    moveq   #OPEN,%d0
    bsr     call
    addq.l  #4,%sp
    rts

close_file:
    pea     FILEPTR
    moveq   #CLOSE,%d0
    bsr     call
    addq.l  #4,%sp
    rts

| The text at A0, then D0 as 8 hex digits; put_line ends the line.
puts_result:
    move.l  %d0,%d3
    bsr     puts
    move.l  %d3,%d0
    bra     puthex
put_line:
    bsr     puts_result
    lea     newline,%a0
    bra     puts

    MACHINE_ROUTINES

n_hostfs:   .asciz  "HOSTFS"
mount_point: .asciz "u:\\e"
n_file:     .asciz  "hello.txt"
n_upper:    .asciz  "Hello.Txt"
text:       .ascii  "Hello, host!"
text_end:
empty:      .asciz  ""
t_map:      .asciz  "map "
t_init:     .asciz  "init "
t_root:     .asciz  "root "
t_creat:    .asciz  "creat "
t_open:     .asciz  "open "
t_write:    .asciz  "write "
t_close:    .asciz  "close "
t_lookup:   .asciz  "lookup "
t_read:     .asciz  "read "
t_entry:    .asciz  "entry "
t_end:      .asciz  "end "
t_colon:    .asciz  ": "
newline:    .asciz  "\n"
            .even
