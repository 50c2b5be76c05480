# lumora_stand_in(<target> EXPORTS <version script>)
# A stand-in library exports only its entry points: hidden visibility by default, and a version
# script that makes every other symbol local, also those of the static libraries linked in
# (which are built with default visibility), so a host program's own names never clash with them.
function(lumora_stand_in target)
  cmake_parse_arguments(S "" "EXPORTS" "" ${ARGN})
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${S_EXPORTS})
  target_link_options(${target} PRIVATE -Wl,--version-script=${S_EXPORTS} -Wl,--exclude-libs,ALL)
  # clang puts the sanitizer run-times into executables only, so a sanitized library keeps their
  # symbols undefined until the program loads it; gcc links them into the library.
  string(FIND "${CMAKE_CXX_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}" "-fsanitize" _sanitized)
  if(LUMORA_TSAN OR NOT _sanitized EQUAL -1)
    set(_sanitized ON)
  else()
    set(_sanitized OFF)
  endif()
  if(NOT (_sanitized AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
