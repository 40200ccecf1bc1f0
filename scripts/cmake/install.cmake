# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes
# of it: the three programs, their manual pages, trackview's menu entry, icons
# and AppStream entry, and the web page (when the web build has made it; the
# package needs it).
include(GNUInstallDirs)

set(TRACK_PROGRAMS trackshot trackdos-sim)
if(TARGET trackview)
  list(APPEND TRACK_PROGRAMS trackview)
endif()
foreach(program ${TRACK_PROGRAMS})
  # Release executables carry no symbols.
  set_property(TARGET ${program} APPEND PROPERTY LINK_OPTIONS $<$<CONFIG:Release>:-s>)
endforeach()
install(TARGETS ${TRACK_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(TRACK_INSTALLED_BINARIES)
foreach(program ${TRACK_PROGRAMS})
  list(APPEND TRACK_INSTALLED_BINARIES ${CMAKE_INSTALL_BINDIR}/${program})
endforeach()
# trackshot's video writers, loaded by it for the first video.
if(TARGET trackshot-video)
  set_property(TARGET trackshot-video APPEND PROPERTY LINK_OPTIONS $<$<CONFIG:Release>:-s>)
  # A plug-in of trackshot's own, not a library for others: in the package's own folder,
  # where trackshot looks for it (lib/trackscene/plugins beside its bin/), one level
  # below lib/trackscene, so that the package runs no ldconfig for it.
  install(TARGETS trackshot-video LIBRARY DESTINATION lib/trackscene/plugins)
  list(APPEND TRACK_INSTALLED_BINARIES lib/trackscene/plugins/trackshot-video.so)
endif()
# The compiler's notes of who built what (the .comment section) are no part of a
# program: taken out of the installed files, as Debian's packages do it.
find_program(TRACK_OBJCOPY NAMES objcopy ${CMAKE_OBJCOPY})
if(TRACK_OBJCOPY)
  foreach(binary ${TRACK_INSTALLED_BINARIES})
    install(CODE "execute_process(COMMAND \"${TRACK_OBJCOPY}\" --remove-section .comment
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${binary}\" COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()

# The manual pages, with the version filled in, compressed as Debian wants them
# (gzip -n: no name or time stamp, so that the same pages make the same files). The
# pages in docs/man/ read as they are (`man -l docs/man/trackshot.1`): their title line
# names the project, "trackscene", and the build adds the project's one version to it.
set(TRACK_MAN_PAGES)
foreach(program ${TRACK_PROGRAMS})
  set(page ${PROJECT_SOURCE_DIR}/docs/man/${program}.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
  file(READ ${page} text)
  string(REGEX REPLACE "^(\\.TH [^\n]*\"trackscene)( @PROJECT_VERSION@)?\"" "\\1 ${PROJECT_VERSION}\""
         text "${text}")
  if(NOT text MATCHES "^\\.TH [^\n]*\"trackscene ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "${page}: its .TH line does not name \"trackscene\" as its source")
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/man/${program}.1 CONTENT "${text}" @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${program}.1.gz
    COMMAND gzip -9 -n -f -k ${PROJECT_BINARY_DIR}/man/${program}.1
    DEPENDS ${PROJECT_BINARY_DIR}/man/${program}.1)
  list(APPEND TRACK_MAN_PAGES ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
endforeach()
add_custom_target(track_man_pages ALL DEPENDS ${TRACK_MAN_PAGES})
install(FILES ${TRACK_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Who makes the package, and where the project lives: set when configuring a
# build to be packaged. The package refuses to be made without them.
set(TRACK_MAINTAINER "" CACHE STRING
    "The Debian package's maintainer, as 'Name <address>' (cpack refuses without it)")
set(TRACK_HOMEPAGE "" CACHE STRING
    "The project's web address: the package's and the AppStream entry's home page; its docs/scene.png is the entry's screenshot")

if(TARGET trackview)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/trackview.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The screensaver hack's settings, where Debian's xscreensaver reads them.
  install(FILES ${PROJECT_SOURCE_DIR}/hosts/viewer/xscreensaver/trackview.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
  # The icons are the scene itself, as trackshot paints it: square crops of one
  # oscilloscope, each scene pixel a whole square of icon pixels.
  set(TRACK_ICON_SIZES 16 32 48 64 128 256)
  set(TRACK_ICONS)
  foreach(size ${TRACK_ICON_SIZES})
    list(APPEND TRACK_ICONS ${PROJECT_BINARY_DIR}/icons/${size}/trackview.png)
  endforeach()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(OUTPUT ${TRACK_ICONS}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons
    COMMAND trackshot -q --times 3.2 -o ${PROJECT_BINARY_DIR}/icons/scene.ppm
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/cmake/icons.py
            ${PROJECT_BINARY_DIR}/icons/scene.ppm ${PROJECT_BINARY_DIR}/icons
            ${PROJECT_SOURCE_DIR}/scene/layout.h
    DEPENDS trackshot ${PROJECT_SOURCE_DIR}/scripts/cmake/icons.py ${PROJECT_SOURCE_DIR}/scene/layout.h
    COMMENT "The icons of trackview: crops of the scene at 3.2 s")
  add_custom_target(trackview_icon ALL DEPENDS ${TRACK_ICONS})
  foreach(size ${TRACK_ICON_SIZES})
    install(FILES ${PROJECT_BINARY_DIR}/icons/${size}/trackview.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  # The software centres' entry; the home page and the screenshot only where known.
  set(TRACK_METAINFO_WEB "")
  if(TRACK_HOMEPAGE)
    set(TRACK_METAINFO_WEB "  <url type=\"homepage\">${TRACK_HOMEPAGE}</url>
  <screenshots>
    <screenshot type=\"default\">
      <caption>The scene at 3.2 seconds</caption>
      <image>${TRACK_HOMEPAGE}/docs/scene.png</image>
    </screenshot>
  </screenshots>
")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/scripts/cmake/debian/trackview.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/net.trackscene.trackview.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/net.trackscene.trackview.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# The web page comes from the web build (cmake --preset web): its folder of
# static files, installed when it is there (the same variable tells the page's
# test where it is; hosts/web/ may have set it already). The package insists on it.
set(TRACK_WEB_SITE ${PROJECT_SOURCE_DIR}/build/web/site CACHE PATH
    "The built web page to install (the web build's site folder)")
install(DIRECTORY ${TRACK_WEB_SITE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/trackscene/web OPTIONAL
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)
# What lintian says of the package and why it is so: the page's index.html is the page
# itself; the video plug-in has nothing to fortify (in a release build: the sanitizers'
# build calls fortified functions there, and lintian would call the override unused).
file(READ ${PROJECT_SOURCE_DIR}/scripts/cmake/debian/lintian-overrides TRACK_LINTIAN_OVERRIDES)
if(TARGET trackshot-video AND NOT TRACK_SANITIZE)
  file(READ ${PROJECT_SOURCE_DIR}/scripts/cmake/debian/lintian-overrides-plugin text)
  string(APPEND TRACK_LINTIAN_OVERRIDES "${text}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/scripts/cmake/debian/lintian-overrides
             ${PROJECT_SOURCE_DIR}/scripts/cmake/debian/lintian-overrides-plugin)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/lintian-overrides
     CONTENT "${TRACK_LINTIAN_OVERRIDES}" @ONLY)
# Only into the system's tree (the package's /usr): a home install has no use for them.
install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
  file(INSTALL \"${PROJECT_BINARY_DIR}/debian/lintian-overrides\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/lintian/overrides\"
       RENAME trackscene PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()")
install(CODE "if(NOT EXISTS \"${TRACK_WEB_SITE}/trackweb.wasm\")
  message(STATUS \"The web page is not built (bash scripts/build.d/web.sh builds it, docs/web.md): not installed\")
endif()")

# What Debian asks of every package: the copyright file and the changelog,
# compressed (the package is native: its version has no Debian revision).
configure_file(${PROJECT_SOURCE_DIR}/scripts/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog
               @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9 -n -f -k ${PROJECT_BINARY_DIR}/debian/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog)
add_custom_target(track_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/scripts/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/trackscene)
# The user's documentation that the programs and the screensaver's description point
# to, laid out as in the sources so that their links hold: README.md, docs/*.md and
# the README's picture.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/trackscene)
file(GLOB TRACK_DOC_PAGES ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${TRACK_DOC_PAGES} ${PROJECT_SOURCE_DIR}/docs/scene.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/trackscene/docs)

# What `cmake --install` put where is in install_manifest.txt; `cmake --build BUILD
# --target uninstall` takes it all away again.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -P ${PROJECT_SOURCE_DIR}/scripts/cmake/uninstall.cmake
  COMMENT "Removing what install_manifest.txt lists" VERBATIM)

# Everything the install takes and nothing more (no tests, no benchmarks): the build preset
# `programs`, which the README's quick start builds.
add_custom_target(track_programs)
add_dependencies(track_programs ${TRACK_PROGRAMS} track_man_pages track_changelog)
foreach(part trackshot-video trackview_icon)
  if(TARGET ${part})
    add_dependencies(track_programs ${part})
  endif()
endforeach()

set(CPACK_PACKAGE_NAME trackscene)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TRACK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TRACK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TRACK_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "software-painted imitation of a music tracker's work screen")
# CPack puts the summary first and indents the rest as Debian's control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A faithful imitation of a music tracker's work screen (button grid, list
panels, eight oscilloscopes and a scrolling pattern of random notes), painted
pixel by pixel into a 640 x 480 canvas.

trackview shows it in a desktop window or full screen; trackshot renders it
to PNG, animated GIF, raw frames and video (MP4, WebM, lossless MKV,
YUV4MPEG2); trackdos-sim runs the DOS program on a simulated PC. The web page
is in /usr/share/trackscene/web.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are the packages of the shared libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# The same package whatever was built before: without the maintainer, the home
# page or the web page cpack stops before it starts and says what is missing.
configure_file(${PROJECT_SOURCE_DIR}/scripts/cmake/debian/check_package.cmake.in
               ${PROJECT_BINARY_DIR}/debian/check_package.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/debian/check_package.cmake)
include(CPack)

# The installed tree and the package, as a user gets them.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  foreach(mode tree deb)
    add_test(NAME install.${mode}
             COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check/install_test.sh ${mode} ${PROJECT_BINARY_DIR})
    set_tests_properties(install.${mode} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  endforeach()
endif()

include(${PROJECT_SOURCE_DIR}/scripts/cmake/release_tests.cmake)

# Every command of the README's quick-start, capture and video blocks, from a fresh clone.
find_program(TRACK_GIT git)
if(TRACK_GIT AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  add_test(NAME docs.readme COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check/readme_test.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(docs.readme PROPERTIES TIMEOUT 900 PROCESSORS 3 LABELS e2e)
endif()
