# Builds the Debian package and checks its contents, declared dependencies and lintian.
# Run as: cmake -DBUILD_DIR=... -DSCRATCH=... -P check_package.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND cpack -G DEB -B "${SCRATCH}" --config "${BUILD_DIR}/CPackConfig.cmake"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${out}")
endif()
file(GLOB debs "${SCRATCH}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package, got: ${debs}")
endif()
execute_process(COMMAND dpkg-deb -f ${debs} Package Depends OUTPUT_VARIABLE fields)
foreach(dep varnoxsdr libqt6widgets6 libftdi1-2 libsoapysdr0.8 libpulse0 libliquid1 libfftw3-single3 qt6-qpa-plugins fonts-liberation)
  if(NOT fields MATCHES "${dep}")
    message(FATAL_ERROR "package control lacks ${dep}:\n${fields}")
  endif()
endforeach()
execute_process(COMMAND dpkg-deb -c ${debs} OUTPUT_VARIABLE contents)
foreach(path ./usr/bin/VarnoxSDR ./usr/lib/udev/rules.d/70-varnoxsdr-ftdi.rules ./usr/lib/x86_64-linux-gnu/varnoxsdr/varnox_rigctl.so
        ./usr/lib/x86_64-linux-gnu/varnoxsdr/varnox_listen.so
        ./usr/lib/x86_64-linux-gnu/SoapySDR/modules0.8/libSoapyVarnox.so
        ./usr/share/applications/varnoxsdr.desktop ./usr/share/icons/hicolor/64x64/apps/varnoxsdr.png
        ./usr/share/doc/varnoxsdr/copyright ./usr/share/doc/varnoxsdr/changelog.Debian.gz
        ./usr/share/man/man1/VarnoxSDR.1.gz ./usr/share/metainfo/org.varnoxsdr.varnoxsdr.metainfo.xml)
  string(FIND "${contents}" "${path}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "package lacks ${path}:\n${contents}")
  endif()
endforeach()

# The changelog's top entry names the version the package declares.
execute_process(COMMAND dpkg-deb -f ${debs} Version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND dpkg-deb -x ${debs} "${SCRATCH}/root")
execute_process(COMMAND gzip -dc "${SCRATCH}/root/usr/share/doc/varnoxsdr/changelog.Debian.gz"
                OUTPUT_VARIABLE changelog)
if(NOT changelog MATCHES "^varnoxsdr \\(${version}\\) ")
  message(FATAL_ERROR "changelog's top entry is not version ${version}:\n${changelog}")
endif()

# SoapySDR loads the packaged module and knows its driver key.
execute_process(COMMAND ${CMAKE_COMMAND} -E env
                        SOAPY_SDR_PLUGIN_PATH=${SCRATCH}/root/usr/lib/x86_64-linux-gnu/SoapySDR/modules0.8
                        SoapySDRUtil --check=varnox
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Checking driver 'varnox'... PRESENT")
  message(FATAL_ERROR "SoapySDR does not find the packaged module:\n${out}")
endif()

# What a distribution checks before it takes a package: no errors, no warnings.
find_program(LINTIAN lintian REQUIRED)
execute_process(COMMAND "${LINTIAN}" --fail-on error,warning ${debs}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lintian finds fault with the package:\n${out}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
message(STATUS "package as expected: ${fields}")
