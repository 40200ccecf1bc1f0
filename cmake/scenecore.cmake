# The platform-free scene library. The oscilloscope arithmetic must be evaluated
# exactly as written: no contraction into fused multiply-adds, no fast-math.
set(SCENECORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../core/gfx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../core/font8x16.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../scene/frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../scene/panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../scene/scopes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../scene/pattern.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../scene/warmup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../scene/orbit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../scene/backdrop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../scene/changed.cpp)

add_library(scenecore STATIC ${SCENECORE_SOURCES})
target_include_directories(scenecore PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_compile_options(scenecore PRIVATE -ffp-contract=off -fno-fast-math
  $<$<CONFIG:Release>:-funroll-loops>)
if(DEFINED KVX_SCOPES_DEFAULT)
  target_compile_definitions(scenecore PUBLIC KVX_SCOPES_DEFAULT=${KVX_SCOPES_DEFAULT})
endif()
