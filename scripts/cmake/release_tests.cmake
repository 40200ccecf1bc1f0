# The release files (scripts/release.sh makes them all; scripts/release.d/pack.py each
# one), each made from what the suite has built and taken as its user takes it
# (scripts/check/release_test.sh says how). A case whose cross build is missing reports
# itself skipped.
set(TRACK_RELEASE_TEST bash ${PROJECT_SOURCE_DIR}/scripts/check/release_test.sh)
# The archives and the installer twice: the same bytes; SHA256SUMS; no link time in a PE.
add_test(NAME release.pack COMMAND ${TRACK_RELEASE_TEST} pack ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set_tests_properties(release.pack PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
# Under Wine, in DOSBox, in Chromium.
if(TARGET trackshot AND TARGET piccmp AND TARGET framefind)
  foreach(mode installer dos web)
    add_test(NAME release.${mode}
             COMMAND ${TRACK_RELEASE_TEST} ${mode} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    set_tests_properties(release.${mode} PROPERTIES TIMEOUT 180 PROCESSORS 3 LABELS e2e
                         SKIP_RETURN_CODE 77 ENVIRONMENT TRACK_FRAMEFIND=$<TARGET_FILE:framefind>)
  endforeach()
  # The installer runs in a copy of the Wine tests' prefix (win.wine.prefix makes it once).
  get_property(wine_prefix GLOBAL PROPERTY TRACK_WINE_PREFIX_DIR)
  if(wine_prefix)
    set_property(TEST release.installer PROPERTY FIXTURES_REQUIRED wine_prefix)
    set_property(TEST release.installer APPEND PROPERTY ENVIRONMENT TRACK_WINE_PREFIX=${wine_prefix})
  endif()
endif()
# The source archive of the last commit, unpacked in an empty folder, configured and built
# as far as the three release programs (two jobs).
find_program(TRACK_GIT git)
if(TRACK_GIT AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  add_test(NAME release.source COMMAND ${TRACK_RELEASE_TEST} source ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  set_tests_properties(release.source PROPERTIES TIMEOUT 600 PROCESSORS 2 ENVIRONMENT TRACK_JOBS=2)
  # release.sh's refusals before it builds anything.
  add_test(NAME release.script COMMAND ${TRACK_RELEASE_TEST} script ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  set_tests_properties(release.script PROPERTIES TIMEOUT 60)
endif()
