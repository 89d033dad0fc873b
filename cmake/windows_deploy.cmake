# Puts beside a Windows program exactly the DLLs it needs, as a deployment tool would: the Qt
# plugins named, then every DLL that the program or a copied DLL imports, taken from the
# search folders (Qt's bin/, the mingw runtime). Fails on an import that is neither a Windows
# system DLL nor shipped. Writes <program>.imports.txt, the list of what imports what.
#   cmake -DPROGRAM=dir/voskedit.exe -DOBJDUMP=x86_64-w64-mingw32-objdump
#         [-DPLUGIN_ROOT=kit/plugins -DPLUGINS=platforms/qwindows.dll;...]
#         [-DSEARCH=kit/bin;runtime-dir...] [-DCHECK_ONLY=ON] -P windows_deploy.cmake
# CHECK_ONLY copies nothing: it checks a folder as it was unpacked.

foreach(required PROGRAM OBJDUMP)
  if(NOT ${required})
    message(FATAL_ERROR "windows_deploy: ${required} is not set")
  endif()
endforeach()
get_filename_component(destination "${PROGRAM}" DIRECTORY)
get_filename_component(program_name "${PROGRAM}" NAME)

# The DLLs every Windows has (and Wine provides): the program may import these and ship none.
set(system_dlls
    advapi32 authz bcrypt comctl32 comdlg32 crypt32 d2d1 d3d9 d3d11 d3d12 dnsapi dwmapi dwrite
    dxgi gdi32 imm32 iphlpapi kernel32 mpr msvcrt ncrypt netapi32 ole32 oleaut32 opengl32
    rpcrt4 secur32 setupapi shcore shell32 shlwapi ucrtbase user32 userenv uxtheme version
    winhttp winmm winspool ws2_32 wtsapi32)
list(JOIN system_dlls "|" system_pattern)
set(system_pattern "^((${system_pattern})\\.dll|api-ms-win-.*\\.dll|ext-ms-.*\\.dll)$")

set(shipped)
if(NOT CHECK_ONLY)
  foreach(plugin IN LISTS PLUGINS)
    if(NOT EXISTS "${PLUGIN_ROOT}/${plugin}")
      message(FATAL_ERROR "windows_deploy: the Qt plugin ${PLUGIN_ROOT}/${plugin} is missing")
    endif()
    get_filename_component(plugin_dir "${destination}/${plugin}" DIRECTORY)
    file(COPY "${PLUGIN_ROOT}/${plugin}" DESTINATION "${plugin_dir}")
  endforeach()
endif()
# A folder as unpacked: its plugins are the DLLs in the folders beside the program.
set(plugin_files ${PLUGINS})
if(CHECK_ONLY)
  file(GLOB plugin_files RELATIVE "${destination}" "${destination}/*/*.dll")
endif()
set(queue "${program_name}" ${plugin_files})
list(APPEND shipped ${plugin_files})

set(report)
set(missing)
while(queue)
  list(POP_FRONT queue current)
  execute_process(COMMAND "${OBJDUMP}" -p "${destination}/${current}" OUTPUT_VARIABLE dump
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "windows_deploy: ${OBJDUMP} -p ${destination}/${current} failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
  foreach(entry IN LISTS names)
    string(REGEX REPLACE "^DLL Name: ([^\n\r]+)$" "\\1" dll "${entry}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    if(lower MATCHES "${system_pattern}")
      string(APPEND report "${current}: ${dll} (Windows)\n")
      continue()
    endif()
    list(FIND shipped "${dll}" known)
    if(known EQUAL -1 AND NOT CHECK_ONLY)
      foreach(folder IN LISTS SEARCH)
        if(EXISTS "${folder}/${dll}")
          file(COPY "${folder}/${dll}" DESTINATION "${destination}")
          break()
        endif()
      endforeach()
    endif()
    if(EXISTS "${destination}/${dll}")
      string(APPEND report "${current}: ${dll} (shipped)\n")
      if(known EQUAL -1)
        list(APPEND shipped "${dll}")
        list(APPEND queue "${dll}")
      endif()
    else()
      string(APPEND report "${current}: ${dll} (MISSING)\n")
      list(APPEND missing "${current} imports ${dll}")
    endif()
  endforeach()
endwhile()
file(WRITE "${PROGRAM}.imports.txt" "${report}")

if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "windows_deploy: ${program_name} needs DLLs that are neither Windows' own nor "
                      "shipped beside it:\n  ${missing}")
endif()

# Exactly what is needed: a DLL left from an earlier build that nothing imports goes.
if(NOT CHECK_ONLY)
  file(GLOB present RELATIVE "${destination}" "${destination}/*.dll")
  foreach(dll IN LISTS present)
    list(FIND shipped "${dll}" known)
    if(known EQUAL -1)
      file(REMOVE "${destination}/${dll}")
    endif()
  endforeach()
endif()
