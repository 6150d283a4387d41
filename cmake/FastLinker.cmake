# The linker. With the objects from the compiler cache, linking the test
# programs is most of what a build still does: mold links them several
# times faster than the default GNU ld (a 13 MB test program in 0.15 s
# instead of 0.6 s), gold about three times. The first of them that the
# compiler accepts is used; VURN_LINKER names one (default, or mold, gold,
# lld, bfd) to override the choice. The mingw cross build keeps its own.
set(VURN_LINKER "" CACHE STRING "Linker for -fuse-ld= (empty: mold, else gold, when the compiler accepts them)")
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  if(VURN_LINKER STREQUAL "")
    include(CheckLinkerFlag)
    foreach(candidate mold gold)
      check_linker_flag(CXX -fuse-ld=${candidate} VURN_LINKER_${candidate}_WORKS)
      if(VURN_LINKER_${candidate}_WORKS)
        set(_vurn_linker ${candidate})
        break()
      endif()
    endforeach()
  elseif(NOT VURN_LINKER STREQUAL "default")
    set(_vurn_linker ${VURN_LINKER})
  endif()
  if(_vurn_linker)
    add_link_options(-fuse-ld=${_vurn_linker})
    message(STATUS "Linker: ${_vurn_linker}")
  endif()
endif()
