# The SDL platform's costs, under SDL's dummy drivers (or the driver SDL_VIDEODRIVER names).
find_package(SDL2 REQUIRED)
find_package(Threads REQUIRED)

fd_bench(present_bench
  SOURCES platform/sdl/present_bench.cpp
  LIBS platform_sdl SDL2::SDL2 benchmark::benchmark)

fd_bench(frame_bench
  SOURCES platform/sdl/frame_bench.cpp
  LIBS game platform_sdl SDL2::SDL2 Threads::Threads)
