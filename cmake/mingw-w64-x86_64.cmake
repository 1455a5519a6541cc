# Cross-compiling for 64-bit Windows with Debian's mingw-w64, the posix-threads compilers
# (std::thread and std::mutex need them). scripts/windows passes this file, a prefix of the
# libraries built for Windows (FD_WINDOWS_PREFIX) and a folder of the header-only libraries
# (FD_WINDOWS_HEADERS); the build looks for libraries and headers only there and in the
# compiler's own tree, never in the machine's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(fd_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${fd_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${fd_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${fd_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${fd_mingw})
if(FD_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${FD_WINDOWS_PREFIX})
endif()
if(FD_WINDOWS_HEADERS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${FD_WINDOWS_HEADERS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12 warns of overlapping copies inside libstdc++'s string concatenation when it inlines
# deeply, a known false alarm of that release (GCC bug 105329) that would stop a build with
# warnings as errors. At -O3 it also takes the unread value of an empty std::optional for an
# uninitialised one (GCC bug 80635). The Linux builds keep both warnings on the same code.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict -Wno-maybe-uninitialized")

# The programs carry the compiler's runtime inside: no libgcc, libstdc++ or winpthread DLL
# to ship beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")

# Tests and helpers built here run under Wine, through a script that runs a program once
# more when Wine rather than the program ended it (see the script).
find_program(FD_WINE wine)
if(FD_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${FD_WINE})
endif()
