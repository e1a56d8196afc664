# The build's floors: one library per folder, each reaching only the floors below it.

# Warnings, hardening and sanitizers, for every target of ours: each links this.
# Hardened as Debian builds its programs: position-independent, relocations read-only and
# bound at start, stack protector and stack clash probes, control-flow protection where the
# processor has it, and libc's checked calls where the build optimises (they need the
# optimiser, and AddressSanitizer does the checking itself).
include(CheckPIESupported)
include(CheckCXXCompilerFlag)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_cxx_compiler_flag(-fcf-protection VARNOX_HAS_CF_PROTECTION)

add_library(varnox_build_flags INTERFACE)
target_compile_features(varnox_build_flags INTERFACE cxx_std_20)
target_compile_options(varnox_build_flags INTERFACE
  -Wall -Wextra -fstack-protector-strong -fstack-clash-protection
  $<$<BOOL:${VARNOX_HAS_CF_PROTECTION}>:-fcf-protection>)
target_link_options(varnox_build_flags INTERFACE LINKER:-z,relro,-z,now)
if(VARNOX_SANITIZE)
  target_compile_options(varnox_build_flags INTERFACE
    -fsanitize=${VARNOX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(varnox_build_flags INTERFACE -fsanitize=${VARNOX_SANITIZE})
else()
  target_compile_definitions(varnox_build_flags INTERFACE
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()

# The library of the folder this is called from, named NAME, made of the SOURCES and
# linking the floors below it (LINK, public) and outside libraries (PRIVATE_LINK). Its
# headers are reached as "folder/Header.h", by itself and by the targets that link it, and
# by nobody else: each library sees the source tree through a folder of its own that holds
# links to its own headers only, so an include that goes up a floor, or sideways into a
# folder nested in it (adapter/libftdi/ inside adapter/), fails to build.
function(varnox_floor_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;LINK;PRIVATE_LINK" ${ARGN})
  file(RELATIVE_PATH floor ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/floors/${name})
  # A build tree from before linked the whole folder, nested folders and all.
  if(IS_SYMLINK ${root}/${floor})
    file(REMOVE ${root}/${floor})
  endif()
  file(MAKE_DIRECTORY ${root}/${floor})
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header IN LISTS headers)
    if(NOT EXISTS ${root}/${floor}/${header})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${floor}/${header} SYMBOLIC)
    endif()
  endforeach()
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC varnox_build_flags ${arg_LINK} PRIVATE ${arg_PRIVATE_LINK})
endfunction()
