| The road an operating system takes to its desktop, as one bootable ROM, all interrupt-driven at once:
| VBL counted at level 4; the MFP with vector base 0x40 in software end-of-interrupt mode (VR 0x48), Timer C
| at 200 Hz, the keyboard ACIA on line 4 and the shared disk line 5. It resets the keyboard processor, sets
| the relative mouse, asks for the time of day, reads the clock chip, counts Timer C and VBL interrupts over
| two clock seconds, reads the first two sectors of the IDE master and the floppy boot sector (each waiting
| for the line-5 interrupt), sets 640x480 in four planes and draws a desktop: a dithered background, a
| window (black frame, blue title bar, white inside, the last three filled by the blitter with end masks)
| and a mouse cursor (plane 3 XORed) that follows the mouse packets. Lines through NF_STDERR:
|   reset f1
|   tod fc yy mm dd hh mm ss
|   rtc YY MM DD hh mm ss              clock registers 9, 8, 7, 4, 2, 0 in hex (year since 1968)
|   timer c NNNNNNNN vbl NNNNNNNN      interrupts in two clock seconds
|   ide XX.. (16 bytes) sig XXXX irq NNNNNNNN
|   floppy XX.. (16 bytes) sig XXXX status XX irq NNNNNNNN
|   ready
| then, for each keyboard processor byte or packet:
|   key XX
|   mouse XX XX XX at XXXX XXXX        the packet and the cursor's new position
| and on the release of 'q' (0x90) "quit" and NF_SHUTDOWN.
#include "machine.inc"
#include "ide.inc"
#include "floppy.inc"

    .equ    STACK_TOP, 0x20000
    .equ    SCREEN, 0x100000
    .equ    MFP, 0xFFFA00
    .equ    IERB, MFP + 0x09
    .equ    ISRB, MFP + 0x11
    .equ    IMRB, MFP + 0x15
    .equ    VR, MFP + 0x17
    .equ    TCDCR, MFP + 0x1D
    .equ    TCDR, MFP + 0x23
    .equ    ACIA_CTRL, 0xFFFC00
    .equ    RTC_ADDR, 0xFF8961
    .equ    RTC_DATA, 0xFF8963
    .equ    YM_SELECT, 0xFF8800
    .equ    YM_WRITE, 0xFF8802
    .equ    BLT, 0xFF8A00

    | Variables in RAM.
    .equ    TICKS, 0x10000          | Timer C interrupts (long)
    .equ    VBLS, 0x10004           | VBL interrupts (long)
    .equ    DISK_IRQS, 0x10008      | line-5 interrupts (long)
    .equ    RXCOUNT, 0x1000C        | keyboard processor bytes received (long)
    .equ    MOUSE_X, 0x10010        | cursor position (words)
    .equ    MOUSE_Y, 0x10012
    .equ    LINE, 0x10100           | the line being built
    .equ    SECTORS, 0x11000        | disk sectors read
    .equ    RXBUF, 0x12000          | received bytes, in order

    ROM_START STACK_TOP
    NF_ID   name_stderr
    move.l  %d0,%d7
    clr.l   TICKS
    clr.l   VBLS
    clr.l   DISK_IRQS
    clr.l   RXCOUNT
    move.l  #vbl,0x70.w
    move.l  #timer_c,0x45*4.w
    move.l  #acia,0x46*4.w
    move.l  #disk,0x47*4.w

    move.b  #0x48,VR
    move.b  #192,TCDR               | 38400 Hz / 192 = 200 Hz
    move.b  #0x50,TCDCR
    move.b  #0xE0,IERB              | channels 5 (Timer C), 6 (ACIA, line 4), 7 (disks, line 5)
    move.b  #0xE0,IMRB
    move.b  #0x03,ACIA_CTRL         | master reset
    move.b  #0x96,ACIA_CTRL         | receive interrupt on
    move.w  #0x2300,%sr             | VBL and the MFP

    | Keyboard processor: reset (reply F1), relative mouse, time of day.
    moveq   #0x80-256,%d0
    bsr     send
    moveq   #0x01,%d0
    bsr     send
    moveq   #1,%d0
    bsr     wait_rx
    lea     LINE,%a2
    lea     t_reset,%a0
    bsr     append
    move.b  RXBUF,%d0
    bsr     append_byte
    bsr     print_line
    moveq   #0x08,%d0
    bsr     send
    moveq   #0x1C,%d0
    bsr     send
    moveq   #8,%d0
    bsr     wait_rx
    lea     LINE,%a2
    lea     t_tod,%a0
    bsr     append
    lea     RXBUF+1,%a3
    moveq   #6,%d3
