# What `cmake --install build --prefix P` puts under P: the two programs, the
# menu entry with its icon, the AppStream description and the console's man
# page.
include(GNUInstallDirs)
set(TERVALA_APP_ID io.github.tervala.Tervala)
set(TERVALA_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/resources/desktop)

if(BUILD_GUI)
  # The menu entry names the installed program by its full path: a fresh
  # ~/.local/bin is often not on the desktop session's PATH. The prefix is
  # only known at install time (--prefix), so the entry is written then,
  # first of all: a prefix it cannot name stops the install before anything
  # is copied.
  install(CODE "
    set(TERVALA_DESKTOP_IN \"${TERVALA_DESKTOP_DIR}/${TERVALA_APP_ID}.desktop.in\")
    set(TERVALA_DESKTOP_OUT \"${CMAKE_BINARY_DIR}/desktop/${TERVALA_APP_ID}.desktop\")
    set(TERVALA_BINDIR \"${CMAKE_INSTALL_BINDIR}\")")
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/WriteDesktopEntry.cmake)
endif()

if(BUILD_CONSOLE)
  install(TARGETS tervala-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The man page is made from --help and --version, so it cannot fall behind
  # the options. The data folder is pointed into the build folder in case
  # the program touches it. help2man's own default locale, C, would turn the
  # Chinese setting names into question marks.
  find_program(HELP2MAN help2man)
  if(HELP2MAN)
    set(man_page ${CMAKE_BINARY_DIR}/man/tervala-cli.1)
    add_custom_command(OUTPUT ${man_page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man/data
      COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_HOME=${CMAKE_BINARY_DIR}/man/data
              ${HELP2MAN} --no-info --no-discard-stderr --section=1 --locale=C.UTF-8
              "--name=download the photo albums of Douban users in batch"
              --output=${man_page} $<TARGET_FILE:tervala-cli>
      DEPENDS tervala-cli
      COMMENT "Writing the tervala-cli man page"
      VERBATIM)
    add_custom_target(tervala-cli-man ALL DEPENDS ${man_page})
    install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(STATUS "help2man not found: tervala-cli is installed without its man page")
  endif()
endif()

if(BUILD_GUI)
  install(TARGETS tervala RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  install(FILES ${CMAKE_BINARY_DIR}/desktop/${TERVALA_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${TERVALA_DESKTOP_DIR}/${TERVALA_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${TERVALA_DESKTOP_DIR}/${TERVALA_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 48 256)
    install(FILES ${TERVALA_DESKTOP_DIR}/${TERVALA_APP_ID}-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${TERVALA_APP_ID}.png)
  endforeach()
endif()
