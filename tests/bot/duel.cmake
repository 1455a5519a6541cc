# Scripted people and whole in-process matches against the computer opponent, shared by the
# match tests and the bench. Included from both; defined once.
if(NOT TARGET bot_duel)
  add_library(bot_duel STATIC ${CMAKE_CURRENT_LIST_DIR}/people.cpp ${CMAKE_CURRENT_LIST_DIR}/duel.cpp)
  target_include_directories(bot_duel PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bot_duel PUBLIC computer_opponent game platform_headless PRIVATE fd_warnings)
endif()
