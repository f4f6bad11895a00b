# Installing hexfuse as a desktop program, and the Debian package (cpack -G DEB).
#   bin/hexfuse                                   the program
#   share/hexfuse/Levels/N                        the levels, found relative to the program
#   share/applications/com.zorvek.hexfuse.desktop the menu entry
#   share/metainfo/com.zorvek.hexfuse.metainfo.xml software-centre data (AppStream)
#   share/icons/hicolor/{NxN,scalable}/apps/      the icons, drawn by hexfuse_icons
#   share/man/man6/hexfuse.6.gz                   the manual, written from the option table
#   share/bash-completion/completions/hexfuse     bash completion, likewise
#   share/doc/hexfuse/{copyright,changelog.gz}
include(GNUInstallDirs)

set(HEXFUSE_ID com.zorvek.hexfuse)
set(HEXFUSE_RELEASE_DATE 2026-12-23 CACHE STRING "Date of this version (YYYY-MM-DD)")
set(HEXFUSE_HOMEPAGE "https://play.google.com/store/apps/details?id=${HEXFUSE_ID}"
    CACHE STRING "Address of the game's home page")
set(HEXFUSE_SCREENSHOT_URL "https://zorvek.com/hexfuse/screenshots"
    CACHE STRING "Address where the screenshots from the 'screenshots' target are published")
set(HEXFUSE_MAINTAINER "Zorvek <hexfuse@zorvek.com>"
    CACHE STRING "Maintainer named in the Debian package")
set(dist ${CMAKE_SOURCE_DIR}/dist)
set(out ${CMAKE_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${out})

# The levels are looked up relative to the program, so the install tree can move.
file(RELATIVE_PATH HEXFUSE_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/hexfuse)
target_compile_definitions(hexfuse_app PRIVATE HEXFUSE_DATA_FROM_BIN="${HEXFUSE_DATA_FROM_BIN}")
target_compile_definitions(hexfuse PRIVATE HEXFUSE_RELEASE_DATE="${HEXFUSE_RELEASE_DATE}")

# Icons: the game's mark drawn at build time.
if(HEXFUSE_HAVE_SDL)
  add_executable(hexfuse_icons tools/make_icons.cpp)
  target_compile_options(hexfuse_icons PRIVATE ${HEXFUSE_WARNINGS})
  target_link_libraries(hexfuse_icons PRIVATE hexfuse_game hexfuse_sdl)
  set(HEXFUSE_ICON_SIZES 16 22 24 32 48 64 128 256 512)
  set(icon_files ${out}/icons/hicolor/scalable/apps/${HEXFUSE_ID}.svg)
  foreach(size ${HEXFUSE_ICON_SIZES})
    list(APPEND icon_files ${out}/icons/hicolor/${size}x${size}/apps/${HEXFUSE_ID}.png)
  endforeach()
  add_custom_command(OUTPUT ${icon_files}
    COMMAND hexfuse_icons ${out}/icons ${HEXFUSE_ID}
    DEPENDS hexfuse_icons
    COMMENT "Drawing the icons")
  add_custom_target(hexfuse_icon_files ALL DEPENDS ${icon_files})
endif()

# Manual page and completion, from the program's own option table.
add_custom_command(OUTPUT ${out}/hexfuse.6 ${out}/hexfuse.6.gz
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:hexfuse> -DARGS=--write-doc,man
          -DOUTPUT=${out}/hexfuse.6 -P ${dist}/run_to_file.cmake
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:hexfuse> -DARGS=--write-doc,man
          -DOUTPUT=${out}/hexfuse.6.gz -DGZIP=ON -P ${dist}/run_to_file.cmake
  DEPENDS hexfuse ${dist}/run_to_file.cmake
  COMMENT "Writing the manual page")
add_custom_command(OUTPUT ${out}/bash-completion/hexfuse
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:hexfuse> -DARGS=--write-doc,bash-completion
          -DOUTPUT=${out}/bash-completion/hexfuse -P ${dist}/run_to_file.cmake
  DEPENDS hexfuse ${dist}/run_to_file.cmake
  COMMENT "Writing the bash completion")
add_custom_target(hexfuse_docs ALL DEPENDS ${out}/hexfuse.6.gz ${out}/bash-completion/hexfuse)

# Screenshots for the software centre, taken by the program's headless mode:
# `cmake --build build --target screenshots` writes them to build/dist/screenshots/, to be
# published at HEXFUSE_SCREENSHOT_URL. Each entry: file name|caption|options (commas).
# The UI's reference canvas, drawn at scale 1.
set(HEXFUSE_SCREENSHOT_SIZE 1080x1920)
set(HEXFUSE_SCREENSHOTS
  "game.png|A level in play: merge same-numbered blocks|--level,2,--autoplay,--seed,7,--frames,1500"
  "menu.png|The menu|--scene,Menu,--frames,240"
  "map.png|The level map|--scene,Levels,--frames,240")
set(HEXFUSE_METAINFO_SCREENSHOTS "")
set(shot_files "")
set(shot_commands "")
string(REPLACE "x" ";" shot_wh ${HEXFUSE_SCREENSHOT_SIZE})
list(GET shot_wh 0 shot_w)
list(GET shot_wh 1 shot_h)
set(first TRUE)
foreach(entry ${HEXFUSE_SCREENSHOTS})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 file)
  list(GET parts 1 caption)
  list(GET parts 2 args)
  if(first)
    set(kind " type=\"default\"")
    set(first FALSE)
  else()
    set(kind "")
  endif()
  string(APPEND HEXFUSE_METAINFO_SCREENSHOTS
    "    <screenshot${kind}>\n"
    "      <caption>${caption}</caption>\n"
    "      <image type=\"source\" width=\"${shot_w}\" height=\"${shot_h}\">"
    "${HEXFUSE_SCREENSHOT_URL}/${file}</image>\n"
    "    </screenshot>\n")
  list(APPEND shot_files ${out}/screenshots/${file})
  add_custom_command(OUTPUT ${out}/screenshots/${file}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:hexfuse> -DSIZE=${HEXFUSE_SCREENSHOT_SIZE}
            -DARGS=${args} -DOUTPUT=${out}/screenshots/${file} -P ${dist}/screenshot.cmake
    DEPENDS hexfuse ${dist}/screenshot.cmake
    COMMENT "Screenshot ${file}")
