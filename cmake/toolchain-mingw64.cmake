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

# The Qt kit that scripts/windows_qt builds (x86_64 only): with it the window is built too.
# VOSK_QT_KIT names another one.
if(NOT DEFINED VOSK_QT_KIT AND DEFINED ENV{VOSK_QT_KIT})
  set(VOSK_QT_KIT $ENV{VOSK_QT_KIT})
endif()
if(NOT DEFINED VOSK_QT_KIT AND VOSK_WINDOWS_ARCH STREQUAL "x86_64")
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows_qt --where
                  OUTPUT_VARIABLE VOSK_QT_KIT OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VOSK_QT_KIT)
if(VOSK_QT_KIT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VOSK_QT_KIT})
  list(APPEND CMAKE_PREFIX_PATH ${VOSK_QT_KIT})
  # moc, rcc and uic are the build machine's, of the same Qt version.
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()

# The mingw runtime DLLs that Qt's DLLs import, for the deployment and for Wine's PATH.
set(VOSK_MINGW_RUNTIME_DIRS)
foreach(runtime_dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime_dll}
                  OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(IS_ABSOLUTE "${runtime_path}")
    get_filename_component(runtime_path ${runtime_path} REALPATH)
    get_filename_component(runtime_dir ${runtime_path} DIRECTORY)
    list(APPEND VOSK_MINGW_RUNTIME_DIRS ${runtime_dir})
  endif()
endforeach()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -O2: at -O3 GCC 12's string code gives false -Wrestrict warnings (GCC bug 105329).
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of Release builds")

# Each exe carries the C++ runtime, libgcc and winpthread: voskedit-cli.exe runs alone, with no
# DLL beside it. (Qt's own DLLs import the runtime's DLLs, shipped beside voskedit.exe.)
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
    # WINELOADER lets Wine start further programs with the same loader. With the Qt kit,
    # cmake/windows_qt.cmake puts this behind a script that adds Qt's DLLs to Wine's PATH.
    set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all WINELOADER=${VOSK_WINE64} ${VOSK_WINE64})
  endif()
endif()
