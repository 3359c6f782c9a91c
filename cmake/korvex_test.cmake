# korvex_gtest(target [prefix]): registers a GoogleTest program with CTest, one process per
# test. Discovery runs at test time (under the i386 runner it is slow to start).
function(korvex_gtest target)
  set(prefix "")
  if(ARGC GREATER 1)
    set(prefix "${ARGV1}")
  endif()
  target_link_libraries(${target} PRIVATE GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${target} TEST_PREFIX "${prefix}" DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endfunction()