endforeach()
add_custom_target(screenshots DEPENDS ${shot_files})

configure_file(${dist}/${HEXFUSE_ID}.metainfo.xml.in ${out}/${HEXFUSE_ID}.metainfo.xml @ONLY)
configure_file(${dist}/${HEXFUSE_ID}.desktop ${out}/${HEXFUSE_ID}.desktop COPYONLY)
configure_file(${dist}/copyright.in ${out}/copyright @ONLY)
configure_file(${dist}/changelog.in ${out}/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${out}/changelog OUTPUT_FILE ${out}/changelog.gz)

install(TARGETS hexfuse RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/Levels DESTINATION ${CMAKE_INSTALL_DATADIR}/hexfuse)
install(FILES ${out}/${HEXFUSE_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${out}/${HEXFUSE_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
if(HEXFUSE_HAVE_SDL)
  install(DIRECTORY ${out}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()
install(FILES ${out}/hexfuse.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${out}/bash-completion/hexfuse
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${out}/copyright ${out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: `make deb` (cpack -G DEB in a build configured with Debian's flags and
# -DCMAKE_INSTALL_BINDIR=games, where Debian puts games; the levels stay in
# /usr/share/hexfuse, which is ../share/hexfuse from /usr/games as from /usr/bin).
set(CPACK_PACKAGE_NAME hexfuse)
set(CPACK_PACKAGE_VENDOR Zorvek)
set(CPACK_PACKAGE_CONTACT "${HEXFUSE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hex-grid number-merge puzzle game")
set(CPACK_PACKAGE_DESCRIPTION
    "Drag the numbered block onto the board of hexagons: same-numbered neighbours
fly in and merge, the number goes up by one, merges chain and score, and a
block that reaches 12 blasts its neighbours. Levels on a map, each with its
own board, locked cells, pre-placed blocks and three star scores.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${HEXFUSE_HOMEPAGE}")
# The shared libraries the program links give the rest (dpkg-shlibdeps); the font is
# opened at run time through fontconfig.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_GENERATOR DEB)
include(CPack)
