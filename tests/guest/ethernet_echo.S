| Echoes Ethernet frames: installs the level-3 handler, starts interface 0 and waits with STOP; every
| fetched frame is sent back on its interface before its acknowledgement, a time-out or receive error is
| only acknowledged. Once `handled` reaches the long at `wanted` (set by the host) the program ends with
| EMULOP_RETURN. The counters: `handled` (acknowledged receives), `sent` (frames sent back).
#include "machine.inc"
#include "ethernet.inc"

    .text
    .globl  _start
_start:
    move.w  #0x2700,%sr
    bsr     eth_lookup
    move.l  #eth_level3,ETH_VECTOR
    moveq   #0,%d0
    bsr     eth_start
1:  stop    #0x2000
    move.l  handled,%d0
    cmp.l   wanted,%d0
    blo     1b
    move.w  #0x2700,%sr
done:
    .word   EMULOP_RETURN

echo:
    addq.l  #1,handled
    tst.l   %d1
    ble     1f
    addq.l  #1,sent
    bsr     eth_send
1:  rts

    NF_ROUTINES
    ETHERNET_ROUTINES eth_id, frame, echo

    .align  4
wanted:     .long   0
handled:    .long   0
sent:       .long   0
eth_id:     .long   0
frame:      .fill   ETH_FRAME_MAX, 1, 0
