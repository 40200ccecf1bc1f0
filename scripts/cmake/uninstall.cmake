# Takes away what `cmake --install` installed, as its install_manifest.txt lists it:
#   cmake -DMANIFEST=BUILD/install_manifest.txt -P scripts/cmake/uninstall.cmake
# (the build's `uninstall` target runs this). Each listed file goes; then every folder
# of the project's own (one named trackscene, and the folders inside it) that is left
# empty. Shared folders such as bin/ or share/man/man1/ stay, empty or not. Exit
# status 1, with a line naming each, when a file could not be removed.
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "uninstall: no ${MANIFEST}: nothing was installed from this build (cmake --install BUILD first)")
endif()
file(STRINGS "${MANIFEST}" files)
set(failed)
set(folders)
foreach(file ${files})
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    file(REMOVE "${file}")
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
      list(APPEND failed "${file}")
    else()
      message(STATUS "Removed: ${file}")
    endif()
  endif()
  # The folders of the project's own above the file, innermost first.
  get_filename_component(dir "${file}" DIRECTORY)
  while(dir MATCHES "/trackscene(/|$)")
    list(APPEND folders "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
# Deepest first, so that a folder's own folders are gone before it.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(dir ${folders})
  file(GLOB left "${dir}/*" "${dir}/.*")
  if(IS_DIRECTORY "${dir}" AND NOT left)
    file(REMOVE_RECURSE "${dir}") # empty
    message(STATUS "Removed: ${dir}/")
  endif()
endforeach()
if(failed)
  list(JOIN failed "\n  " text)
  message(FATAL_ERROR "uninstall: could not remove\n  ${text}")
endif()
