# Runs at install time (cmake/Install.cmake): writes the menu entry with Exec
# set to the installed program's full path under the chosen prefix.
if(IS_ABSOLUTE "${TERVALA_BINDIR}")
  set(program "${TERVALA_BINDIR}/tervala")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${TERVALA_BINDIR}/tervala")
endif()
# Characters that the entry's Exec key would need escaped twice over (and
# "%" would start a field code): refuse them rather than write a broken entry.
if(program MATCHES "[\"`$\\\\%\n]")
  message(FATAL_ERROR "The install prefix may not contain \", `, $, \\, % or a line break: ${program}")
endif()
# Other reserved characters (a space above all) are fine inside quotes.
if(program MATCHES "[ \t'<>~|&;*?#()]")
  set(TERVALA_EXEC "\"${program}\"")
else()
  set(TERVALA_EXEC "${program}")
endif()
configure_file("${TERVALA_DESKTOP_IN}" "${TERVALA_DESKTOP_OUT}" @ONLY)
