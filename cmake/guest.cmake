# Guest programs: 68k assembly (.S) and C (.c) under tests/guest/, built with Debian's m68k cross tools into
# flat binary images, with their symbol tables, in ${GUEST_DIR}.
#   name.S / name.c        linked at 0x1000 (unit-test programs, loaded into ST-RAM)
#   name.rom.S / name.rom.c linked at 0xE00000 and padded to a 512 KB ROM image
# Each gives name.bin (flat image), name.elf and name.sym (nm output: "address type symbol").
find_program(M68K_AS m68k-linux-gnu-as)
find_program(M68K_GCC m68k-linux-gnu-gcc)
find_program(M68K_LD m68k-linux-gnu-ld)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy)
find_program(M68K_NM m68k-linux-gnu-nm)
if(NOT M68K_AS OR NOT M68K_LD OR NOT M68K_OBJCOPY OR NOT M68K_NM)
  message(FATAL_ERROR "m68k cross binutils not found: install binutils-m68k-linux-gnu")
endif()

set(GUEST_DIR ${CMAKE_BINARY_DIR}/guest)
set(GUEST_SRC_DIR ${CMAKE_SOURCE_DIR}/tests/guest)
add_custom_target(guest_programs ALL)

# velkor_guest_program(NAME SOURCES... [LINK ADDR] [ROM] [ENTRY sym])
function(velkor_guest_program NAME)
  cmake_parse_arguments(G "ROM" "LINK;ENTRY" "SOURCES" ${ARGN})
  if(NOT G_LINK)
    if(G_ROM)
      set(G_LINK 0xE00000)
    else()
      set(G_LINK 0x1000)
    endif()
  endif()
  set(objs)
  foreach(src ${G_SOURCES})
    get_filename_component(base ${src} NAME)
    set(obj ${GUEST_DIR}/obj/${NAME}_${base}.o)
    if(src MATCHES "\\.c$")
      if(NOT M68K_GCC)
        message(FATAL_ERROR "m68k cross compiler not found: install gcc-m68k-linux-gnu")
      endif()
      add_custom_command(OUTPUT ${obj}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${GUEST_DIR}/obj
        COMMAND ${M68K_GCC} -m68040 -O2 -ffreestanding -fno-pic -fno-builtin -nostdlib -I${GUEST_SRC_DIR}/lib
                -MD -MF ${obj}.d -c ${src} -o ${obj}
        DEPENDS ${src} DEPFILE ${obj}.d VERBATIM)
    else()
      add_custom_command(OUTPUT ${obj}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${GUEST_DIR}/obj
        COMMAND ${M68K_GCC} -m68040 -x assembler-with-cpp -I${GUEST_SRC_DIR}/lib -MD -MF ${obj}.d -c ${src} -o ${obj}
        DEPENDS ${src} DEPFILE ${obj}.d VERBATIM)
    endif()
    list(APPEND objs ${obj})
  endforeach()
  set(elf ${GUEST_DIR}/${NAME}.elf)
  set(bin ${GUEST_DIR}/${NAME}.bin)
  set(sym ${GUEST_DIR}/${NAME}.sym)
  set(ldflags -Ttext=${G_LINK} -N --no-warn-rwx-segments)
  if(G_ENTRY)
    list(APPEND ldflags -e ${G_ENTRY})
  endif()
  set(pad_cmd)
  if(G_ROM)
    set(pad_cmd COMMAND ${M68K_OBJCOPY} -O binary --pad-to=0xE80000 --gap-fill=0xFF ${elf} ${bin})
  else()
    set(pad_cmd COMMAND ${M68K_OBJCOPY} -O binary ${elf} ${bin})
  endif()
  find_file(LIBGCC_PATH NAMES libgcc.a PATHS /usr/lib/gcc-cross/m68k-linux-gnu PATH_SUFFIXES 12 13 14 NO_DEFAULT_PATH)
  set(libs)
  if(LIBGCC_PATH)
    set(libs ${LIBGCC_PATH})
  endif()
  add_custom_command(OUTPUT ${bin} ${sym} ${elf}
    COMMAND ${M68K_LD} ${ldflags} -o ${elf} ${objs} ${libs}
    ${pad_cmd}
    COMMAND ${M68K_NM} -n ${elf} > ${sym}
    DEPENDS ${objs} VERBATIM)
  add_custom_target(guest_${NAME} DEPENDS ${bin} ${sym})
  add_dependencies(guest_programs guest_${NAME})
endfunction()

# Every single-file program under tests/guest/ (library sources under tests/guest/lib are not programs).
file(GLOB GUEST_SINGLE CONFIGURE_DEPENDS ${GUEST_SRC_DIR}/*.S ${GUEST_SRC_DIR}/*.c)
foreach(src ${GUEST_SINGLE})
  get_filename_component(fname ${src} NAME)
  if(fname MATCHES "^(.*)\\.rom\\.(S|c)$")
    velkor_guest_program(${CMAKE_MATCH_1} ROM SOURCES ${src})
  elseif(fname MATCHES "^(.*)\\.(S|c)$")
    velkor_guest_program(${CMAKE_MATCH_1} SOURCES ${src})
  endif()
endforeach()
# Multi-file programs describe themselves in tests/guest/*.cmake.
file(GLOB GUEST_CMAKE CONFIGURE_DEPENDS ${GUEST_SRC_DIR}/*.cmake)
foreach(f ${GUEST_CMAKE})
  include(${f})
endforeach()
