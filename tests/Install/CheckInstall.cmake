# Installs the build into PREFIX and checks what a Linux desktop needs of it.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${installed})")
endif()

set(entry "${PREFIX}/share/applications/nl.brevanto.Brevanto.desktop")
set(expected
  "${PREFIX}/bin/brevanto"
  "${entry}"
  "${PREFIX}/share/dbus-1/services/nl.brevanto.Brevanto.service"
  "${PREFIX}/share/icons/hicolor/scalable/apps/nl.brevanto.Brevanto.svg"
  "${PREFIX}/share/metainfo/nl.brevanto.Brevanto.metainfo.xml"
  # The modules the program opens on first use, where it looks for them.
  "${PREFIX}/${MODULE_DIR}/libbrevanto-ocr.so"
  "${PREFIX}/${MODULE_DIR}/libbrevanto-heif.so"
  "${PREFIX}/${MODULE_DIR}/libbrevanto-pdfview.so")
foreach(file IN LISTS expected)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

get_filename_component(looked "${PREFIX}/bin/${MODULE_RELATIVE}" ABSOLUTE)
get_filename_component(placed "${PREFIX}/${MODULE_DIR}" ABSOLUTE)
if(NOT looked STREQUAL placed)
  message(FATAL_ERROR "the program looks for its modules in ${looked}, they are installed in ${placed}")
endif()

# No library search path of the program or a module names a relative folder
# or has an empty entry (the working folder): built and installed alike.
find_program(READELF readelf)
if(READELF)
  file(GLOB built "${BUILD}/modules/*.so")
  file(GLOB placedModules "${PREFIX}/${MODULE_DIR}/*.so")
  foreach(binary IN LISTS built placedModules ITEMS "${PREFIX}/bin/brevanto")
    execute_process(COMMAND "${READELF}" -d "${binary}" OUTPUT_VARIABLE dynamic)
    string(REGEX MATCHALL "R(UN)?PATH\\)[^[]*\\[[^]\n]*\\]" paths "${dynamic}")
    foreach(line IN LISTS paths)
      string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" list "${line}")
      # An empty entry (a colon at either end, two together, an empty list) or
      # one that starts with neither "/" nor "$ORIGIN".
      if(list STREQUAL "" OR list MATCHES "^:|::|:$" OR list MATCHES "(^|:)([^/$:]|\\$[^O])")
        message(FATAL_ERROR "${binary} searches libraries in an empty or relative folder: \"${list}\"")
      endif()
    endforeach()
  endforeach()
endif()

file(READ "${entry}" text)
foreach(line "MimeType=x-scheme-handler/brevanto;" "DBusActivatable=true" "Icon=nl.brevanto.Brevanto" "Exec=")
  string(FIND "${text}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry has no ${line}")
  endif()
endforeach()
# The installed program knows its install by this entry: its Exec runs the
# forwarder from the PATH, by name alone (an entry a run writes for itself
# names its program by its path, and marks no install).
string(REGEX MATCH "\nExec=\"?[^ \"\n]*" exec "\n${text}")
string(REGEX REPLACE "^\nExec=\"?" "" exec "${exec}")
if(exec STREQUAL "" OR exec MATCHES "/")
  message(FATAL_ERROR "the desktop entry's Exec does not name its program by name alone: \"${exec}\"")
endif()
# D-Bus activation finds the service by the entry's name.
file(READ "${PREFIX}/share/dbus-1/services/nl.brevanto.Brevanto.service" service)
string(FIND "${service}" "Name=nl.brevanto.Brevanto" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the D-Bus service is not named nl.brevanto.Brevanto")
endif()

execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${entry}" RESULT_VARIABLE valid OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT valid EQUAL 0)
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net --explain
                        "${PREFIX}/share/metainfo/nl.brevanto.Brevanto.metainfo.xml"
                RESULT_VARIABLE valid OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT valid EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate: ${out}")
endif()
message(STATUS "installed and valid: ${PREFIX}")
