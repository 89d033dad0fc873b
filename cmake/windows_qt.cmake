# The window in the Windows cross build, on the Qt kit of scripts/windows_qt that the toolchain
# finds (VOSK_QT_KIT). Without the kit the Windows build makes the command line alone.
if(VOSK_BUILD_GUI STREQUAL "AUTO")
  if(CMAKE_CROSSCOMPILING AND WIN32 AND NOT VOSK_QT_KIT)
    set(VOSK_BUILD_GUI OFF)
  else()
    set(VOSK_BUILD_GUI ON)
  endif()
endif()

if(NOT (CMAKE_CROSSCOMPILING AND WIN32 AND VOSK_BUILD_GUI))
  return()
endif()
if(NOT VOSK_QT_KIT)
  message(FATAL_ERROR "The Windows window needs the Qt kit: run scripts/windows_qt, or configure "
                      "with -DVOSK_BUILD_GUI=AUTO to build the command line alone.")
endif()

# The tests are not deployed: under Wine they find Qt's DLLs and the mingw runtime on Wine's
# PATH, and Qt's plugins beside Qt's DLLs in the kit.
if(VOSK_WINE64)
  set(vosk_wine_path)
  foreach(dll_dir ${VOSK_QT_KIT}/bin ${VOSK_MINGW_RUNTIME_DIRS})
    string(REPLACE "/" "\\" dll_dir "Z:${dll_dir}")
    list(APPEND vosk_wine_path "${dll_dir}")
  endforeach()
  list(JOIN vosk_wine_path ";" vosk_wine_path)
  file(WRITE ${CMAKE_BINARY_DIR}/wine-run.sh
       "# Made by cmake/windows_qt.cmake: runs a test program under wine64.\n"
       "export WINEDEBUG=-all WINELOADER='${VOSK_WINE64}' WINEPATH='${vosk_wine_path}'\n"
       "exec '${VOSK_WINE64}' \"$@\"\n")
  set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_BINARY_DIR}/wine-run.sh)
endif()

# vosk_windows_deploy(TARGET): the Qt plugins and every DLL the program needs beside it, after
# each build and in the installed folder; both fail on an import that nothing provides.
function(vosk_windows_deploy target)
  set(plugins platforms/qwindows.dll styles/qwindowsvistastyle.dll)
  set(search ${VOSK_QT_KIT}/bin ${VOSK_MINGW_RUNTIME_DIRS})
  set(script ${PROJECT_SOURCE_DIR}/cmake/windows_deploy.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DOBJDUMP=${CMAKE_OBJDUMP}
            -DPLUGIN_ROOT=${VOSK_QT_KIT}/plugins "-DPLUGINS=${plugins}" "-DSEARCH=${search}"
            -P ${script}
    COMMENT "Putting the DLLs that ${target} needs beside it"
    VERBATIM)
  install(CODE "execute_process(COMMAND \${CMAKE_COMMAND}
      -DPROGRAM=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/$<TARGET_FILE_NAME:${target}>
      -DOBJDUMP=${CMAKE_OBJDUMP} -DPLUGIN_ROOT=${VOSK_QT_KIT}/plugins \"-DPLUGINS=${plugins}\"
      \"-DSEARCH=${search}\" -P ${script} COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/$<TARGET_FILE_NAME:${target}>.imports.txt)"
    COMPONENT gui)
  # Qt's licence texts go with its DLLs.
  install(DIRECTORY ${VOSK_QT_KIT}/licenses/ DESTINATION licenses/Qt COMPONENT gui)
endfunction()
