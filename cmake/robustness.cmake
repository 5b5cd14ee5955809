# Fuzzing builds (-DVELKOR_FUZZ=ON, clang only): the core library gets libFuzzer's coverage
# instrumentation and the address and undefined-behaviour sanitizers; the targets live in tests/fuzz.
if(NOT VELKOR_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VELKOR_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
target_compile_options(velkor_core PUBLIC -fsanitize=fuzzer-no-link)
if(NOT VELKOR_SANITIZE)
  target_compile_options(velkor_core PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(velkor_core PUBLIC -fsanitize=address,undefined)
endif()
# With the tests on, tests/CMakeLists.txt adds the fuzz folder itself.
if(NOT VELKOR_TESTS)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/fuzz ${CMAKE_BINARY_DIR}/fuzz)
endif()
