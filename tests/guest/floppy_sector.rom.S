| Reads sector 1 of track 0, side 0, of drive A three times into a buffer that lies before 64 KB of
| guard bytes, and prints for each read the status and the DMA address, then the first and the last long
| of the sector and how many guard bytes after the sector's 512 changed. Ends with EMULOP_RETURN.
|   "read XXXXXXXX dma XXXXXXXX"
|   "first XXXXXXXX last XXXXXXXX changed XXXXXXXX"
#include "machine.inc"
#include "floppy.inc"

    .equ    YM_SELECT, 0xFF8800
    .equ    YM_WRITE, 0xFF8802
    .equ    BUFFER, 0x30000
    .equ    GUARD, 0x10000          | bytes after the sector
    .equ    MARK, 0xA5

    ROM_START 0x20000
    move.b  #14,YM_SELECT
    move.b  #0x05,YM_WRITE          | drive A, side 0
    moveq   #2,%d4                  | three reads, as a guest's retries
again:
    lea     BUFFER,%a1
    move.l  #512+GUARD-1,%d3
1:  move.b  #MARK,(%a1)+
    subq.l  #1,%d3
    bpl     1b

    move.l  #BUFFER,%d0
    DMA_ADDRESS
    move.w  #0x90,DMA_MODE          | sector count
    move.w  #1,DMA_DATA
    move.w  #0x84,DMA_MODE          | sector register
    move.w  #1,DMA_DATA
    move.w  #0x80,DMA_MODE
    move.w  #0x80,DMA_DATA          | READ SECTOR

    lea     t_read,%a0
    bsr     fdc_status
    lea     t_first,%a0
    bsr     puts
    move.l  BUFFER,%d0
    bsr     puthex
    lea     t_last,%a0
    bsr     puts
    move.l  BUFFER+508,%d0
    bsr     puthex

    lea     BUFFER+512,%a1
    move.l  #GUARD-1,%d3
    moveq   #0,%d5
2:  cmpi.b  #MARK,(%a1)+
    beq     3f
    addq.l  #1,%d5
3:  subq.l  #1,%d3
    bpl     2b
    lea     t_changed,%a0
    bsr     puts
    move.l  %d5,%d0
    bsr     puthex
    lea     newline,%a0
    bsr     puts
    dbra    %d4,again
    .word   EMULOP_RETURN

    MACHINE_ROUTINES
    FDC_STATUS_ROUTINE

t_read:     .asciz  "read "
t_first:    .asciz  "first "
t_last:     .asciz  " last "
t_changed:  .asciz  " changed "
newline:    .asciz  "\n"
            .even