1:  move.b  (%a3)+,%d0
    bsr     append_byte
    dbra    %d3,1b
    bsr     print_line

    | The clock chip.
    lea     LINE,%a2
    lea     t_rtc,%a0
    bsr     append
    lea     rtc_regs,%a3
    moveq   #5,%d3
2:  move.b  (%a3)+,RTC_ADDR
    move.b  RTC_DATA,%d0
    bsr     append_byte
    dbra    %d3,2b
    bsr     print_line

    | Timer C and VBL interrupts between two changes of the clock's seconds, two seconds apart.
    bsr     rtc_seconds
    move.b  %d0,%d3
3:  bsr     rtc_seconds
    cmp.b   %d0,%d3
    beq     3b
    move.l  TICKS,%d4
    move.l  VBLS,%d5
    move.b  %d0,%d3
    moveq   #1,%d6
4:  bsr     rtc_seconds
    cmp.b   %d0,%d3
    beq     4b
    move.b  %d0,%d3
    dbra    %d6,4b
    move.l  TICKS,%d0
    sub.l   %d4,%d0
    move.l  VBLS,%d1
    sub.l   %d5,%d1
    move.l  %d1,%d5
    lea     LINE,%a2
    lea     t_timer,%a0
    bsr     append
    bsr     append_long
    lea     t_vbl,%a0
    bsr     append
    move.l  %d5,%d0
    bsr     append_long
    bsr     print_line

    | IDE master: READ SECTORS, LBA 0, two sectors, each announced by the line-5 interrupt.
    move.b  #0xE0,IDE_DRIVE_HEAD
    move.b  #2,IDE_COUNT
    clr.b   IDE_SECTOR
    clr.b   IDE_CYL_LO
    clr.b   IDE_CYL_HI
    move.l  DISK_IRQS,%d4
    move.b  #0x20,IDE_COMMAND
    lea     SECTORS,%a1
    moveq   #1,%d3
5:  addq.l  #1,%d4
    move.l  %d4,%d0
    bsr     wait_disk
    tst.b   IDE_STATUS              | releases the line
    move.w  #255,%d1
6:  move.w  IDE_DATA,%d0
    ror.w   #8,%d0                  | the disk's byte order
    move.w  %d0,(%a1)+
    dbra    %d1,6b
    dbra    %d3,5b
    lea     LINE,%a2
    lea     t_ide,%a0
    bsr     append
    bsr     append_sector
    bsr     print_line

    | Floppy A: READ SECTOR 1 of track 0 side 0 through the DMA chip.
    move.b  #14,YM_SELECT
    move.b  #0x05,YM_WRITE          | drive A, side 0
    move.l  #SECTORS,%d0
    DMA_ADDRESS
    move.w  #0x90,DMA_MODE          | sector count
    move.w  #1,DMA_DATA
    move.w  #0x84,DMA_MODE          | sector register
    move.w  #1,DMA_DATA
    move.l  DISK_IRQS,%d4
    move.w  #0x80,DMA_MODE
    move.w  #0x80,DMA_DATA          | READ SECTOR
    addq.l  #1,%d4
    move.l  %d4,%d0
    bsr     wait_disk
    move.w  #0x80,DMA_MODE
    move.w  DMA_DATA,%d6            | the status read releases the line
    lea     LINE,%a2
    lea     t_floppy,%a0
    bsr     append
    bsr     append_sector
    lea     t_status,%a0
    bsr     append
    move.b  %d6,%d0
    bsr     append_byte
    subq.l  #1,%a2
    bsr     print_line

    bsr     desktop
    lea     LINE,%a2
    lea     t_ready,%a0
    bsr     append
    bsr     print_line

    | The events, until 'q' is released. D3 = bytes taken, D4 = bytes still wanted by a mouse packet.
    move.l  RXCOUNT,%d3
    moveq   #0,%d4
