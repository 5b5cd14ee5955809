# Runs of interior handlers (src/cpu/instructions/run.h). Built with GCC for x86-64, the interior handler
# units and src/cpu/run.cpp keep a run's state in global register variables, and every interior handler
# ends with a jump into the next one, never a call, so a run takes no stack and needs no bound. Those
# units are always optimized (a sibling call is a jump only then), and after every build of the core
# library their objects are checked for it: the build fails where a call was made instead. The
# sanitizers' instrumentation keeps the compiler from making those jumps; their builds bound the frames
# the calls leave with the run's floor (VELKOR_RUN_FLOOR), as the builds without the registers do.
if(NOT (CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"))
  return()
endif()
set(RUN_SRC ${CMAKE_SOURCE_DIR}/src/cpu/run.cpp)
foreach(i RANGE ${GEN_LAST})
  list(APPEND RUN_SRC ${GEN_DIR}/cpuemu_in_${i}.cpp)
endforeach()
set_property(SOURCE ${RUN_SRC} APPEND PROPERTY COMPILE_DEFINITIONS VELKOR_RUN_REGISTERS)
set_property(SOURCE ${RUN_SRC} APPEND PROPERTY COMPILE_OPTIONS -O2 -foptimize-sibling-calls)
if(VELKOR_SANITIZE OR VELKOR_TSAN)
  set_property(SOURCE ${RUN_SRC} APPEND PROPERTY COMPILE_DEFINITIONS VELKOR_RUN_FLOOR)
  return()
endif()
set(RUN_JUMPS_STAMP ${CMAKE_BINARY_DIR}/run_jumps.checked)
add_custom_command(OUTPUT ${RUN_JUMPS_STAMP}
  COMMAND bash ${CMAKE_SOURCE_DIR}/src/cpu/gen/check_run_jumps.sh ${CMAKE_OBJDUMP} $<TARGET_OBJECTS:velkor_core>
  COMMAND ${CMAKE_COMMAND} -E touch ${RUN_JUMPS_STAMP}
  DEPENDS velkor_core ${CMAKE_SOURCE_DIR}/src/cpu/gen/check_run_jumps.sh
  COMMENT "Checking that the interior handlers dispatch by jumps"
  COMMAND_EXPAND_LISTS VERBATIM)
add_custom_target(run_jumps ALL DEPENDS ${RUN_JUMPS_STAMP})
