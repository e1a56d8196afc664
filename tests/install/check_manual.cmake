# The manual page documents the long options `VarnoxSDR --help` lists, no more and no
# fewer, for the version built; --help needs no display.
# Run as: cmake -DPROGRAM=... -DMANUAL=... -DVERSION=... [-DHELP_FILE=...] -P check_manual.cmake
# HELP_FILE stands in for the program's --help output (to try the extraction on a sample).
cmake_minimum_required(VERSION 3.25)

if(DEFINED HELP_FILE)
  file(READ "${HELP_FILE}" help)
else()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                          --unset=QT_QPA_PLATFORM "${PROGRAM}" --help
                  RESULT_VARIABLE rc OUTPUT_VARIABLE help ERROR_VARIABLE errors TIMEOUT 30)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "VarnoxSDR --help without a display ended with ${rc}:\n${help}${errors}")
  endif()
endif()

# QCommandLineParser puts each option at two spaces, "  -h, --help" or
# "  --adapter <SERIAL>"; wrapped descriptions continue further in.
set(from_help "")
string(REPLACE "\n" ";" lines "${help}")
foreach(line IN LISTS lines)
  if(line MATCHES "^  (-[^ ,-], )?--([A-Za-z0-9][A-Za-z0-9-]*)")
    list(APPEND from_help "${CMAKE_MATCH_2}")
  endif()
endforeach()

# In the page: the tags of the OPTIONS section (the line after each .TP), "\-\-name".
file(STRINGS "${MANUAL}" page)
set(from_page "")
set(section "")
set(tag FALSE)
foreach(line IN LISTS page)
  if(line MATCHES "^\\.SH +\"?([A-Z ]+)")
    set(section "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^\\.TP")
    set(tag TRUE)
    continue()
  elseif(tag AND section STREQUAL "OPTIONS")
    string(REGEX MATCHALL "\\\\-\\\\-[A-Za-z0-9]([A-Za-z0-9]|\\\\-)*" names "${line}")
    foreach(name IN LISTS names)
      string(REPLACE "\\-" "-" name "${name}")
      string(REGEX REPLACE "^--" "" name "${name}")
      list(APPEND from_page "${name}")
    endforeach()
  endif()
  set(tag FALSE)
endforeach()

list(SORT from_help)
list(REMOVE_DUPLICATES from_help)
list(SORT from_page)
list(REMOVE_DUPLICATES from_page)
if(from_help STREQUAL "")
  message(FATAL_ERROR "no long options found in --help:\n${help}")
endif()
if(NOT from_help STREQUAL from_page)
  message(FATAL_ERROR "--help and the manual page name different long options:\n"
                      "  --help: ${from_help}\n  page:   ${from_page}")
endif()

file(STRINGS "${MANUAL}" title REGEX "^\\.TH ")
if(NOT title MATCHES "\"VarnoxSDR ${VERSION}\"")
  message(FATAL_ERROR "manual page is not for version ${VERSION}: ${title}")
endif()
message(STATUS "--help and the manual page both name: ${from_help}")
