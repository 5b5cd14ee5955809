| A guest on interface 0 of the "ETHERNET" feature: takes its MAC address and its IPv4 address (from the
| guest-address string) from the feature, answers ARP requests and ICMP echo requests for that address,
| and counts every other frame it receives. An IPv4 frame to its address with protocol 253 closes the
| run: it prints "arp N", "echo N" and one line "other TTTT00SS LLLLLLLL" per counted frame (EtherType,
| last byte of the source address, length; the first 64), then "done" and shuts the machine down.
| Prints "ready" once the interface is started, or "no interface" (and shuts down) without one.
#include "machine.inc"
#include "ethernet.inc"

    .equ    ETH_ID, 0x10000
    .equ    MY_IP, 0x10004
    .equ    CLOSING, 0x10008
    .equ    OTHERS, 0x1000C
    .equ    ARPS, 0x10010
    .equ    ECHOES, 0x10014
    .equ    MAC, 0x10020            | 6 bytes
    .equ    TEXT, 0x10040           | the guest-address string
    .equ    RECORDS, 0x10100        | 64 x (code, length)
    .equ    MAX_RECORDS, 64
    .equ    FRAME, 0x40000
    .equ    OUT, 0x50000
    .equ    PROTO_CLOSE, 253

    ROM_START 0x20000
    clr.l   CLOSING
    clr.l   OTHERS
    clr.l   ARPS
    clr.l   ECHOES
    bsr     eth_lookup
    moveq   #ETH_GET_MAC,%d0
    moveq   #0,%d1
    lea     MAC,%a0
    moveq   #6,%d2
    bsr     eth_call
    tst.l   %d0
    beq     no_interface
    moveq   #ETH_GET_IPATARI,%d0
    moveq   #0,%d1
    lea     TEXT,%a0
    moveq   #16,%d2
    bsr     eth_call
    lea     TEXT,%a0
    bsr     parse_ip
    move.l  %d0,MY_IP
    | The other autovectors (the VBL at level 4 comes every 20 ms) and the spurious interrupt return.
    lea     0x60,%a0
    moveq   #7,%d0
5:  move.l  #ignore,(%a0)+
    dbra    %d0,5b
    move.l  #eth_level3,ETH_VECTOR
    moveq   #0,%d0
    bsr     eth_start
    lea     t_ready,%a0
    bsr     puts
1:  stop    #0x2000
    tst.l   CLOSING
    beq     1b
    move.w  #0x2700,%sr

    lea     t_arp,%a0
    bsr     puts
    move.l  ARPS,%d0
    bsr     puthex
    lea     t_echo,%a0
    bsr     puts
    move.l  ECHOES,%d0
    bsr     puthex
    lea     t_newline,%a0
    bsr     puts
    move.l  OTHERS,%d3
    cmp.l   #MAX_RECORDS,%d3
    bls     2f
    moveq   #MAX_RECORDS,%d3
2:  lea     RECORDS,%a3
    bra     4f
3:  lea     t_other,%a0
    bsr     puts
    move.l  (%a3)+,%d0
    bsr     puthex
    lea     t_space,%a0
    bsr     puts
    move.l  (%a3)+,%d0
    bsr     puthex
    lea     t_newline,%a0
    bsr     puts
4:  dbra    %d3,3b
    lea     t_done,%a0
    bsr     puts
    bra     shutdown

no_interface:
    lea     t_none,%a0
    bsr     puts
shutdown:
    NF_SHUTDOWN n_shutdown
    .word   EMULOP_RETURN

ignore:
    rte

| A0 = dotted decimal text; D0 = the address, first part most significant. Uses D1, D2 and A0.
parse_ip:
    moveq   #0,%d0
    moveq   #0,%d1
1:  moveq   #0,%d2
    move.b  (%a0)+,%d2
    beq     3f
    cmp.b   #0x2E,%d2               | '.'
    beq     2f
    sub.b   #0x30,%d2
    mulu.w  #10,%d1
    add.l   %d2,%d1
    bra     1b
2:  lsl.l   #8,%d0
    or.l    %d1,%d0
    moveq   #0,%d1
    bra     1b
3:  lsl.l   #8,%d0
    or.l    %d1,%d0
    rts

| A0 = source, A1 = destination, D0 = bytes (above 0). Uses D0, A0 and A1.
copy:
    subq.l  #1,%d0
