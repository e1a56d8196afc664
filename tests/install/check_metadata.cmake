# The desktop entry and the AppStream metadata validate, and they, the program and the
# version agree on one another. Run as: cmake -DSOURCE_DIR=... -DVERSION=... -P check_metadata.cmake
cmake_minimum_required(VERSION 3.25)
set(desktop "${SOURCE_DIR}/app/varnoxsdr.desktop")
set(metainfo "${SOURCE_DIR}/app/varnoxsdr.metainfo.xml")

# desktop-file-validate exits 0 on mere warnings, so any output fails too.
find_program(DESKTOP_VALIDATE desktop-file-validate REQUIRED)
execute_process(COMMAND "${DESKTOP_VALIDATE}" "${desktop}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop entry does not validate cleanly:\n${out}")
endif()

find_program(APPSTREAMCLI appstreamcli REQUIRED)
execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net --explain "${metainfo}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "AppStream metadata does not validate:\n${out}")
endif()

# Software centres start the program through the launchable, and the desktop matches the
# running window to its entry by the name the program gives with setDesktopFileName.
file(READ "${metainfo}" xml)
if(NOT xml MATCHES "<launchable type=\"desktop-id\">([^<]+)\\.desktop</launchable>")
  message(FATAL_ERROR "metadata names no desktop-id launchable")
endif()
set(desktop_name "${CMAKE_MATCH_1}")
cmake_path(GET desktop STEM LAST_ONLY installed_name)
if(NOT desktop_name STREQUAL installed_name)
  message(FATAL_ERROR "launchable ${desktop_name}.desktop is not the desktop entry ${installed_name}.desktop")
endif()
file(READ "${SOURCE_DIR}/app/main.cpp" main)
if(NOT main MATCHES "setDesktopFileName\\(QStringLiteral\\(\"${desktop_name}\"\\)\\)")
  message(FATAL_ERROR "the program does not name its desktop entry ${desktop_name}")
endif()

# The newest release listed is the version built.
if(NOT xml MATCHES "<release version=\"([^\"]+)\"")
  message(FATAL_ERROR "metadata lists no release")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "metadata's newest release is ${CMAKE_MATCH_1}, the build is ${VERSION}")
endif()
message(STATUS "desktop entry and metadata valid and consistent")
