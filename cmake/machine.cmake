# The application bundle and the demo.
#
# Velkor.app/Contents/Info.plist   the property list with VelkorHomeDirectories, the candidate
#                                  configuration folders
# Velkor.app/Contents/MacOS/       the program, and bpf_helper, which opens the packet socket of the
#                                  Ethernet feature (src/shell/bpf_helper.cpp, linked with nothing of
#                                  the core)
# Velkor.app/Contents/Resources/   the data folder: logo.png, the start-up picture (also put next to the
#                                  program in the build folder, whose data folder that is)
#
# demo/config and demo/demo.img    a configuration naming a small ROM image of our own that prints a
#                                  banner through the console trap and quits: build/velkor -c build/demo/config -e

set(VELKOR_BUNDLE ${CMAKE_BINARY_DIR}/Velkor.app)
# The first candidate configuration folder, which a program run outside the bundle takes as well.
set(VELKOR_HOME_FOLDER "~/.velkor")
target_compile_definitions(velkor_core PRIVATE VELKOR_HOME_FOLDER="${VELKOR_HOME_FOLDER}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/Info.plist.in ${VELKOR_BUNDLE}/Contents/Info.plist @ONLY)
file(MAKE_DIRECTORY ${VELKOR_BUNDLE}/Contents/MacOS ${VELKOR_BUNDLE}/Contents/Resources)
add_custom_command(TARGET velkor POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:velkor> ${VELKOR_BUNDLE}/Contents/MacOS/velkor
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/logo.png ${VELKOR_BUNDLE}/Contents/Resources/logo.png
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/logo.png $<TARGET_FILE_DIR:velkor>/logo.png
  COMMENT "Laying out Velkor.app")

add_executable(bpf_helper ${CMAKE_SOURCE_DIR}/src/shell/bpf_helper.cpp)
target_include_directories(bpf_helper PRIVATE ${CMAKE_SOURCE_DIR}/src)
add_custom_command(TARGET bpf_helper POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:bpf_helper> ${VELKOR_BUNDLE}/Contents/MacOS/bpf_helper
  COMMENT "Putting bpf_helper into Velkor.app")
add_dependencies(velkor bpf_helper)

set(DEMO_DIR ${CMAKE_BINARY_DIR}/demo)
add_custom_command(OUTPUT ${DEMO_DIR}/demo.img ${DEMO_DIR}/config
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DEMO_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${GUEST_DIR}/demo.bin ${DEMO_DIR}/demo.img
  COMMAND ${CMAKE_COMMAND} -DOUT=${DEMO_DIR}/config -DIMAGE=${DEMO_DIR}/demo.img
          -P ${CMAKE_CURRENT_LIST_DIR}/write_demo_config.cmake
  DEPENDS ${GUEST_DIR}/demo.bin ${CMAKE_CURRENT_LIST_DIR}/write_demo_config.cmake
  COMMENT "Writing the demo configuration")
add_custom_target(demo ALL DEPENDS ${DEMO_DIR}/demo.img ${DEMO_DIR}/config)
add_dependencies(demo guest_demo)
