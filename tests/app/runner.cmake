# The headless runner, run as a program: arguments, key scripts, and its three outputs.
fd_test(runner_test SOURCES runner_test.cpp LIBS PNG::PNG nlohmann_json::nlohmann_json)
add_dependencies(runner_test forestduel-headless)
# The program and the source root (for the golden pictures), for when FD_HEADLESS and
# FD_SOURCE_DIR are not in the environment.
target_compile_definitions(runner_test PRIVATE
  FD_HEADLESS_PROGRAM="$<TARGET_FILE:forestduel-headless>" FD_SOURCE_ROOT="${PROJECT_SOURCE_DIR}"
  FD_VERSION_TEXT="${PROJECT_VERSION}")
# The game's own command line is checked too, when the game is built.
if(FD_BUILD_SDL)
  add_dependencies(runner_test forestduel)
  target_compile_definitions(runner_test PRIVATE FD_GAME_PROGRAM="$<TARGET_FILE:forestduel>")
endif()
