# Included from the vosk_mainwindow block: the look bundled into the window's library, the
# installed icon, desktop entry and metainfo, and the generator that paints the images.
set(VOSK_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR})

target_sources(vosk_mainwindow PRIVATE ${VOSK_RESOURCES_DIR}/vosk_look.qrc)

# The icon, desktop entry and metainfo share the id "voskedit" (see voskedit.metainfo.xml).
if(NOT WIN32)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${VOSK_RESOURCES_DIR}/icon/voskedit-${size}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps
            RENAME voskedit.png COMPONENT gui)
  endforeach()
  install(FILES ${VOSK_RESOURCES_DIR}/icon/voskedit.svg
          DESTINATION share/icons/hicolor/scalable/apps COMPONENT gui)
  install(FILES ${VOSK_RESOURCES_DIR}/voskedit.desktop DESTINATION share/applications
          COMPONENT gui)
  install(FILES ${VOSK_RESOURCES_DIR}/voskedit.metainfo.xml DESTINATION share/metainfo
          COMPONENT gui)
endif()

add_executable(vosk_paint_look EXCLUDE_FROM_ALL ${VOSK_RESOURCES_DIR}/paint_look.cpp)
target_link_libraries(vosk_paint_look PRIVATE Qt6::Gui)
set_target_properties(vosk_paint_look PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                 ${CMAKE_BINARY_DIR}/resources)
