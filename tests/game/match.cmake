# The match's frame loop, end screen, forest views, status layer and weapon briefing.
fd_test(match_test
  SOURCES match_test.cpp forest_test.cpp status_test.cpp briefing_test.cpp
  LIBS game platform_headless)
