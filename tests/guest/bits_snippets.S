| Snippets of bit, shift, bit-field and 68020+ instructions as the assembler encodes them. The test sets
| the registers, runs from a snippet's label to its _end label and checks the outcome.
	.text
	.globl	_start
_start:

	.globl	shifts, shifts_end
shifts:
	lsl.l	%d0,%d1			| d0 = 33: d1 = 0
	asr.w	#4,%d2
	roxl.b	%d3,%d4			| d3 = 9: rotate through X by 0
	rol.l	#8,%d5
	asl.w	(%a0)+
shifts_end:

	.globl	bitops, bitops_end
bitops:
	bset	%d1,(%a0)+		| d1 = 0xffffffe1: bit 1
	bchg	#35,%d0			| bit 3
	movep.l	%d0,1(%a1)
	movep.w	1(%a1),%d2
bitops_end:

	.globl	fields, fields_end
fields:
	bfextu	%d1{#28:#8},%d2
	bfins	%d3,(%a0){%d5:%d4}	| negative offset in d5
	bfffo	(%a1){%d6:#8},%d7
	bfchg	4(%a1){#7:#0}		| five bytes
fields_end:

	.globl	bounds_cas, bounds_cas_end
bounds_cas:
	cas2.l	%d2:%d3,%d4:%d5,(%a0):(%a1)
	cas.w	%d6,%d7,(%a2)+
	cmp2.b	bounds(%pc),%d0		| unsigned pair 0x10..0xf0
bounds_cas_end:

	.globl	spaces, spaces_end
spaces:
	moves.l	%d0,(%a0)
	moves.b	(%a0)+,%a1
	move16	(%a2)+,(%a3)+
	cinva	%bc
	pflusha
spaces_end:

	.globl	module
module:
	.word	0x06d0, 0x0000		| callm #0,(a0): no 68040 has it

bounds:
	.byte	0x10, 0xf0