1:  move.b  (%a0)+,(%a1)+
    subq.l  #1,%d0
    bpl     1b
    rts

| The hook: D0 = interface, A0 = frame, D1 = length.
respond:
    move.l  %d0,%d4
    move.l  %a0,%a2
    cmp.l   #14,%d1
    blt     9f                      | a time-out, an error or a runt: nothing
    move.w  12(%a2),%d2
    cmp.w   #0x0806,%d2
    beq     arp
    cmp.w   #0x0800,%d2
    beq     ipv4
    bra     other

arp:
    cmp.l   #42,%d1
    blt     other
    cmp.w   #1,20(%a2)              | request
    bne     other
    move.l  38(%a2),%d0             | target address
    cmp.l   MY_IP,%d0
    bne     other
    lea     OUT,%a1
    lea     6(%a2),%a0              | to the sender
    moveq   #6,%d0
    bsr     copy
    lea     MAC,%a0
    moveq   #6,%d0
    bsr     copy
    lea     12(%a2),%a0             | type, hardware and protocol fields
    moveq   #8,%d0
    bsr     copy
    move.w  #2,(%a1)+               | reply
    lea     MAC,%a0
    moveq   #6,%d0
    bsr     copy
    move.l  MY_IP,(%a1)+
    lea     22(%a2),%a0             | the requester's addresses become the target's
    moveq   #10,%d0
    bsr     copy
    addq.l  #1,ARPS
    move.l  %d4,%d0
    lea     OUT,%a0
    moveq   #42,%d1
    bra     eth_send

ipv4:
    cmp.l   #34,%d1
    blt     other
    move.l  30(%a2),%d0             | destination address
    cmp.l   MY_IP,%d0
    bne     other
    cmp.b   #PROTO_CLOSE,23(%a2)
    bne     1f
    move.l  #1,CLOSING
    rts
1:  cmp.b   #1,23(%a2)              | ICMP
    bne     other
    moveq   #0x0F,%d3
    and.b   14(%a2),%d3
    lsl.l   #2,%d3
    add.l   #14,%d3                 | the ICMP message
    move.l  %d3,%d0
    addq.l  #4,%d0
    cmp.l   %d0,%d1
    blt     other
    cmp.b   #8,(%a2,%d3.l)          | echo request
    bne     other
    | The reply: the request with both address pairs swapped and type 0; the checksum moves by the type's
    | change (one's complement, end-around carry); the IP header's sum stays.
    move.l  %d1,%d2
    lea     OUT,%a1
    move.l  %a2,%a0
    move.l  %d2,%d0
    bsr     copy
    lea     OUT,%a1
    lea     6(%a2),%a0
    moveq   #6,%d0
    bsr     copy
    lea     MAC,%a0
    moveq   #6,%d0
    bsr     copy
    lea     OUT,%a1
    move.l  30(%a2),26(%a1)
    move.l  26(%a2),30(%a1)
    clr.b   (%a1,%d3.l)
    moveq   #0,%d0
    move.w  2(%a1,%d3.l),%d0
    add.l   #0x0800,%d0
    cmp.l   #0xFFFF,%d0
    bls     2f
    sub.l   #0xFFFF,%d0
2:  move.w  %d0,2(%a1,%d3.l)
    addq.l  #1,ECHOES
    move.l  %d4,%d0
    lea     OUT,%a0
    move.l  %d2,%d1
    bra     eth_send

other:
    move.l  OTHERS,%d0
    addq.l  #1,OTHERS
    cmp.l   #MAX_RECORDS,%d0
    bhs     9f
    lsl.l   #3,%d0
    lea     RECORDS,%a1
    add.l   %d0,%a1
    moveq   #0,%d0
    move.w  12(%a2),%d0
    swap    %d0
    move.b  11(%a2),%d0
    move.l  %d0,(%a1)+
    move.l  %d1,(%a1)
9:  rts

    MACHINE_ROUTINES
    ETHERNET_ROUTINES ETH_ID, FRAME, respond

t_ready:    .asciz  "ready\n"
t_none:     .asciz  "no interface\n"
t_arp:      .asciz  "arp "
t_echo:     .asciz  " echo "
t_other:    .asciz  "other "
t_space:    .asciz  " "
t_newline:  .asciz  "\n"
t_done:     .asciz  "done\n"
n_shutdown: .asciz  "NF_SHUTDOWN"
    .even
