# Included by ctest as it starts (see zel_add_test_suites in CMakeLists.txt): lists the tests of
# ZEL_TEST_PROGRAM and registers each of its test suites as one test, named <label>.<suite>, that
# runs the suite's tests in one process of the program. A suite whose tests are all disabled is
# left out; a program that cannot list its tests gives one test that fails.
execute_process(COMMAND "${ZEL_TEST_PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  add_test("${ZEL_TEST_LABEL}.ListingTheTests" "${ZEL_TEST_PROGRAM}" --gtest_list_tests)
  set_tests_properties("${ZEL_TEST_LABEL}.ListingTheTests" PROPERTIES LABELS "${ZEL_TEST_LABEL}")
  return()
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+)\\.")
    # A suite's line: "Suite." or "Prefix/Suite.", with a comment after it for typed suites.
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ #]+)" AND NOT suite STREQUAL "")
    set(test "${CMAKE_MATCH_1}")
    list(FIND suites "${suite}" known)
    if(NOT suite MATCHES "^DISABLED_" AND NOT test MATCHES "^DISABLED_" AND known EQUAL -1)
      list(APPEND suites "${suite}")
    endif()
  endif()
endforeach()

foreach(suite IN LISTS suites)
  add_test("${ZEL_TEST_LABEL}.${suite}" "${ZEL_TEST_PROGRAM}" "--gtest_filter=${suite}.*")
  set_tests_properties("${ZEL_TEST_LABEL}.${suite}" PROPERTIES LABELS "${ZEL_TEST_LABEL}" TIMEOUT 600)
endforeach()
