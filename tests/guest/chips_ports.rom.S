| The small chips seen by a guest: the clock's date and time, the monitor type, the identification block,
| a line printed through the YM2149's port B, and an NVRAM user byte that counts the runs. Ends with
| EMULOP_RETURN, so the machine shuts down and keeps the NVRAM.
|   "date YYYYYYYY MM DD hh mm ss"   year since 1968 as 8 hex digits, the rest as 2 hex digits each
|   "monitor XX" "id XXXXXXXX XXXXXXXX" "nvram XX" (the user byte at address 40 before this run)
#include "machine.inc"

    .equ    RTC_ADDR, 0xFF8961
    .equ    RTC_DATA, 0xFF8963
    .equ    YM_SELECT, 0xFF8800
    .equ    YM_WRITE, 0xFF8802

    ROM_START 0x20000
    lea     t_date,%a0
    bsr     puts
    moveq   #9,%d0
    bsr     rtc_read
    bsr     puthex
    moveq   #8,%d3
    bsr     put_rtc
    moveq   #7,%d3
    bsr     put_rtc
    moveq   #4,%d3
    bsr     put_rtc
    moveq   #2,%d3
    bsr     put_rtc
    moveq   #0,%d3
    bsr     put_rtc
    lea     newline,%a0
    bsr     puts

    lea     t_monitor,%a0
    bsr     puts
    move.b  0xFF8006,%d0
    bsr     putbyte
    lea     newline,%a0
    bsr     puts

    lea     t_id,%a0
    bsr     puts
    move.l  0xF90000,%d0
    bsr     puthex
    lea     space,%a0
    bsr     puts
    move.l  0xF90006,%d0
    bsr     puthex
    lea     newline,%a0
    bsr     puts

    | The printer: port B data, then a strobe pulse on port A bit 5.
    lea     printed,%a3
1:  move.b  (%a3)+,%d3
    beq     2f
    move.b  #15,YM_SELECT
    move.b  %d3,YM_WRITE
    move.b  #14,YM_SELECT
    move.b  #0x00,YM_WRITE
    move.b  #0x20,YM_WRITE
    bra     1b
2:
    | The run counter in NVRAM byte 40.
    lea     t_nvram,%a0
    bsr     puts
    moveq   #40,%d0
    bsr     rtc_read
    move.l  %d0,%d3
    bsr     putbyte
    lea     newline,%a0
    bsr     puts
    addq.b  #1,%d3
    move.b  #40,RTC_ADDR
    move.b  %d3,RTC_DATA
    .word   EMULOP_RETURN

| D0 = clock address -> D0 = its value.
rtc_read:
    move.b  %d0,RTC_ADDR
    moveq   #0,%d0
    move.b  RTC_DATA,%d0
    rts

| A space and the clock register D3 as two hex digits.
put_rtc:
    lea     space,%a0
    bsr     puts
    move.l  %d3,%d0
    bsr     rtc_read
    bra     putbyte

    PUTBYTE_ROUTINE

    MACHINE_ROUTINES

t_date:     .asciz  "date "
t_monitor:  .asciz  "monitor "
t_id:       .asciz  "id "
t_nvram:    .asciz  "nvram "
space:      .asciz  " "
newline:    .asciz  "\n"
printed:    .asciz  "printed through the port\n"
            .even
