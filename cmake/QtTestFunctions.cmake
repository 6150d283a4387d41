# Run after a Qt Test program is built (see vurn_qt_test_functions in
# VurnTesting.cmake): asks the program for its test functions and writes
# one ctest test per function to OUTPUT, so that ctest runs them side by side
# instead of one after the other in a single test.
#   -DPROGRAM=path -DNAME=test-prefix -DOUTPUT=file -DTIMEOUT=seconds -DCOST=n
execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "${PROGRAM}" -functions
  OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE status)
string(REGEX MATCHALL "[A-Za-z_][A-Za-z_0-9]*\\(\\)" functions "${listed}")
if(NOT status EQUAL 0 OR NOT functions)
  message(FATAL_ERROR "${PROGRAM} -functions listed no test functions (status ${status}):\n${listed}${errors}")
endif()
set(tests "")
foreach(function IN LISTS functions)
  string(REPLACE "()" "" function "${function}")
  string(APPEND tests "add_test([=[${NAME}.${function}]=] [=[${PROGRAM}]=] [=[${function}]=])\n"
    "set_tests_properties([=[${NAME}.${function}]=] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen"
    " TIMEOUT ${TIMEOUT} COST ${COST})\n")
endforeach()
file(WRITE "${OUTPUT}" "${tests}")