events:
    cmp.l   RXCOUNT,%d3
    beq     events
    lea     RXBUF,%a3
    move.b  (%a3,%d3.l),%d5
    addq.l  #1,%d3
    tst.b   %d4
    bne     7f
    move.b  %d5,%d0
    andi.b  #0xFC,%d0
    cmpi.b  #0xF8,%d0
    beq     8f
    lea     LINE,%a2
    lea     t_key,%a0
    bsr     append
    move.b  %d5,%d0
    bsr     append_byte
    bsr     print_line
    cmpi.b  #0x90,%d5
    bne     events
    lea     LINE,%a2
    lea     t_quit,%a0
    bsr     append
    bsr     print_line
    move.w  #0x2700,%sr
    NF_SHUTDOWN name_shutdown
    .word   0x7150                  | not reached
8:  moveq   #2,%d4                  | a mouse header: two motion bytes follow
    bra     events
7:  subq.b  #1,%d4
    bne     events
    | The whole packet is in: header at D3-3, motion at D3-2 and D3-1.
    bsr     cursor                  | off at the old place
    move.b  -2(%a3,%d3.l),%d0
    ext.w   %d0
    add.w   %d0,MOUSE_X
    move.b  -1(%a3,%d3.l),%d0
    ext.w   %d0
    add.w   %d0,MOUSE_Y
    move.w  MOUSE_X,%d0
    move.w  #624,%d1
    bsr     clamp
    move.w  %d0,MOUSE_X
    move.w  MOUSE_Y,%d0
    move.w  #470,%d1
    bsr     clamp
    move.w  %d0,MOUSE_Y
    bsr     cursor                  | on at the new one
    lea     LINE,%a2
    lea     t_mouse,%a0
    bsr     append
    move.b  -3(%a3,%d3.l),%d0
    bsr     append_byte
    move.b  -2(%a3,%d3.l),%d0
    bsr     append_byte
    move.b  -1(%a3,%d3.l),%d0
    bsr     append_byte
    lea     t_at,%a0
    bsr     append
    move.w  MOUSE_X,%d0
    bsr     append_word
    move.w  MOUSE_Y,%d0
    bsr     append_word
    subq.l  #1,%a2
    bsr     print_line
    bra     events

| D0.w := D0.w limited to 0..D1.w.
clamp:
    tst.w   %d0
    bpl     1f
    moveq   #0,%d0
1:  cmp.w   %d1,%d0
    ble     2f
    move.w  %d1,%d0
2:  rts

| Sets 640x480 in four planes at SCREEN, its palette, and draws the desktop and the cursor.
desktop:
    movem.l %d0-%d7/%a0-%a1,-(%sp)
    lea     0xFF8200,%a1
    move.b  #(SCREEN >> 16) & 0xFF,0x01(%a1)
    move.b  #(SCREEN >> 8) & 0xFF,0x03(%a1)
    move.b  #SCREEN & 0xFF,0x0D(%a1)
    move.w  #0,0x0E(%a1)
    move.w  #160,0x10(%a1)          | words a line
    move.w  #0,0x66(%a1)            | four planes
    move.w  #0x003F,0xA8(%a1)
    move.w  #0x03FF,0xAA(%a1)
    move.w  #0x0008,0xC2(%a1)
    lea     0xFF9800,%a0
    lea     palette,%a1
    moveq   #15,%d0
1:  move.l  (%a1)+,(%a0)+
    dbra    %d0,1b

    | The background: colours 2 and 3 in a checkerboard (plane 1 set, plane 0 alternating).
    lea     SCREEN,%a0
    move.w  #479,%d1
2:  move.w  #0x5555,%d2
    btst    #0,%d1
    beq     3f
    move.w  #0xAAAA,%d2
