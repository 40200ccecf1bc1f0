# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes
# of it: the three programs, their manual pages, trackview's menu entry and
# icon, and the web page (when the web build has made it).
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
# trackshot's video writers, loaded from beside the program.
if(TARGET trackshot-video)
  set_property(TARGET trackshot-video APPEND PROPERTY LINK_OPTIONS $<$<CONFIG:Release>:-s>)
  install(TARGETS trackshot-video LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The manual pages, with the version filled in.
foreach(program ${TRACK_PROGRAMS})
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${program}.1
                 ${PROJECT_BINARY_DIR}/man/${program}.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

if(TARGET trackview)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/trackview.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The icon is the scene itself, as trackshot paints it.
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/trackview.png
    COMMAND trackshot -q --times 3.2 -o ${PROJECT_BINARY_DIR}/trackview.png
    DEPENDS trackshot
    COMMENT "The icon of trackview: the scene at 3.2 s")
  add_custom_target(trackview_icon ALL DEPENDS ${PROJECT_BINARY_DIR}/trackview.png)
  install(FILES ${PROJECT_BINARY_DIR}/trackview.png DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps)
endif()

# The web page comes from the web build (cmake --preset web): its folder of
# static files, installed when it is there (the same variable tells the page's
# test where it is; web/ may have set it already).
set(TRACK_WEB_SITE ${PROJECT_SOURCE_DIR}/build/web/site CACHE PATH
    "The built web page to install (the web build's site folder)")
install(DIRECTORY ${TRACK_WEB_SITE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/trackscene/web OPTIONAL)
install(CODE "if(NOT EXISTS \"${TRACK_WEB_SITE}/trackweb.wasm\")
  message(STATUS \"The web page is not built (cmake --preset web && cmake --build --preset web): not installed\")
endif()")

set(CPACK_PACKAGE_NAME trackscene)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "trackscene developers <trackscene@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "A software-painted imitation of a music tracker's work screen")
set(CPACK_PACKAGE_DESCRIPTION
    "trackview shows the scene in a desktop window, trackshot renders it to PNG, GIF, raw\nframes and video (MP4, WebM, lossless MKV, YUV4MPEG2), trackdos-sim runs the DOS\nprogram on a simulated PC; the web page is in /usr/share/trackscene/web.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The dependencies are the packages of the shared libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)

# The installed tree and the package, as a user gets them.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  foreach(mode tree deb)
    add_test(NAME install.${mode}
             COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check/install_test.sh ${mode} ${PROJECT_BINARY_DIR})
    set_tests_properties(install.${mode} PROPERTIES TIMEOUT 300)
  endforeach()
endif()

# Every command of the README's quick-start, capture and video blocks, from a fresh clone.
find_program(TRACK_GIT git)
if(TRACK_GIT AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  add_test(NAME docs.readme COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check/readme_test.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(docs.readme PROPERTIES TIMEOUT 900 PROCESSORS 3 LABELS e2e)
endif()
