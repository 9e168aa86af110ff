# WebAssembly build with Debian's emscripten: tormex.js (with tormex.wasm)
# for Node.js, and the page's program (target tormex-web). The tests run
# under node.
#
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-emscripten.cmake
find_file(TORMEX_EMSCRIPTEN_PLATFORM Emscripten.cmake
  PATHS /usr/share/emscripten/cmake/Modules/Platform $ENV{EMSCRIPTEN}/cmake/Modules/Platform
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
include(${TORMEX_EMSCRIPTEN_PLATFORM})

# The program's failures are C++ exceptions, caught once in main: the
# WebAssembly exception instructions (Node.js 17 and later, Chromium 95 and
# later), without which every call that may throw goes through JavaScript.
# Every target has them, GoogleTest's included.
set(CMAKE_CXX_FLAGS_INIT "-fwasm-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fwasm-exceptions -sALLOW_MEMORY_GROWTH=1")

find_program(TORMEX_NODE node REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TORMEX_NODE})
# emcc's JavaScript optimizer needs Debian's acorn, which a node that is not
# Debian's own does not find by itself.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
