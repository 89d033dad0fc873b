# Per-target include folders that state the layers to the compiler.
#
# Includes name a layer's folder ("servercfg/config_file.h"). Each layer target gets an include
# folder of its own under the build tree holding links to its own headers only; a target sees the
# headers of the layers it links and nothing else, so an include that points up or sideways fails
# to compile, as the layer test (tests/layers) fails to read it.
#
#   vosk_layer_includes(TARGET FOLDER [HEADERS name.h ...])
#
# Without HEADERS the whole folder is linked; with them only those headers (gamefolder/ is three
# targets: the text and codec, the file layer, the lookup). Where the host cannot make symbolic
# links (Windows without the right), the target sees the whole tree and only the layer test holds
# the rule.
set(VOSK_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. CACHE INTERNAL "")
get_filename_component(VOSK_SOURCE_DIR "${VOSK_SOURCE_DIR}" ABSOLUTE)

function(vosk_layer_includes target folder)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  set(view ${CMAKE_BINARY_DIR}/layer_includes/${target})
  if(CMAKE_HOST_WIN32)
    target_include_directories(${target} PUBLIC ${VOSK_SOURCE_DIR})
    return()
  endif()
  file(REMOVE_RECURSE ${view})
  if(ARG_HEADERS)
    file(MAKE_DIRECTORY ${view}/${folder})
    foreach(header IN LISTS ARG_HEADERS)
      if(NOT EXISTS ${VOSK_SOURCE_DIR}/${folder}/${header})
        message(FATAL_ERROR "${target}: ${folder}/${header} does not exist")
      endif()
      file(CREATE_LINK ${VOSK_SOURCE_DIR}/${folder}/${header} ${view}/${folder}/${header} SYMBOLIC)
    endforeach()
  else()
    file(MAKE_DIRECTORY ${view})
    file(CREATE_LINK ${VOSK_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${view})
endfunction()
