# The web build's settings, included by the top-level CMakeLists.txt when the
# compiler is emcc (scripts/web.sh configures build/web with emcmake). The
# libraries come from the prefix that web/deps.sh fills; nothing of the
# machine's native /usr/include or /usr/lib may reach the wasm compiler.

set(WOMPY_WEB_PREFIX "${CMAKE_SOURCE_DIR}/build/webdeps/prefix" CACHE PATH
    "Libraries built for wasm (web/deps.sh)")
if(NOT EXISTS "${WOMPY_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "wompy: no wasm libraries in ${WOMPY_WEB_PREFIX}; scripts/web.sh builds them")
endif()

# emcc compiles with Debian's clang 16 instead of the clang 14 it comes with:
# 14 lacks C++20 pieces the game's code uses every day (lambdas that capture
# structured bindings, for one). Its own C and C++ libraries, built by 14,
# link as they are. Set per command so that a plain `cmake --build` agrees
# with scripts/web.sh; ccache is told so it keeps the two compilers apart.
set(WOMPY_WEB_CLANG_VERSION 16 CACHE STRING "Version of Debian's clang that emcc compiles with")
set(_wompy_web_env "${CMAKE_COMMAND}" -E env "EM_CLANG_ADD_VERSION=${WOMPY_WEB_CLANG_VERSION}")
if(CCACHE_PROGRAM)
  list(APPEND _wompy_web_env "CCACHE_COMPILERCHECK=string:emcc-${EMSCRIPTEN_VERSION}-clang-${WOMPY_WEB_CLANG_VERSION}"
       "${CCACHE_PROGRAM}")
endif()
set(CMAKE_CXX_COMPILER_LAUNCHER ${_wompy_web_env})
set(CMAKE_C_COMPILER_LAUNCHER ${_wompy_web_env})

list(APPEND CMAKE_FIND_ROOT_PATH "${WOMPY_WEB_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${WOMPY_WEB_PREFIX}")
# Set here rather than by the caller: CMake re-runs itself on its own when a
# list file changes, with whatever environment the build has then.
set(ENV{PKG_CONFIG_LIBDIR} "${WOMPY_WEB_PREFIX}/lib/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
set(nlohmann_json_DIR "${CMAKE_CURRENT_LIST_DIR}/nlohmann_json" CACHE PATH "" FORCE)
# Not emcc's own SDL2 config: that one asks for its SDL2 port, a download.
set(SDL2_DIR "${WOMPY_WEB_PREFIX}/lib/cmake/SDL2" CACHE PATH "" FORCE)

# The image codec's headers (header-only, linked into the prefix).
include_directories(SYSTEM "${WOMPY_WEB_PREFIX}/include")
# <coroutine> on top of the compiler's experimental one.
include_directories(BEFORE SYSTEM "${CMAKE_CURRENT_LIST_DIR}/../compat")
add_compile_options(-Wno-deprecated-experimental-coroutine)
# Routines and content faults use exceptions, which emcc leaves off by default.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# A routine that awaits another hands over to it with a tail call (symmetric
# transfer); browsers run wasm tail calls (Chromium 112, Firefox 121, Safari 18.2).
add_compile_options(-mtail-call)
add_link_options(-mtail-call)

# The tools and their tests are native programs.
set(WOMPY_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(WOMPY_BUILD_BENCH OFF CACHE BOOL "" FORCE)
set(WOMPY_BUILD_FUZZ OFF CACHE BOOL "" FORCE)
