# Installs the build into a scratch root, as a package would, and checks the tree.
# Run as: cmake -DBUILD_DIR=... -DSCRATCH=... -P check_install.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${SCRATCH}")
set(ENV{DESTDIR} "${SCRATCH}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

file(GLOB_RECURSE installed RELATIVE "${SCRATCH}" "${SCRATCH}/*")
list(SORT installed)
set(expected
  usr/bin/VarnoxSDR
  usr/lib/udev/rules.d/70-varnoxsdr-ftdi.rules
  usr/share/applications/varnoxsdr.desktop
  usr/share/icons/hicolor/256x256/apps/varnoxsdr.png
  usr/share/icons/hicolor/32x32/apps/varnoxsdr.png
  usr/share/icons/hicolor/64x64/apps/varnoxsdr.png)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed tree differs:\n  got ${installed}\n  want ${expected}")
endif()

# The program must be executable, the desktop entry must start it by the installed name
# and name the installed icon, and the udev rule must hand FTDI adapters to the desk.
file(READ "${SCRATCH}/usr/lib/udev/rules.d/70-varnoxsdr-ftdi.rules" rules)
if(NOT rules MATCHES "ATTRS\\{idVendor\\}==\"0403\", ATTRS\\{idProduct\\}==\"6001\", TAG\\+=\"uaccess\"")
  message(FATAL_ERROR "udev rule does not tag the adapter for uaccess:\n${rules}")
endif()
file(STRINGS "${SCRATCH}/usr/share/applications/varnoxsdr.desktop" entry)
foreach(line "Exec=VarnoxSDR" "Icon=varnoxsdr" "Type=Application")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()
execute_process(COMMAND test -x "${SCRATCH}/usr/bin/VarnoxSDR" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "VarnoxSDR is not executable")
endif()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND "${VALIDATE}" "${SCRATCH}/usr/share/applications/varnoxsdr.desktop"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "desktop entry invalid:\n${out}")
  endif()
endif()
file(REMOVE_RECURSE "${SCRATCH}")
message(STATUS "installed tree as expected")
