
# The SDL platform and its parts, under SDL's dummy video and audio drivers.
find_package(SDL2 REQUIRED)
find_package(Threads REQUIRED)
fd_test(sdl_platform_test
  SOURCES sdl/display_test.cpp sdl/icon_test.cpp sdl/tone_synth_test.cpp
          sdl/sdl_platform_test.cpp
  LIBS platform_sdl Threads::Threads SDL2::SDL2
  LABELS realtime)

# A window manager's close button and the Num Lock state, for the end-to-end test of the
# real window under Xvfb (scripts/test.d/xvfb-window).
find_package(X11)
if(X11_FOUND)
  add_executable(x11_close_window sdl/x11_close_window.cpp)
  target_link_libraries(x11_close_window PRIVATE X11::X11 fd_warnings)
  # And Num Lock set to a known state, for the keypad's keys.
  add_executable(x11_num_lock sdl/x11_num_lock.cpp)
  target_link_libraries(x11_num_lock PRIVATE X11::X11 fd_warnings)
  # And the window's sleep on the X connection itself, which only a real display can show.
  add_executable(x11_event_wait_test sdl/x11_event_wait_test.cpp)
  target_link_libraries(x11_event_wait_test
    PRIVATE platform_sdl X11::X11 SDL2::SDL2 GTest::gtest GTest::gtest_main fd_warnings)
endif()

# Game controllers as the players' keys, on SDL's virtual joysticks; a whole match played on
# two of them.
fd_test(gamepads_test
  SOURCES sdl/gamepads_test.cpp
  LIBS platform_sdl game SDL2::SDL2
  LABELS realtime)
