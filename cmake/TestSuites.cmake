# CTest runs a test program once per test suite (every TEST_F of one fixture, every case of
# one instantiated parameterised suite), not once per test: a test process built with the
# sanitizers costs about a third of a second to start and end, which over some 1 600 tests
# was most of the time the tests took. The suites still run in parallel, and a suite's
# timeout grows with its number of tests.
#
# The suites that start whole trucks or programs take up to a minute and more each, most
# of it waiting for the processes (COREDATA_LONG_TEST_SUITES, by name): they are given a
# cost, so that CTest starts them first and the short ones fill in beside them, even on a
# fresh build that has no times of an earlier run, and at least ten minutes.
#
# The suites that push values of several MiB through a bus and the data store
# (COREDATA_BULK_TEST_SUITES, by name) take turns: beside each other on a loaded machine
# the data store answered their calls later than its clients wait.
#
# Configure time: coredata_add_test_suites(<target> TIMEOUT <seconds per test> ENVIRONMENT <...>)
# CTest time: the generated include file lists the program's suites (once per build of the
# program) with this file in script mode, and adds one test per suite.

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: EXECUTABLE, OUTPUT and TIMEOUT are given with -D; the environment of the
  # tests is the include file's coredata_test_environment.
  execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
    OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  # The suite read so far, with its number of tests, as a test of CTest.
  macro(add_suite)
    if(suite)
      math(EXPR timeout "${count} * ${TIMEOUT}")
      set(cost 0)
      if(suite MATCHES "^(${LONG_SUITES})$")
        set(cost 100)
        # However few its tests, a suite of whole trucks gets ten minutes on a loaded machine.
        if(timeout LESS 600)
          set(timeout 600)
        endif()
      endif()
      set(lock "")
      if(BULK_SUITES AND suite MATCHES "^(${BULK_SUITES})$")
        set(lock "RESOURCE_LOCK bulk ")
      endif()
      string(APPEND content "add_test([=[${suite}]=] [=[${EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=])\n"
        "set_tests_properties([=[${suite}]=] PROPERTIES TIMEOUT ${timeout} COST ${cost} ${lock}"
        "ENVIRONMENT \"\${coredata_test_environment}\")\n")
    endif()
  endmacro()
  set(content "")
  set(suite "")
  set(count 0)
  # A suite line is its name and a dot at the start of the line (a comment after it names
  # the type of a typed suite); its tests follow, indented.
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(next "${CMAKE_MATCH_1}") # add_suite() matches too
      add_suite()
      set(suite "${next}")
      set(count 0)
    elseif(line MATCHES "^  [^ ]")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  add_suite()
  file(WRITE "${OUTPUT}" "${content}")
  return()
endif()

set(COREDATA_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(coredata_add_test_suites target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ENVIRONMENT" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(executable [=[$<TARGET_FILE:${target}>]=])
set(coredata_test_environment [=[${ARG_ENVIRONMENT}]=])
set(suites [=[${suites_file}]=])
if(NOT EXISTS \"\${executable}\")
  add_test([=[${target}_NOT_BUILT]=] [=[${target}_NOT_BUILT]=])
elseif(NOT EXISTS \"\${suites}\" OR \"\${executable}\" IS_NEWER_THAN \"\${suites}\")
  execute_process(COMMAND [=[${CMAKE_COMMAND}]=] -D \"EXECUTABLE=\${executable}\" -D \"OUTPUT=\${suites}\"
    -D [=[TIMEOUT=${ARG_TIMEOUT}]=] -D [=[LONG_SUITES=${COREDATA_LONG_TEST_SUITES}]=]
    -D [=[BULK_SUITES=${COREDATA_BULK_TEST_SUITES}]=]
    -P [=[${COREDATA_TEST_SUITES_SCRIPT}]=]
    RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    add_test([=[${target}_NOT_LISTED]=] [=[${target}_NOT_LISTED]=])
  endif()
endif()
if(EXISTS \"\${suites}\")
  include(\"\${suites}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
