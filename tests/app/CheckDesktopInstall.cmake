# Installs the launcher entry under a prefix chosen only now and checks that its Exec names the
# program under that prefix. Needs BUILD_DIR, WORK_DIR, BUNDLE_ID.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/given at install")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component desktop --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
file(GLOB entries "${prefix}/*/applications/${BUNDLE_ID}.desktop")
list(LENGTH entries count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one entry under ${prefix}, found: ${entries}")
endif()
file(STRINGS "${entries}" exec REGEX "^Exec=")
set(expected "Exec=\"${prefix}/bin/snoozle\"")
if(NOT exec STREQUAL expected)
  message(FATAL_ERROR "wrong launcher line:\n  ${exec}\nexpected:\n  ${expected}")
endif()
