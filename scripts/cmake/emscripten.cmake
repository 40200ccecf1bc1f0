# The web build: Debian's emscripten package, used as it comes (offline, with its
# prebuilt system libraries). Debian's emcc looks for Debian's acorn through
# NODE_PATH; the machine's Node.js may not be Debian's, so every compile and link
# runs with it set.
set(TRACK_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Where Debian's emscripten lives")
set(TRACK_EMSCRIPTEN_TOOLCHAIN ${TRACK_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS ${TRACK_EMSCRIPTEN_TOOLCHAIN})
  message(FATAL_ERROR "emscripten not found at ${TRACK_EMSCRIPTEN_ROOT}: apt-get install emscripten")
endif()
include(${TRACK_EMSCRIPTEN_TOOLCHAIN})

set(TRACK_NODE_PATH /usr/share/nodejs CACHE PATH "Node.js modules of Debian's emscripten")
set(ENV{NODE_PATH} ${TRACK_NODE_PATH})
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_LAUNCHER env NODE_PATH=${TRACK_NODE_PATH})
  set(CMAKE_${lang}_LINKER_LAUNCHER env NODE_PATH=${TRACK_NODE_PATH})
endforeach()

# Bulk memory makes the long fills and copies (memset, memcpy, the backdrop's runs)
# single instructions; SIMD lets the compiler put the per-pixel integer loops (the
# RGBA conversion) and independent float operations into vector instructions, which
# round exactly as the scalar ones (no contraction: see scene/CMakeLists.txt).
set(TRACK_WASM_FLAGS "-mbulk-memory -msimd128")
set(CMAKE_C_FLAGS_INIT "${TRACK_WASM_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${TRACK_WASM_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${TRACK_WASM_FLAGS}")
