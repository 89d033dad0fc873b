# Reads the #include and #if lines of every source below ROOT and fails when one breaks a rule of
# the layers:
#   gamefolder/ < servercfg/, players/, directip/ < session/ < app/, cli/
# Each rule has a name; a broken rule is reported as "[name] file: what", so a test can show that
# each rule, on its own, catches a tree that breaks it.
#   qt-in-core        no core folder includes a Qt header
#   os-headers        OS headers appear in the core only in gamefolder's platform files
#   platform-ifs      no #if on the platform (_WIN32, __linux__, ...) in the core outside them
#   upward            a folder includes nothing from a layer above it
#   sideways          the three formats do not include each other; app/ and cli/ neither
#   formats-text-only the formats take only text, codec and error types from gamefolder/
#   file-layer        the file layer's headers are included only by gamefolder/ and session/
#   disk-io           no <filesystem> or <fstream> in the core outside the file layer
# (Formatting with <cstdio> is fine; its FILE functions are not used in the core.)
# Usage: cmake -DROOT=<tree> -P check_layers.cmake
if(NOT ROOT)
  message(FATAL_ERROR "ROOT not set")
endif()

set(rank_gamefolder 0)
set(rank_servercfg 1)
set(rank_players 1)
set(rank_directip 1)
set(rank_session 2)
set(rank_app 3)
set(rank_cli 3)
set(folders gamefolder servercfg players directip session app cli)
set(core gamefolder servercfg players directip session)
set(formats servercfg players directip)
set(os_headers windows.h unistd.h fcntl.h termios.h dirent.h pwd.h signal.h io.h direct.h
               shlobj.h knownfolders.h winreg.h)
# What a format may take from gamefolder/: text, the code page and the error types.
set(text_headers gamefolder/text.h gamefolder/codepage.h gamefolder/file_error.h
                 gamefolder/name_compare.h)
# The file layer: its headers, and the sources that may use the system's file APIs.
set(file_layer_header_regex "^gamefolder/(files|store_files|lock_files)[a-z_]*\\.h$")
set(file_layer_source_regex "^(files|store_files|lock_files)[a-z_]*\\.(h|cpp)$")
set(platform_source_regex "_(posix|windows)\\.cpp$")
set(disk_headers filesystem fstream)

set(problems "")
macro(broken rule text)
  list(APPEND problems "[${rule}] ${source}: ${text}")
endmacro()

foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  list(FIND core "${folder}" is_core)
  list(FIND formats "${folder}" is_format)
  foreach(source IN LISTS sources)
    get_filename_component(name "${source}" NAME)
    set(platform_file FALSE)
    if(folder STREQUAL "gamefolder" AND name MATCHES "${platform_source_regex}")
      set(platform_file TRUE)
    endif()
    set(file_layer_file FALSE)
    if(folder STREQUAL "gamefolder" AND name MATCHES "${file_layer_source_regex}")
      set(file_layer_file TRUE)
    endif()

    if(NOT is_core EQUAL -1 AND NOT platform_file)
      file(STRINGS "${ROOT}/${source}" conditionals
           REGEX "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif)[ \t].*(_WIN32|_WIN64|__linux__|__APPLE__|__unix__|_MSC_VER|__MINGW)")
      foreach(line IN LISTS conditionals)
        string(STRIP "${line}" line)
        broken(platform-ifs "${line}")
      endforeach()
    endif()

    file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
      string(REGEX MATCH "^([a-z_]+)/" top "${header}")
      set(target "${CMAKE_MATCH_1}")
      if(NOT is_core EQUAL -1)
        if(header MATCHES "^Q" OR header MATCHES "^qt")
          broken(qt-in-core "Qt header ${header}")
        endif()
        list(FIND os_headers "${header}" is_os)
        if((NOT is_os EQUAL -1 OR header MATCHES "^sys/") AND NOT platform_file)
          broken(os-headers "OS header ${header} outside gamefolder's platform files")
        endif()
        list(FIND disk_headers "${header}" is_disk)
        if(NOT is_disk EQUAL -1 AND NOT file_layer_file)
          broken(disk-io "<${header}> outside the file layer")
        endif()
      endif()
      if(NOT is_format EQUAL -1 AND target STREQUAL "gamefolder")
        list(FIND text_headers "${header}" is_text)
        if(is_text EQUAL -1)
          broken(formats-text-only "includes ${header}: a format takes only text and codec from there")
        endif()
      endif()
      if(header MATCHES "${file_layer_header_regex}" AND NOT folder STREQUAL "gamefolder"
         AND NOT folder STREQUAL "session")
        broken(file-layer "includes ${header}: only session/ reaches the file layer")
      endif()
      if(target AND DEFINED rank_${target} AND NOT target STREQUAL folder)
        if(rank_${target} GREATER rank_${folder})
          broken(upward "includes ${header}, a layer above ${folder}/")
        elseif(rank_${target} EQUAL rank_${folder})
          broken(sideways "includes ${header}, beside ${folder}/ not below it")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Layer rules broken:\n  ${text}")
endif()
message(STATUS "Layers: every rule holds")
