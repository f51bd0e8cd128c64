include(GNUInstallDirs)

find_program(QUILLFERN_GZIP gzip REQUIRED)

# Installs resources/man/<program>.1 with the version filled in, compressed
# the way Debian's tools expect: -n leaves out the name and time, so the same
# page always gives the same bytes.
function(quillfern_install_man_page program)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${program}.1)
  configure_file(${PROJECT_SOURCE_DIR}/resources/man/${program}.1 ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${QUILLFERN_GZIP} -9nkf ${page}
    DEPENDS ${page}
    VERBATIM)
  add_custom_target(${program}_man_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