3:  moveq   #39,%d0
4:  move.w  %d2,(%a0)+
    move.w  #0xFFFF,(%a0)+
    clr.l   (%a0)+
    dbra    %d0,4b
    dbra    %d1,2b

    | The window: lines 120-359, pixels 160-479; a black frame two pixels wide around a blue title bar
    | (lines 122-139), a black rule (140-141) and a white inside (142-357).
    move.w  #120,%d0
    move.w  #240,%d1
    move.w  #0xFFFF,%d5
    move.w  #0xFFFF,%d6
    moveq   #1,%d4
    bsr     fill
    move.w  #122,%d0
    moveq   #18,%d1
    move.w  #0x3FFF,%d5
    move.w  #0xFFFC,%d6
    moveq   #4,%d4
    bsr     fill
    move.w  #142,%d0
    move.w  #216,%d1
    moveq   #0,%d4
    bsr     fill

    move.w  #320,MOUSE_X
    move.w  #240,MOUSE_Y
    bsr     cursor
    movem.l (%sp)+,%d0-%d7/%a0-%a1
    rts

| Blitter fill of groups 10-29 (pixels 160-479) on lines D0 to D0 + D1 - 1 with colour D4, first and last
| word masks D5 and D6: one pass a plane, all ones (HOP 0, OP 15) or all zeros (OP 0).
fill:
    lea     BLT,%a6
    mulu.w  #320,%d0
    addi.l  #SCREEN + 10 * 8,%d0
    moveq   #3,%d2
1:  move.l  #SCREEN,0x24(%a6)       | checked at the start even though HOP 0 reads no source
    move.w  %d5,0x28(%a6)
    move.w  #0xFFFF,0x2A(%a6)
    move.w  %d6,0x2C(%a6)
    move.w  #8,0x2E(%a6)            | destination X increment: the next word of this plane
    move.w  #320 - 19 * 8,0x30(%a6)
    move.l  %d0,0x32(%a6)
    move.w  #20,0x36(%a6)
    move.w  %d1,0x38(%a6)
    clr.b   0x3A(%a6)               | HOP 0
    move.b  #0,0x3B(%a6)
    btst    #0,%d4
    beq     2f
    move.b  #15,0x3B(%a6)
2:  clr.b   0x3D(%a6)
    move.b  #0x80,0x3C(%a6)         | start
    lsr.w   #1,%d4
    addq.l  #2,%d0
    dbra    %d2,1b
    rts

| XORs the cursor, a block 8 pixels wide and 10 lines high, into plane 3 at MOUSE_X, MOUSE_Y.
cursor:
    movem.l %d0-%d2/%a0,-(%sp)
    moveq   #0,%d0
    move.w  MOUSE_Y,%d0
    mulu.w  #320,%d0
    moveq   #0,%d1
    move.w  MOUSE_X,%d1
    move.w  %d1,%d2
    lsr.w   #4,%d1
    lsl.w   #3,%d1
    add.l   %d1,%d0
    addi.l  #SCREEN + 6,%d0
    movea.l %d0,%a0
    andi.w  #15,%d2
    move.l  #0xFF000000,%d0
    lsr.l   %d2,%d0
    swap    %d0
    moveq   #9,%d1
1:  eor.w   %d0,(%a0)
    swap    %d0
    eor.w   %d0,8(%a0)
    swap    %d0
    lea     320(%a0),%a0
    dbra    %d1,1b
    movem.l (%sp)+,%d0-%d2/%a0
    rts

| D0.b := the clock's seconds.
rtc_seconds:
    clr.b   RTC_ADDR
    move.b  RTC_DATA,%d0
    rts

    IKBD_ROUTINES RXCOUNT

| Waits until DISK_IRQS reaches D0; prints a line and ends when the interrupt does not come.
wait_disk:
    move.l  #3000000,%d1
