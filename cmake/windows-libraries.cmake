# Libraries a Windows build compiles from source, since no Windows build of
# them is packaged: brotli (Debian's source of the same release as the native
# libbrotli, fetched by scripts/fetch-brotli-source.sh) and GoogleTest
# (Debian's libgtest-dev ships its source).
enable_language(C)
enable_language(RC)

set(PEMTRIX_BROTLI_SOURCE_DIR "" CACHE PATH "brotli's source tree (scripts/fetch-brotli-source.sh)")
if(NOT EXISTS "${PEMTRIX_BROTLI_SOURCE_DIR}/c/include/brotli/decode.h")
  message(FATAL_ERROR "PEMTRIX_BROTLI_SOURCE_DIR (${PEMTRIX_BROTLI_SOURCE_DIR}) holds no brotli "
                      "source; run scripts/fetch-brotli-source.sh DIR (make windows does)")
endif()
file(GLOB PEMTRIX_BROTLI_SOURCES
  ${PEMTRIX_BROTLI_SOURCE_DIR}/c/common/*.c
  ${PEMTRIX_BROTLI_SOURCE_DIR}/c/dec/*.c
  ${PEMTRIX_BROTLI_SOURCE_DIR}/c/enc/*.c)
add_library(pemtrix_brotli STATIC ${PEMTRIX_BROTLI_SOURCES})
target_include_directories(pemtrix_brotli SYSTEM PUBLIC ${PEMTRIX_BROTLI_SOURCE_DIR}/c/include)
# Their code, their warnings: not ours to fix.
target_compile_options(pemtrix_brotli PRIVATE -w)

if(PEMTRIX_BUILD_TESTS)
  # CTest runs the test programs under wine, in a prefix of this build's own.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${CMAKE_SOURCE_DIR}/tests/windows/wine-run.sh;${CMAKE_BINARY_DIR}/wineprefix")
  set(PEMTRIX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source tree")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${PEMTRIX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
