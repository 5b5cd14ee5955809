# DSP56001 programs (tests/guest/dsp/*.a56) assembled at build time by a56. Each NAME.a56 gives
#   ${GEN_DIR}/dsp_programs/NAME.h  the words as a C++ table {space, address, value} and its labels
#   ${GUEST_DIR}/dsp/NAME.dsp.S     P:$0000-$01FF as the 512 longs of a host-port bootstrap, for 68k programs
find_program(A56 a56)
if(NOT A56)
  message(FATAL_ERROR "a56 not found: install a56")
endif()

set(DSP_SRC_DIR ${CMAKE_SOURCE_DIR}/tests/guest/dsp)
set(DSP_GEN_DIR ${GEN_DIR}/dsp_programs)
set(DSP_BOOT_DIR ${GUEST_DIR}/dsp)
add_custom_target(dsp_programs ALL)

file(GLOB DSP_SOURCES CONFIGURE_DEPENDS ${DSP_SRC_DIR}/*.a56)
foreach(src ${DSP_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  set(lod ${DSP_GEN_DIR}/${name}.lod)
  set(hdr ${DSP_GEN_DIR}/${name}.h)
  set(asm ${DSP_BOOT_DIR}/${name}.dsp.S)
  add_custom_command(OUTPUT ${hdr} ${asm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DSP_GEN_DIR} ${DSP_BOOT_DIR}
    COMMAND ${A56} -o ${lod} ${src} > ${DSP_GEN_DIR}/${name}.lst
    COMMAND ${CMAKE_COMMAND} -DIN=${lod} -DNAME=${name} -DHDR=${hdr} -DASM=${asm}
            -P ${CMAKE_SOURCE_DIR}/cmake/dsp_lod_script.cmake
    DEPENDS ${src} ${CMAKE_SOURCE_DIR}/cmake/dsp_lod_script.cmake
    COMMENT "Assembling DSP program ${name}" VERBATIM)
  add_custom_target(dsp_${name} DEPENDS ${hdr} ${asm})
  add_dependencies(dsp_programs dsp_${name})
endforeach()

# The test and benchmark programs that include the tables are made after them.
function(_velkor_dsp_program_users)
  foreach(t test_dsp dsp_speed dsp_host_speed)
    if(TARGET ${t})
      add_dependencies(${t} dsp_programs)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _velkor_dsp_program_users)

# The 68k ROM program that boots host_demo through the host port and exchanges words with it.
velkor_guest_program(dsp_host ROM SOURCES ${DSP_SRC_DIR}/dsp_host.rom.S ${DSP_BOOT_DIR}/host_demo.dsp.S)
# The 68k ROM program of blind and handshaken block transfers with three DSP programs.
velkor_guest_program(dsp_xfer ROM SOURCES ${DSP_SRC_DIR}/dsp_xfer.rom.S ${DSP_BOOT_DIR}/xfer_block.dsp.S
  ${DSP_BOOT_DIR}/xfer_echo.dsp.S ${DSP_BOOT_DIR}/xfer_work.dsp.S)

# The interpreter's hot path gains from the wider optimisation.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/dsp/dsp_cpu.cpp ${CMAKE_SOURCE_DIR}/src/dsp/dsp_alu.cpp
  ${CMAKE_SOURCE_DIR}/src/dsp/dsp_ops.cpp ${CMAKE_SOURCE_DIR}/src/dsp/dsp_core.cpp
  TARGET_DIRECTORY velkor_core PROPERTIES COMPILE_OPTIONS "-O3")
