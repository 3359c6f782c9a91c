# The value formatters: pure functions of their arguments and the range tables, tested with the
# firmware's own formatting engine and no kernel.
add_executable(fmt_test ${CMAKE_CURRENT_LIST_DIR}/fmt_value_test.cpp
               ${CMAKE_SOURCE_DIR}/app/gui/fmt_value.cpp ${CMAKE_SOURCE_DIR}/app/gui/fmt_ranges.cpp)
target_include_directories(fmt_test PRIVATE ${CMAKE_SOURCE_DIR}/app)
target_link_libraries(fmt_test PRIVATE korvex_ulib_pure korvex_ulib_sanitize)
korvex_gtest(fmt_test)
