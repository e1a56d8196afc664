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
  usr/lib/x86_64-linux-gnu/SoapySDR/modules0.8/libSoapyVarnox.so
  usr/lib/x86_64-linux-gnu/varnoxsdr/varnox_listen.so
  usr/lib/x86_64-linux-gnu/varnoxsdr/varnox_rigctl.so
  usr/share/applications/varnoxsdr.desktop
  usr/share/doc/varnoxsdr/changelog.Debian.gz
  usr/share/doc/varnoxsdr/copyright
  usr/share/icons/hicolor/256x256/apps/varnoxsdr.png
  usr/share/icons/hicolor/32x32/apps/varnoxsdr.png
  usr/share/icons/hicolor/48x48/apps/varnoxsdr.png
  usr/share/icons/hicolor/64x64/apps/varnoxsdr.png
  usr/share/icons/hicolor/scalable/apps/varnoxsdr.svg
  usr/share/lintian/overrides/varnoxsdr
  usr/share/man/man1/VarnoxSDR.1.gz
  usr/share/metainfo/org.varnoxsdr.varnoxsdr.metainfo.xml)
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

# The installed program is hardened as a distribution wants it: position-independent,
# relocations bound at start, and no RUNPATH of its own.
execute_process(COMMAND readelf -d "${SCRATCH}/usr/bin/VarnoxSDR" OUTPUT_VARIABLE dynamic)
foreach(flag "BIND_NOW" "Flags: NOW PIE")
  string(FIND "${dynamic}" "${flag}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "installed program lacks ${flag}:\n${dynamic}")
  endif()
endforeach()
if(dynamic MATCHES "RUNPATH|RPATH")
  message(FATAL_ERROR "installed program carries a library search path:\n${dynamic}")
endif()
# So does the SoapySDR module, which host programs load: bound at load, no search path,
# and nothing of Qt.
execute_process(COMMAND readelf -d "${SCRATCH}/usr/lib/x86_64-linux-gnu/SoapySDR/modules0.8/libSoapyVarnox.so"
                OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "BIND_NOW" OR dynamic MATCHES "RUNPATH|RPATH|libQt")
  message(FATAL_ERROR "installed SoapySDR module is not as hosts want it:\n${dynamic}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
message(STATUS "installed tree as expected")
