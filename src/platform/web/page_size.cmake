# The pages' size (the game page's budget: 64 KB gzipped, checked by scripts/web).
# Included by the top-level CMakeLists.txt for the browser build.
#
# Optimised for size, across all the code at link time: the game's polls come to the page in
# runs that it sleeps off in one step, so what a frame costs is its drawing, which stays well
# within the frame either way.
add_compile_options(-Oz -flto)
add_link_options(-Oz -flto -sTEXTDECODER=2 -sSUPPORT_ERRNO=0)

# The functions that may be on the stack when the page sleeps: only these are rewritten to
# sleep and wake (emscripten's ASYNCIFY_ONLY), not every function an indirect call might
# reach. page_asyncify.txt names, by pattern, every platform method that may wait (Present,
# TakeKeys, PollKeys, WaitUntil, whatever wraps them), the wrappers' classes, and the page's
# procedures on the way from main to the console's waits. New code of the page that waits
# under a call of its own must be named there: a function missing from the list breaks the
# page where it sleeps under it. FD_WEB_ASYNCIFY_ALL=ON builds without the list, every
# function rewritten, to tell a fault of the list from one of the code.
#
# And its JavaScript minified by minify once emscripten has written it: emscripten's own
# minifier (Closure) does not come with Debian's package.
option(FD_WEB_ASYNCIFY_ALL "Rewrite every function that may sleep, for collecting the list" OFF)
function(fd_web_page target)
  set(js $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.js)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${FD_MINIFY} --type js -o ${js}.min ${js}
    COMMAND ${CMAKE_COMMAND} -E rename ${js}.min ${js} VERBATIM)
  if(FD_WEB_ASYNCIFY_ALL)
    return()
  endif()
  set(list ${PROJECT_SOURCE_DIR}/src/platform/web/page_asyncify.txt)
  target_link_options(${target} PRIVATE "-sASYNCIFY_ONLY=@${list}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list})
endfunction()