1:  cmp.l   DISK_IRQS,%d0
    bls     2f
    subq.l  #1,%d1
    bne     1b
    lea     LINE,%a2
    lea     t_no_irq,%a0
    bsr     append
    bsr     append_long
    bsr     print_line
    move.w  #0x2700,%sr
    .word   EMULOP_RETURN
2:  rts

| Appends bytes 0-15 of SECTORS, " sig", bytes 510-511 and " irq" with DISK_IRQS.
append_sector:
    lea     SECTORS,%a3
    moveq   #15,%d3
1:  move.b  (%a3)+,%d0
    bsr     append_byte
    dbra    %d3,1b
    lea     t_sig,%a0
    bsr     append
    move.b  SECTORS+510,%d0
    bsr     append_byte
    move.b  SECTORS+511,%d0
    bsr     append_byte
    lea     t_irq,%a0
    bsr     append
    move.l  DISK_IRQS,%d0
    bra     append_long

    APPEND_ROUTINE

| Appends D0.b as two hex digits and a space.
append_byte:
    movem.l %d0-%d2,-(%sp)
    moveq   #1,%d2
    ror.l   #8,%d0
    bra     append_digits

| Appends D0.w as four hex digits and a space.
append_word:
    movem.l %d0-%d2,-(%sp)
    moveq   #3,%d2
    swap    %d0
    bra     append_digits

| Appends D0 as eight hex digits and a space.
append_long:
    movem.l %d0-%d2,-(%sp)
    moveq   #7,%d2
append_digits:
    movem.l %a0,-(%sp)
1:  rol.l   #4,%d0
    move.l  %d0,%d1
    andi.l  #15,%d1
    lea     hexdigits,%a0
    move.b  (%a0,%d1.w),(%a2)+
    dbra    %d2,1b
    move.b  #' ',(%a2)+
    movem.l (%sp)+,%a0
    movem.l (%sp)+,%d0-%d2
    rts

| Ends the line at A2 (dropping a trailing space) and sends it through NF_STDERR.
print_line:
    cmpi.b  #' ',-1(%a2)
    bne     1f
    subq.l  #1,%a2
1:  move.b  #'\n',(%a2)+
    clr.b   (%a2)
    pea     LINE
    move.l  %d7,-(%sp)
    jsr     nf_call
    lea     8(%sp),%sp
    rts

vbl:
    addq.l  #1,VBLS
    rte

    MFP_IKBD_HANDLERS TICKS, RXCOUNT, RXBUF

| Line 5: the floppy DMA or the IDE drive; the waiting code reads the device's status.
disk:
    addq.l  #1,DISK_IRQS
    move.b  #0x7F,ISRB              | end of interrupt, channel 7
    rte

    MACHINE_ROUTINES

| Falcon palette entries: red, green, 0, blue.
palette:
    .byte   255, 255, 0, 255        | 0 white
    .byte   0, 0, 0, 0              | 1 black
    .byte   0, 128, 0, 128          | 2 teal
    .byte   0, 96, 0, 96            | 3 dark teal
    .byte   0, 0, 0, 160            | 4 blue
    .byte   255, 0, 0, 0            | 5-7 unused: red
    .byte   255, 0, 0, 0
    .byte   255, 0, 0, 0
    .fill   8 * 4, 1, 0             | 8-15 black: under the cursor
rtc_regs:       .byte   9, 8, 7, 4, 2, 0
name_stderr:    .asciz  "NF_STDERR"
name_shutdown:  .asciz  "NF_SHUTDOWN"
t_reset:        .asciz  "reset "
t_tod:          .asciz  "tod "
t_rtc:          .asciz  "rtc "
t_timer:        .asciz  "timer c "
t_vbl:          .asciz  "vbl "
t_ide:          .asciz  "ide "
t_floppy:       .asciz  "floppy "
t_sig:          .asciz  "sig "
t_status:       .asciz  "status "
t_irq:          .asciz  "irq "
t_ready:        .asciz  "ready"
t_key:          .asciz  "key "
t_mouse:        .asciz  "mouse "
t_at:           .asciz  "at "
t_quit:         .asciz  "quit"
t_no_irq:       .asciz  "no interrupt, waiting for "
                .even
