# The gameplay rules: the players' keys, map stepping, sighting and figures, shots and hits.
fd_test(gameplay_test
  SOURCES controls_test.cpp stepping_test.cpp sighting_test.cpp shots_test.cpp
  LIBS game platform_headless)
