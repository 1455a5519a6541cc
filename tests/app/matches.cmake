# Whole matches through the headless runner, one won by each player, from the key scripts
# under scripts/.
fd_test(matches_test SOURCES matches_test.cpp LIBS nlohmann_json::nlohmann_json)
add_dependencies(matches_test forestduel-headless)
target_compile_definitions(matches_test PRIVATE FD_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
