# What the packages hold besides the programs and the window's resources, and the CPack set-up.
# Included from the top-level CMakeLists.txt after every target is defined.
#
# Install components: "cli" is voskedit-cli with its man page, completions and documents (all
# that a server without Qt wants); "gui" is the window, its icons, desktop entry, metainfo and
# man page. `cpack -G DEB` makes one package of each, voskedit depending on voskedit-cli; on
# Windows `cpack -G ZIP` makes one zip of both (of the command line alone without the Qt kit).

set(VOSK_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VOSK_SOURCE_DIR ${VOSK_PACKAGING_DIR}/..)

# Who answers for the packages: "Name <address>", as Debian's Maintainer field takes it.
set(VOSK_MAINTAINER "VOSK Editor developers <voskedit@example.org>"
    CACHE STRING "The packages' maintainer, as \"Name <address>\"")
if(NOT VOSK_MAINTAINER MATCHES "^[^<>@]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "VOSK_MAINTAINER must read \"Name <address>\", not \"${VOSK_MAINTAINER}\"")
endif()

# Documents --------------------------------------------------------------------------------------

if(WIN32)
  install(FILES ${VOSK_SOURCE_DIR}/README.md DESTINATION . COMPONENT cli)
  install(FILES ${VOSK_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT cli)
else()
  install(FILES ${VOSK_SOURCE_DIR}/README.md ${VOSK_SOURCE_DIR}/CHANGELOG.md
          DESTINATION share/doc/voskedit-cli COMPONENT cli)
  install(FILES ${VOSK_SOURCE_DIR}/LICENSE DESTINATION share/doc/voskedit-cli RENAME copyright
          COMPONENT cli)
  if(TARGET voskedit)
    install(FILES ${VOSK_SOURCE_DIR}/LICENSE DESTINATION share/doc/voskedit RENAME copyright
            COMPONENT gui)
  endif()

  # Each package's changelog.gz, in Debian's format, compressed as Debian wants it (-9, no
  # name or time in the header, so that two builds give the same bytes).
  find_program(VOSK_GZIP gzip REQUIRED)
  set(vosk_changelog_packages voskedit-cli cli)
  if(TARGET voskedit)
    list(APPEND vosk_changelog_packages voskedit gui)
  endif()
  set(vosk_changelogs)
  while(vosk_changelog_packages)
    list(POP_FRONT vosk_changelog_packages package component)
    set(changelog ${CMAKE_BINARY_DIR}/debian/${package}/changelog)
    add_custom_command(
      OUTPUT ${changelog}.gz
      COMMAND ${CMAKE_COMMAND} -DPACKAGE=${package} -DVERSION=${PROJECT_VERSION}
              "-DMAINTAINER=${VOSK_MAINTAINER}" -DSOURCE=${VOSK_SOURCE_DIR}/CHANGELOG.md
              -DOUTPUT=${changelog} -P ${VOSK_PACKAGING_DIR}/debian_changelog.cmake
      COMMAND ${VOSK_GZIP} -9nf ${changelog}
      DEPENDS ${VOSK_SOURCE_DIR}/CHANGELOG.md ${VOSK_PACKAGING_DIR}/debian_changelog.cmake
      COMMENT "Debian changelog of ${package}"
      VERBATIM)
    list(APPEND vosk_changelogs ${changelog}.gz)
    install(FILES ${changelog}.gz DESTINATION share/doc/${package} COMPONENT ${component})
  endwhile()
  add_custom_target(debian-changelogs ALL DEPENDS ${vosk_changelogs})
endif()

# Man pages --------------------------------------------------------------------------------------
# Made from docs/man/*.md with pandoc; the command line's page takes its options and commands
# from the built program's --help, so only a native build can make them.

set(VOSK_BUILD_MAN AUTO CACHE STRING "Make the man pages (pandoc, python3): AUTO, ON or OFF")
set_property(CACHE VOSK_BUILD_MAN PROPERTY STRINGS AUTO ON OFF)

set(vosk_make_man OFF)
if(VOSK_BUILD_MAN AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  find_program(VOSK_PANDOC pandoc)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(VOSK_PANDOC AND Python3_Interpreter_FOUND)
    set(vosk_make_man ON)
  elseif(VOSK_BUILD_MAN STREQUAL "ON")
    message(FATAL_ERROR "The man pages need pandoc and python3 (Debian packages pandoc, python3); "
                        "configure with -DVOSK_BUILD_MAN=OFF to build without them.")
  else()
    message(WARNING "pandoc or python3 not found: building without the man pages.")
  endif()
endif()

# vosk_man_page(NAME COMPONENT [PROGRAM target]): NAME.1 from docs/man/NAME.1.md, installed gzipped.
function(vosk_man_page name component)
  cmake_parse_arguments(ARG "" "PROGRAM" "" ${ARGN})
  set(source ${VOSK_SOURCE_DIR}/docs/man/${name}.1.md)
  set(script ${VOSK_SOURCE_DIR}/docs/man/make_man.py)
  set(page ${CMAKE_BINARY_DIR}/man/${name}.1)
  set(program_args)
  set(program_depends)
  if(ARG_PROGRAM)
    set(program_args --program $<TARGET_FILE:${ARG_PROGRAM}>)
    set(program_depends ${ARG_PROGRAM})
  endif()
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND Python3::Interpreter ${script} --source ${source} --output ${page}
            --pandoc ${VOSK_PANDOC} --version ${PROJECT_VERSION} ${program_args}
    DEPENDS ${source} ${script} ${program_depends}
    COMMENT "Making the man page ${name}.1"
    VERBATIM)
  add_custom_target(${name}-man ALL DEPENDS ${page} ${page}.gz)
  install(FILES ${page}.gz DESTINATION share/man/man1 COMPONENT ${component})
endfunction()

if(vosk_make_man)
  vosk_man_page(voskedit-cli cli PROGRAM voskedit-cli)
  if(TARGET voskedit)
    vosk_man_page(voskedit gui)
  endif()
endif()

# Shell completions are installed by cli/CMakeLists.txt (component "cli") where the native
# build makes them.

# CPack ------------------------------------------------------------------------------------------

set(CPACK_PACKAGE_NAME voskedit)
set(CPACK_PACKAGE_VENDOR "The VOSK Editor developers")
set(CPACK_PACKAGE_CONTACT "${VOSK_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${VOSK_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${VOSK_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

set(CPACK_COMPONENTS_ALL cli)
if(TARGET voskedit)
  list(APPEND CPACK_COMPONENTS_ALL gui)
endif()
set(CPACK_COMPONENT_CLI_DISPLAY_NAME "voskedit-cli")
set(CPACK_COMPONENT_GUI_DISPLAY_NAME "voskedit")
set(CPACK_COMPONENT_GUI_DEPENDS cli)

if(WIN32)
  # One zip of the programs, the README and the licences.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(vosk_windows_arch x86_64)
  else()
    set(vosk_windows_arch i686)
  endif()
  # With the window (the Qt kit at hand) the zip holds both programs.
  if(TARGET voskedit)
    set(CPACK_PACKAGE_FILE_NAME voskedit-${PROJECT_VERSION}-windows-${vosk_windows_arch})
  else()
    set(CPACK_PACKAGE_FILE_NAME voskedit-cli-${PROJECT_VERSION}-windows-${vosk_windows_arch})
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  # Editors of a game's files, not games themselves.
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

  set(CPACK_DEBIAN_CLI_PACKAGE_NAME voskedit-cli)
  set(CPACK_DEBIAN_CLI_DESCRIPTION
      "Command line editor for the settings of the team shooter Iron Marsh
voskedit-cli reads and rewrites the server configuration (vosk.cfg), the
player profiles (voskplyr.sav) and the start page of an installed copy of
Iron Marsh, found in a Wine prefix or in a game folder named directly.
It previews changes, keeps a history with undo, and prints JSON. It needs
no Qt, so it suits a dedicated server.")

  set(CPACK_DEBIAN_GUI_PACKAGE_NAME voskedit)
  set(CPACK_DEBIAN_GUI_DESCRIPTION
      "Settings editor for the team shooter Iron Marsh
VOSK Editor is a small window that edits the server settings, the player
profiles and the Direct IP start page of an installed copy of Iron Marsh,
found through its registry entry in a Wine prefix. Every save is atomic.")
endif()

include(CPack)
