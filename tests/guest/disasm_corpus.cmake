# The disassembler corpus also gets the cross toolchain's listing of it, the reference of the disassembler
# test: objdump of a stripped copy (so that addresses print as plain numbers, without symbol names).
find_program(M68K_OBJDUMP m68k-linux-gnu-objdump)
if(NOT M68K_OBJDUMP)
  message(FATAL_ERROR "m68k-linux-gnu-objdump not found: install binutils-m68k-linux-gnu")
endif()
set(DISASM_CORPUS_LST ${GUEST_DIR}/disasm_corpus.lst)
add_custom_command(OUTPUT ${DISASM_CORPUS_LST}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GUEST_DIR}/obj
  COMMAND ${M68K_OBJCOPY} --strip-all ${GUEST_DIR}/disasm_corpus.elf ${GUEST_DIR}/obj/disasm_corpus.stripped.elf
  COMMAND ${M68K_OBJDUMP} -d -m68040 --no-show-raw-insn ${GUEST_DIR}/obj/disasm_corpus.stripped.elf
          > ${DISASM_CORPUS_LST}
  DEPENDS ${GUEST_DIR}/disasm_corpus.elf
  COMMENT "Listing the disassembler corpus with objdump")
add_custom_target(guest_disasm_corpus_listing DEPENDS ${DISASM_CORPUS_LST})
# The program's own target builds the .elf first, so that only one target runs its rule.
add_dependencies(guest_disasm_corpus_listing guest_disasm_corpus)
add_dependencies(guest_programs guest_disasm_corpus_listing)
