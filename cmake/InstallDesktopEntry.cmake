# Writes the launcher entry at install time, so that its Exec names the program under the prefix
# given then (cmake --install --prefix), not the one known when the build was configured.
# Set before: SNOOZLE_BUNDLE_ID, SNOOZLE_BINDIR, SNOOZLE_DATADIR, SNOOZLE_DESKTOP_TEMPLATE.
if(IS_ABSOLUTE "${SNOOZLE_BINDIR}")
  set(program "${SNOOZLE_BINDIR}/snoozle")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${SNOOZLE_BINDIR}/snoozle")
endif()
if(IS_ABSOLUTE "${SNOOZLE_DATADIR}")
  set(applications "${SNOOZLE_DATADIR}/applications")
else()
  set(applications "${CMAKE_INSTALL_PREFIX}/${SNOOZLE_DATADIR}/applications")
endif()

# One quoted argument of Exec: \ " ` $ take a backslash, % is doubled.
string(REPLACE "\\" "\\\\" quoted "${program}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(exec "\"${quoted}\"")
# GLib looks the program up before turning "%%" back into "%": such a path starts through env.
if(program MATCHES "%")
  set(exec "/usr/bin/env ${exec}")
endif()
# The key file's own escape of backslashes.
string(REPLACE "\\" "\\\\" SNOOZLE_DESKTOP_EXEC "${exec}")

set(entry "$ENV{DESTDIR}${applications}/${SNOOZLE_BUNDLE_ID}.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${SNOOZLE_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
