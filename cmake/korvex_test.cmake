# korvex_gtest(target [prefix]): registers a GoogleTest program with CTest, one process per
# test. Discovery runs at test time (under the i386 runner it is slow to start). A folder that
# sets KORVEX_TEST_LABEL gives its tests that label ("sim": the tests that drive korvex-sim in
# real time, which run-tests runs beside the others and ahead of them for the CPU). Each test
# may run 300 s, or as long as KORVEX_TEST_TIMEOUT says where it is set (a whole firmware
# update). A test's cost tells CTest
# which to start first (a new build tree has no measured times), so that the longest do not
# come last and run alone: a third of its longer time-out where one is set, else
# KORVEX_TEST_COST where the folder sets it (about how many seconds its tests take), else 0.
function(korvex_gtest target)
  set(timeout 300)
  if(KORVEX_TEST_TIMEOUT)
    set(timeout ${KORVEX_TEST_TIMEOUT})
  endif()
  set(prefix "")
  if(ARGC GREATER 1)
    set(prefix "${ARGV1}")
  endif()
  target_link_libraries(${target} PRIVATE GTest::gtest_main GTest::gmock)
  target_precompile_headers(${target} REUSE_FROM korvex_test_pch)
  set(cost 0)
  if(KORVEX_TEST_TIMEOUT)
    math(EXPR cost "${KORVEX_TEST_TIMEOUT} / 3")
  elseif(KORVEX_TEST_COST)
    set(cost ${KORVEX_TEST_COST})
  endif()
  set(properties TIMEOUT ${timeout} COST ${cost})
  if(KORVEX_TEST_LABEL)
    list(APPEND properties LABELS ${KORVEX_TEST_LABEL})
  endif()
  gtest_discover_tests(${target} TEST_PREFIX "${prefix}" DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 120 PROPERTIES ${properties})
endfunction()

# korvex_test_pch(): the test framework's and the standard library's headers, compiled once
# with the test code's options (the first call, before the first test folder) and reused by
# every test program that korvex_gtest registers. Parsing them is most of a test file's compile.
function(korvex_test_pch)
  if(TARGET korvex_test_pch)
    return()
  endif()
  add_library(korvex_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/korvex_test_pch.cpp)
  target_link_libraries(korvex_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(korvex_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string>
                            <vector>)
endfunction()

