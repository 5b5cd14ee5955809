| The floppy from a guest: reads the boot sector of drive A through the DMA chip and the controller,
| prints its OEM name, geometry fields, the status and the DMA address after the transfer, then writes
| one sector on side 1 of track 2 and prints that status. Ends with EMULOP_RETURN.
|   "read XXXXXXXX dma XXXXXXXX"  status (with the disk-changed bit) and the DMA address after the read
|   "oem ........"                bytes 3-10 of the boot sector
|   "bps XXXXXXXX spt XXXXXXXX sides XXXXXXXX total XXXXXXXX"
|   "write XXXXXXXX dma XXXXXXXX"
#include "machine.inc"
#include "floppy.inc"

    .equ    YM_SELECT, 0xFF8800
    .equ    YM_WRITE, 0xFF8802
    .equ    SECTOR, 0x10000
    .equ    OUT, 0x12000

    ROM_START 0x20000
    | Port A: drive A selected (bit 1 low, bit 2 high), side 0 (bit 0 high).
    move.b  #14,YM_SELECT
    move.b  #0x05,YM_WRITE

    move.l  #SECTOR,%d0
    DMA_ADDRESS
    move.w  #0x90,DMA_MODE          | sector count
    move.w  #1,DMA_DATA
    move.w  #0x84,DMA_MODE          | sector register
    move.w  #1,DMA_DATA
    move.w  #0x80,DMA_MODE          | command: READ SECTOR
    move.w  #0x80,DMA_DATA
    lea     t_read,%a0
    bsr     fdc_status

    lea     t_oem,%a0
    bsr     puts
    lea     SECTOR+3,%a3
    moveq   #7,%d3
1:  move.b  (%a3)+,%d1
    .word   EMULOP_CONSOLE
    dbra    %d3,1b
    lea     newline,%a0
    bsr     puts

    lea     t_bps,%a0
    bsr     puts
    moveq   #11,%d0
    bsr     le_word
    bsr     puthex
    lea     t_spt,%a0
    bsr     puts
    moveq   #24,%d0
    bsr     le_word
    bsr     puthex
    lea     t_sides,%a0
    bsr     puts
    moveq   #26,%d0
    bsr     le_word
    bsr     puthex
    lea     t_total,%a0
    bsr     puts
    moveq   #19,%d0
    bsr     le_word
    bsr     puthex
    lea     newline,%a0
    bsr     puts

    | One sector of text to track 2, side 1, sector 3.
    lea     OUT,%a1
    move.w  #511,%d3
    lea     pattern,%a2
2:  move.b  (%a2)+,(%a1)+
    bne     3f
    lea     pattern,%a2
3:  dbra    %d3,2b
    move.b  #14,YM_SELECT
    move.b  #0x04,YM_WRITE          | side 1
    move.w  #0x86,DMA_MODE          | data register: the track to seek
    move.w  #2,DMA_DATA
    move.w  #0x80,DMA_MODE
    move.w  #0x10,DMA_DATA          | SEEK
    move.w  DMA_DATA,%d0            | its status read releases the interrupt line
    move.l  #OUT,%d0
    DMA_ADDRESS
    move.w  #0x90,DMA_MODE
    move.w  #1,DMA_DATA
    move.w  #0x84,DMA_MODE
    move.w  #3,DMA_DATA
    move.w  #0x80,DMA_MODE
    move.w  #0xA0,DMA_DATA          | WRITE SECTOR
    lea     t_write,%a0
    bsr     fdc_status
    .word   EMULOP_RETURN

| D0 = offset in the boot sector -> D0 = the little-endian word there (a byte for offsets 24 and 26 is
| the low byte of that word).
le_word:
    lea     SECTOR,%a0
    moveq   #0,%d1
    move.b  1(%a0,%d0.w),%d1
    lsl.w   #8,%d1
    move.b  (%a0,%d0.w),%d1
    move.l  %d1,%d0
    rts

    MACHINE_ROUTINES
    FDC_STATUS_ROUTINE

t_read:     .asciz  "read "
t_write:    .asciz  "write "
t_oem:      .asciz  "oem "
t_bps:      .asciz  "bps "
t_spt:      .asciz  " spt "
t_sides:    .asciz  " sides "
t_total:    .asciz  " total "
newline:    .asciz  "\n"
pattern:    .asciz  "written by the guest "
            .even
