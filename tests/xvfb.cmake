# Tests that need a real X server run under xvfb-run with SDL's video driver unset: the OpenGL screen with
# GLX, and its fall-back on a server without GLX (the test binary's OpenGlXvfb and OpenGlNoGlx suites,
# which skip themselves in the dummy-driver run). -noreset keeps the server up between the tests' SDL
# sessions. The X11 and Mesa libraries leave allocations behind at exit, so the leak check is off here
# (it runs for the rest of the display tests).
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  set(XVFB_ENV env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy
      ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:strict_string_checks=1)
  add_test(NAME OpenGlXvfb COMMAND ${XVFB_RUN} -a -s "-screen 0 1024x768x24 -noreset"
           ${XVFB_ENV} VELKOR_XVFB=gl $<TARGET_FILE:test_display> --gtest_filter=OpenGlXvfb.*)
  add_test(NAME OpenGlNoGlx COMMAND ${XVFB_RUN} -a -s "-screen 0 1024x768x24 -extension GLX -noreset"
           ${XVFB_ENV} VELKOR_XVFB=noglx $<TARGET_FILE:test_display> --gtest_filter=OpenGlNoGlx.*)
  # The setup GUI under real clicks and keys from xdotool, and read back from an OpenGL frame.
  add_test(NAME GuiXvfb COMMAND ${XVFB_RUN} -a -s "-screen 0 1024x768x24 -noreset"
           ${XVFB_ENV} VELKOR_XVFB=gui $<TARGET_FILE:test_gui> --gtest_filter=GuiXvfb.*)
  # The setup GUI in the program itself: each run starts an X server of its own.
  add_test(NAME SetupGuiXvfb COMMAND env VELKOR_XVFB=setup TEST_TMPDIR=${VELKOR_TEST_TMPDIR}
           $<TARGET_FILE:test_machine> --gtest_filter=SetupGuiXvfb.*)
  # The desktop road and the real-input echo under a window: each test starts its own xvfb-run and drives
  # it with xdotool; under the lock, no two X servers start at once.
  add_test(NAME DesktopRoadXvfb COMMAND env VELKOR_XVFB=desktop TEST_TMPDIR=${VELKOR_TEST_TMPDIR}
           $<TARGET_FILE:test_machine> --gtest_filter=DesktopRoad.*)
  add_test(NAME RealInputXvfb COMMAND env VELKOR_XVFB=input TEST_TMPDIR=${VELKOR_TEST_TMPDIR}
           $<TARGET_FILE:test_machine> --gtest_filter=RealInput.*)
  # The fVDI guest under a window: the test starts its own xvfb-run to drive it with xdotool.
  add_test(NAME FvdiXvfb COMMAND env VELKOR_XVFB=fvdi TEST_TMPDIR=${VELKOR_TEST_TMPDIR}
           $<TARGET_FILE:test_machine> --gtest_filter=FvdiScreen.*)
  # The host clipboard's X11 selection as another client of the server sees it.
  add_test(NAME HostClipboardXvfb COMMAND ${XVFB_RUN} -a -s "-screen 0 1024x768x24 -noreset"
           ${XVFB_ENV} VELKOR_XVFB=hostclip $<TARGET_FILE:test_host> --gtest_filter=HostClipboardXvfb.*)
  # The clipboard shared between a guest and xclip: the test starts xvfb-run itself and skips itself in the
  # dummy-driver run.
  add_test(NAME ClipboardXvfb COMMAND env VELKOR_XVFB=clipboard TEST_TMPDIR=${VELKOR_TEST_TMPDIR}
           $<TARGET_FILE:test_machine> --gtest_filter=NatFeatClipboardXvfb.*)
  # One X test at a time.
  set_tests_properties(OpenGlXvfb OpenGlNoGlx GuiXvfb SetupGuiXvfb DesktopRoadXvfb RealInputXvfb FvdiXvfb
                       HostClipboardXvfb ClipboardXvfb PROPERTIES TIMEOUT 600 RESOURCE_LOCK xvfb)
endif()
