# How the test programs are registered and gathered.

# A test program that starts threads: the ThreadSanitizer stage builds only
# the target threaded_tests (made in tests/) and runs the tests labelled
# "threaded".
function(vurn_threaded_test target)
  add_dependencies(threaded_tests ${target})
  gtest_discover_tests(${target} PROPERTIES LABELS threaded TIMEOUT 300 ${ARGN})
endfunction()

# A Qt Test program whose functions each drive a whole run: one ctest test
# per function (listed by the program itself once it is built, through
# QtTestFunctions.cmake), so that they run side by side. COST in rough
# seconds puts them at the front of a fresh build folder's run.
function(vurn_qt_test_functions target timeout cost)
  set(listed ${CMAKE_CURRENT_BINARY_DIR}/${target}_functions.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target} -DOUTPUT=${listed}
            -DTIMEOUT=${timeout} -DCOST=${cost} -P ${PROJECT_SOURCE_DIR}/cmake/QtTestFunctions.cmake
    VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include}
    "if(EXISTS [=[${listed}]=])\n  include([=[${listed}]=])\nelse()\n"
    "  add_test([=[${target}_NOT_BUILT]=] [=[${target}_NOT_BUILT]=])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# Every program that ctest runs at or below the folder `dir` (a program
# marked VURN_NOT_IN_CTEST is run elsewhere), into the variable `out`, each
# once. A called function sees its caller's variables: without the fresh
# list each level copied its caller's findings again, and the sanitizer
# stage's makefile for test_programs grew to 400 000 lines, which make took
# over five minutes to read.
function(vurn_collect_programs dir out)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(elsewhere ${target} VURN_NOT_IN_CTEST)
    if(type STREQUAL "EXECUTABLE" AND NOT elsewhere)
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    vurn_collect_programs(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# vurn_fuzz_target(name libraries...): a libFuzzer target from name.cpp, for
# a VURN_FUZZ build only.
function(vurn_fuzz_target name)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
