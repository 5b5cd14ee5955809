// Binds a group's mnemonic to its family handler. Included by the generated handler files.
#pragma once

#include "cpu/instructions/move.h"
#include "cpu/instructions/movem.h"
#include "cpu/instructions/srmove.h"
#include "cpu/instructions/conditional.h"
#include "cpu/instructions/control.h"
#include "cpu/instructions/emulop.h"
#include "cpu/instructions/addsub.h"
#include "cpu/instructions/logic.h"
#include "cpu/instructions/muldiv.h"
#include "cpu/instructions/bcd.h"
#include "cpu/instructions/bitops.h"
#include "cpu/instructions/shifts.h"
#include "cpu/instructions/bitfield.h"
#include "cpu/instructions/extras020.h"
#include "cpu/instructions/fline.h"
#include "cpu/instructions/fpu_front.h"

template <OpInfo I> inline void exec(uint32_t opcode) {
    // The tests must stay if constexpr: in a template the branches not taken are discarded without
    // being instantiated, so for i_SWAP only h_SWAP<I> is generated and no comparison is left at
    // run time. With a plain if, every handler would be instantiated for every I, including modes
    // and sizes it was not written for. The handler headers have to come before this point,
    // because a uint32_t argument gives the compiler no namespace in which to find a handler
    // declared later. A new mnemonic needs its own branch; without one it still compiles and
    // silently takes the op_illg_1 path.
    if constexpr (I.mnemo == i_MOVE) h_MOVE<I>(opcode);
    else if constexpr (I.mnemo == i_MOVEA) h_MOVEA<I>(opcode);
    else if constexpr (I.mnemo == i_MVMEL) h_MVMEL<I>(opcode);
    else if constexpr (I.mnemo == i_MVMLE) h_MVMLE<I>(opcode);
    else if constexpr (I.mnemo == i_MVSR2) h_MVSR2<I>(opcode);
    else if constexpr (I.mnemo == i_MV2SR) h_MV2SR<I>(opcode);
    else if constexpr (I.mnemo == i_Scc) h_Scc<I>(opcode);
    else if constexpr (I.mnemo == i_DBcc) h_DBcc<I>(opcode);
    else if constexpr (I.mnemo == i_TRAPcc) h_TRAPcc<I>(opcode);
    else if constexpr (I.mnemo == i_Bcc) h_Bcc<I>(opcode);
    else if constexpr (I.mnemo == i_BSR) h_BSR<I>(opcode);
    else if constexpr (I.mnemo == i_CHK) h_CHK<I>(opcode);
    else if constexpr (I.mnemo == i_LEA) h_LEA<I>(opcode);
    else if constexpr (I.mnemo == i_PEA) h_PEA<I>(opcode);
    else if constexpr (I.mnemo == i_LINK) h_LINK<I>(opcode);
    else if constexpr (I.mnemo == i_UNLK) h_UNLK<I>(opcode);
    else if constexpr (I.mnemo == i_TRAP) h_TRAP<I>(opcode);
    else if constexpr (I.mnemo == i_TRAPV) h_TRAPV<I>(opcode);
    else if constexpr (I.mnemo == i_BKPT) h_BKPT<I>(opcode);
    else if constexpr (I.mnemo == i_MVR2USP) h_MVR2USP<I>(opcode);
    else if constexpr (I.mnemo == i_MVUSP2R) h_MVUSP2R<I>(opcode);
    else if constexpr (I.mnemo == i_RESET) h_RESET<I>(opcode);
    else if constexpr (I.mnemo == i_NOP) h_NOP<I>(opcode);
    else if constexpr (I.mnemo == i_STOP) h_STOP<I>(opcode);
    else if constexpr (I.mnemo == i_RTE) h_RTE<I>(opcode);
    else if constexpr (I.mnemo == i_RTD) h_RTD<I>(opcode);
    else if constexpr (I.mnemo == i_RTS) h_RTS<I>(opcode);
    else if constexpr (I.mnemo == i_RTR) h_RTR<I>(opcode);
    else if constexpr (I.mnemo == i_MOVEC2) h_MOVEC2<I>(opcode);
    else if constexpr (I.mnemo == i_MOVE2C) h_MOVE2C<I>(opcode);
    else if constexpr (I.mnemo == i_JSR) h_JSR<I>(opcode);
    else if constexpr (I.mnemo == i_JMP) h_JMP<I>(opcode);
    else if constexpr (I.mnemo == i_EMULOP_RETURN) h_EMULOP_RETURN<I>(opcode);
    else if constexpr (I.mnemo == i_EMULOP) h_EMULOP<I>(opcode);
    else if constexpr (I.mnemo == i_NATFEAT_ID) h_NATFEAT_ID<I>(opcode);
    else if constexpr (I.mnemo == i_NATFEAT_CALL) h_NATFEAT_CALL<I>(opcode);
    else if constexpr (I.mnemo == i_ADD) h_ADD<I>(opcode);
    else if constexpr (I.mnemo == i_ADDA) h_ADDA<I>(opcode);
    else if constexpr (I.mnemo == i_SUB) h_SUB<I>(opcode);
    else if constexpr (I.mnemo == i_SUBA) h_SUBA<I>(opcode);
    else if constexpr (I.mnemo == i_ADDX) h_ADDX<I>(opcode);
    else if constexpr (I.mnemo == i_SUBX) h_SUBX<I>(opcode);
    else if constexpr (I.mnemo == i_NEG) h_NEG<I>(opcode);
    else if constexpr (I.mnemo == i_NEGX) h_NEGX<I>(opcode);
    else if constexpr (I.mnemo == i_CLR) h_CLR<I>(opcode);
    else if constexpr (I.mnemo == i_CMP) h_CMP<I>(opcode);
    else if constexpr (I.mnemo == i_CMPA) h_CMPA<I>(opcode);
    else if constexpr (I.mnemo == i_CMPM) h_CMPM<I>(opcode);
    else if constexpr (I.mnemo == i_OR) h_OR<I>(opcode);
    else if constexpr (I.mnemo == i_AND) h_AND<I>(opcode);
    else if constexpr (I.mnemo == i_EOR) h_EOR<I>(opcode);
    else if constexpr (I.mnemo == i_NOT) h_NOT<I>(opcode);
    else if constexpr (I.mnemo == i_ORSR) h_ORSR<I>(opcode);
    else if constexpr (I.mnemo == i_ANDSR) h_ANDSR<I>(opcode);
    else if constexpr (I.mnemo == i_EORSR) h_EORSR<I>(opcode);
    else if constexpr (I.mnemo == i_TST) h_TST<I>(opcode);
    else if constexpr (I.mnemo == i_TAS) h_TAS<I>(opcode);
    else if constexpr (I.mnemo == i_SWAP) h_SWAP<I>(opcode);
    else if constexpr (I.mnemo == i_EXT) h_EXT<I>(opcode);
    else if constexpr (I.mnemo == i_EXG) h_EXG<I>(opcode);
    else if constexpr (I.mnemo == i_MULU) h_MULU<I>(opcode);
    else if constexpr (I.mnemo == i_MULS) h_MULS<I>(opcode);
    else if constexpr (I.mnemo == i_DIVU) h_DIVU<I>(opcode);
    else if constexpr (I.mnemo == i_DIVS) h_DIVS<I>(opcode);
    else if constexpr (I.mnemo == i_MULL) h_MULL<I>(opcode);
    else if constexpr (I.mnemo == i_DIVL) h_DIVL<I>(opcode);
    else if constexpr (I.mnemo == i_ABCD) h_ABCD<I>(opcode);
    else if constexpr (I.mnemo == i_SBCD) h_SBCD<I>(opcode);
    else if constexpr (I.mnemo == i_NBCD) h_NBCD<I>(opcode);
    else if constexpr (I.mnemo == i_PACK) h_PACK<I>(opcode);
    else if constexpr (I.mnemo == i_UNPK) h_UNPK<I>(opcode);
    else if constexpr (I.mnemo == i_BTST) h_BTST<I>(opcode);
    else if constexpr (I.mnemo == i_BCHG) h_BCHG<I>(opcode);
    else if constexpr (I.mnemo == i_BCLR) h_BCLR<I>(opcode);
    else if constexpr (I.mnemo == i_BSET) h_BSET<I>(opcode);
    else if constexpr (I.mnemo == i_MVPRM) h_MVPRM<I>(opcode);
    else if constexpr (I.mnemo == i_MVPMR) h_MVPMR<I>(opcode);
    else if constexpr (I.mnemo == i_ASR) h_ASR<I>(opcode);
    else if constexpr (I.mnemo == i_ASL) h_ASL<I>(opcode);
    else if constexpr (I.mnemo == i_LSR) h_LSR<I>(opcode);
    else if constexpr (I.mnemo == i_LSL) h_LSL<I>(opcode);
    else if constexpr (I.mnemo == i_ROL) h_ROL<I>(opcode);
    else if constexpr (I.mnemo == i_ROR) h_ROR<I>(opcode);
    else if constexpr (I.mnemo == i_ROXL) h_ROXL<I>(opcode);
    else if constexpr (I.mnemo == i_ROXR) h_ROXR<I>(opcode);
    else if constexpr (I.mnemo == i_ASRW) h_ASRW<I>(opcode);
    else if constexpr (I.mnemo == i_ASLW) h_ASLW<I>(opcode);
    else if constexpr (I.mnemo == i_LSRW) h_LSRW<I>(opcode);
    else if constexpr (I.mnemo == i_LSLW) h_LSLW<I>(opcode);
    else if constexpr (I.mnemo == i_ROLW) h_ROLW<I>(opcode);
    else if constexpr (I.mnemo == i_RORW) h_RORW<I>(opcode);
    else if constexpr (I.mnemo == i_ROXLW) h_ROXLW<I>(opcode);
    else if constexpr (I.mnemo == i_ROXRW) h_ROXRW<I>(opcode);
    else if constexpr (I.mnemo == i_BFTST) h_BFTST<I>(opcode);
    else if constexpr (I.mnemo == i_BFEXTU) h_BFEXTU<I>(opcode);
    else if constexpr (I.mnemo == i_BFCHG) h_BFCHG<I>(opcode);
    else if constexpr (I.mnemo == i_BFEXTS) h_BFEXTS<I>(opcode);
    else if constexpr (I.mnemo == i_BFCLR) h_BFCLR<I>(opcode);
    else if constexpr (I.mnemo == i_BFFFO) h_BFFFO<I>(opcode);
    else if constexpr (I.mnemo == i_BFSET) h_BFSET<I>(opcode);
    else if constexpr (I.mnemo == i_BFINS) h_BFINS<I>(opcode);
    else if constexpr (I.mnemo == i_CHK2) h_CHK2<I>(opcode);
    else if constexpr (I.mnemo == i_CAS) h_CAS<I>(opcode);
    else if constexpr (I.mnemo == i_CAS2) h_CAS2<I>(opcode);
    else if constexpr (I.mnemo == i_MOVES) h_MOVES<I>(opcode);
    else if constexpr (I.mnemo == i_CALLM) h_CALLM<I>(opcode);
    else if constexpr (I.mnemo == i_RTM) h_RTM<I>(opcode);
    else if constexpr (I.mnemo == i_CINVL) h_CINVL<I>(opcode);
    else if constexpr (I.mnemo == i_CINVP) h_CINVP<I>(opcode);
    else if constexpr (I.mnemo == i_CINVA) h_CINVA<I>(opcode);
    else if constexpr (I.mnemo == i_CPUSHL) h_CPUSHL<I>(opcode);
    else if constexpr (I.mnemo == i_CPUSHP) h_CPUSHP<I>(opcode);
    else if constexpr (I.mnemo == i_CPUSHA) h_CPUSHA<I>(opcode);
    else if constexpr (I.mnemo == i_MOVE16) h_MOVE16<I>(opcode);
    else if constexpr (I.mnemo == i_MMUOP) h_MMUOP<I>(opcode);
    else if constexpr (I.mnemo == i_FPP) h_FPP<I>(opcode);
    else if constexpr (I.mnemo == i_FDBcc) h_FDBcc<I>(opcode);
    else if constexpr (I.mnemo == i_FScc) h_FScc<I>(opcode);
    else if constexpr (I.mnemo == i_FTRAPcc) h_FTRAPcc<I>(opcode);
    else if constexpr (I.mnemo == i_FBcc) h_FBcc<I>(opcode);
    else if constexpr (I.mnemo == i_FSAVE) h_FSAVE<I>(opcode);
    else if constexpr (I.mnemo == i_FRESTORE) h_FRESTORE<I>(opcode);
    else op_illg_1(opcode);
}
