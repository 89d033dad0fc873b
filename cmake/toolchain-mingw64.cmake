# Cross build for Windows with Debian's mingw-w64 compilers (posix threads model):
#   cmake --preset windows        (x86_64, tests run under wine64)
#   cmake --preset windows-i686   (compiles and links only)
# VOSK_WINDOWS_ARCH picks the target: x86_64 (default) or i686.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT VOSK_WINDOWS_ARCH)
  set(VOSK_WINDOWS_ARCH x86_64)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VOSK_WINDOWS_ARCH)
set(CMAKE_SYSTEM_PROCESSOR ${VOSK_WINDOWS_ARCH})

set(vosk_mingw ${VOSK_WINDOWS_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${vosk_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${vosk_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${vosk_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${vosk_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -O2: at -O3 GCC 12's string code gives false -Wrestrict warnings (GCC bug 105329).
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of Release builds")

# The exe runs alone: the C++ runtime, libgcc and winpthread are linked in, no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian packages GoogleTest for the build machine only; the cross build compiles its sources.
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/googletest-source)

# Tests run under Wine and are listed when ctest runs them, so the build itself runs nothing.
# Debian keeps the 64-bit loader out of PATH; a 32-bit Wine needs a second architecture, so the
# i686 build gets no emulator and its tests are only built.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
if(VOSK_WINDOWS_ARCH STREQUAL "x86_64")
  find_program(VOSK_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin
               DOC "The Wine loader that runs 64-bit Windows programs")
  if(VOSK_WINE64)
    # WINELOADER lets Wine start further programs with the same loader.
    set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all WINELOADER=${VOSK_WINE64} ${VOSK_WINE64})
  endif()
endif()
