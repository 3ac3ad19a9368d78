# The browser build (emscripten): the libraries come from the prefix that tools/build-web-libs.sh makes
# (CMAKE_PREFIX_PATH, pkg-config through PKG_CONFIG_LIBDIR), `make web` passes both. No threads; C++
# exceptions on (the SDK's host and the JSON reader use them inside their calls).
if(NOT TAVO_WEB_PREFIX)
  message(FATAL_ERROR "TAVO_WEB_PREFIX is not set: configure through `make web` (tools/build-web-libs.sh)")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${TAVO_WEB_PREFIX})
list(APPEND CMAKE_PREFIX_PATH ${TAVO_WEB_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} ${TAVO_WEB_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

add_compile_options(-fexceptions)
# The libraries are compiled for size (-Oz -flto, tools/build-web-libs.sh); their link-time
# optimisation and wasm-opt then run at this link's level. The page's own code and the link are at -O2:
# at -Oz the page's heaviest frame took 1.6 times as long (p50 0.7 to 1.2 ms) to save another 14 % of
# the .wasm raw (6 % gzipped), and an -Oz link alone makes it smaller raw but larger gzipped. The page's
# code is not built with -flto: with emscripten 3.1.6 that page drew no text at all, while a native
# -flto build (g++, -Wodr) draws it and reports no violation.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "-O2")
# Frame sequences hand control from a finished child to its parent by symmetric transfer, which clang 14
# compiles to a WebAssembly tail call (browsers since 2023-2024: Chrome 112, Firefox 121, Safari 18.2).
add_compile_options(-mtail-call)
add_link_options(-mtail-call)
# The standard <coroutine> that emscripten's libc++ lacks.
include_directories(BEFORE SYSTEM ${CMAKE_CURRENT_LIST_DIR}/web-compat)
add_link_options(-fexceptions)

add_library(Threads::Threads INTERFACE IMPORTED)
add_library(SQLite::SQLite3 STATIC IMPORTED)
set_target_properties(SQLite::SQLite3 PROPERTIES IMPORTED_LOCATION ${TAVO_WEB_PREFIX}/lib/libsqlite3.a
  INTERFACE_INCLUDE_DIRECTORIES ${TAVO_WEB_PREFIX}/include)
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${TAVO_WEB_PREFIX}/lib/libz.a
  INTERFACE_INCLUDE_DIRECTORIES ${TAVO_WEB_PREFIX}/include)
find_package(nlohmann_json 3.10 REQUIRED PATHS ${TAVO_WEB_PREFIX}/share/cmake NO_DEFAULT_PATH)
# CLI11 is header-only (the player's command line is compiled in, though the page has its own options):
# Debian's headers, copied apart so that no other system header reaches the emscripten build.
if(NOT EXISTS /usr/include/CLI/CLI.hpp)
  message(FATAL_ERROR "CLI11's headers are missing (Debian: libcli11-dev)")
endif()
file(COPY /usr/include/CLI DESTINATION ${CMAKE_BINARY_DIR}/header-only/include)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/header-only/include)

# Where the page's files go (index.html, ringroll.js, ringroll.wasm, ringroll.data).
set(TAVO_WEB_OUTPUT_DIR ${CMAKE_BINARY_DIR}/page CACHE PATH "Folder of the page's files")
