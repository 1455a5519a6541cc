# Installing the game like a Linux desktop game: the binary in games/ (/usr/games in the
# package, /usr/local/games for a plain install), its desktop entry, AppStream metainfo,
# hicolor icons, section-6 man page, copyright and changelog, and a Debian package of all of
# them made by CPack (`cpack -G DEB` in the build folder). The headless runner is a
# developer's tool and is not installed.

include(GNUInstallDirs)
# Debian keeps games apart from other programs (-DFD_INSTALL_GAMEDIR=bin puts it back).
set(FD_INSTALL_GAMEDIR games CACHE PATH "Where the game's binary goes, under the prefix")

set(FD_APP_ID io.github.forestduel.ForestDuel)
set(FD_DATA_DIR ${PROJECT_SOURCE_DIR}/data)

if(TARGET forestduel)
  install(TARGETS forestduel RUNTIME DESTINATION ${FD_INSTALL_GAMEDIR})
  # A stripped install (the package's) also drops the compiler's notes, as Debian's own
  # packages do.
  if(CMAKE_OBJCOPY)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${FD_INSTALL_GAMEDIR}/$<TARGET_FILE_NAME:forestduel>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  endif()
endif()

# The browser guest's page, which the host serves (share/forestduel/guest, where the program
# in games/ finds it), from the web build beside this one (scripts/web builds it). Without
# it the package still installs, and the host says in one line that browsers cannot join.
set(FD_GUEST_PAGE_DIR ${CMAKE_BINARY_DIR}-web/guest CACHE PATH
    "The browser guest's built page (guest.html, guest.js, guest.wasm) to install")
install(DIRECTORY ${FD_GUEST_PAGE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/forestduel/guest
        OPTIONAL FILES_MATCHING PATTERN "guest.html" PATTERN "guest.js" PATTERN "guest.wasm")

install(FILES ${FD_DATA_DIR}/${FD_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${FD_DATA_DIR}/${FD_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Icons: the SVG as it is, and PNGs rendered from it at 48, 128 and 256 pixels square.
set(FD_ICON_SVG ${FD_DATA_DIR}/icons/${FD_APP_ID}.svg)
install(FILES ${FD_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(FD_RSVG_CONVERT rsvg-convert)
if(FD_RSVG_CONVERT)
  set(fd_icon_pngs)
  foreach(size 48 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${FD_APP_ID}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${FD_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${FD_ICON_SVG}
      DEPENDS ${FD_ICON_SVG}
      COMMENT "Rendering the ${size} px icon"
      VERBATIM)
    list(APPEND fd_icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(fd_icons ALL DEPENDS ${fd_icon_pngs})
else()
  message(WARNING "rsvg-convert not found (Debian: librsvg2-bin): only the SVG icon is installed")
endif()

# The man page, compressed as Debian ships them.
find_program(FD_GZIP gzip REQUIRED)
set(FD_MAN_GZ ${CMAKE_BINARY_DIR}/man/forestduel.6.gz)
add_custom_command(
  OUTPUT ${FD_MAN_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${FD_GZIP} -9nc ${FD_DATA_DIR}/forestduel.6 > ${FD_MAN_GZ}
  DEPENDS ${FD_DATA_DIR}/forestduel.6
  COMMENT "Compressing the man page")
add_custom_target(fd_man ALL DEPENDS ${FD_MAN_GZ})
install(FILES ${FD_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The copyright and the package's changelog, as Debian's documentation folder holds them. The
# changelog's newest entry must name the package's version, or the package would lie about it.
set(FD_DEB_RELEASE 1)
set(FD_CHANGELOG ${FD_DATA_DIR}/debian/changelog)
file(STRINGS ${FD_CHANGELOG} fd_changelog_top LIMIT_COUNT 1)
if(NOT fd_changelog_top MATCHES "^forestduel \\(${PROJECT_VERSION}-${FD_DEB_RELEASE}\\) ")
  message(FATAL_ERROR "${FD_CHANGELOG} does not start with version ${PROJECT_VERSION}-${FD_DEB_RELEASE}: "
                      "'${fd_changelog_top}'")
endif()
set(FD_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${FD_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${FD_GZIP} -9nc ${FD_CHANGELOG} > ${FD_CHANGELOG_GZ}
  DEPENDS ${FD_CHANGELOG}
  COMMENT "Compressing the changelog")
add_custom_target(fd_changelog ALL DEPENDS ${FD_CHANGELOG_GZ})
install(FILES ${FD_DATA_DIR}/debian/copyright ${FD_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What lintian says of the package and we mean: each override says why.
install(FILES ${FD_DATA_DIR}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME forestduel)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME forestduel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${FD_DEB_RELEASE})
set(CPACK_PACKAGE_VENDOR "The Forest Duel developers")
set(CPACK_PACKAGE_CONTACT "The Forest Duel developers <forestduel@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player shooting duel in a forest, on one keyboard")
set(CPACK_PACKAGE_DESCRIPTION
    "Two players share one keyboard and one screen, split into two first-person\n\
views of a randomly drawn forest with a small map and a status strip between\n\
them. Each moves a crosshair, steps across the map and shoots the other on\n\
sight; the first whose health runs out loses.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY forestduel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/forestduel/forestduel)
# The libraries the binary links (SDL2, libpng, the C++ runtime) come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
