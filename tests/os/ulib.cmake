# Tests of the pure user libraries: the formatting engine and number conversion, the time
# library and the helper library. They need no kernel, so they build the library sources they
# test straight into the test program and compare with the host's C library where it has the
# same function.
file(GLOB ULIB_PURE_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/os/ulib/format*.cpp
     ${CMAKE_SOURCE_DIR}/os/ulib/helpers*.cpp
     ${CMAKE_SOURCE_DIR}/os/ulib/timelib*.cpp)
list(FILTER ULIB_PURE_SOURCES EXCLUDE REGEX "timelib_local\\.cpp$")   # reads the zone by a call
add_library(korvex_ulib_pure STATIC ${ULIB_PURE_SOURCES})
target_include_directories(korvex_ulib_pure PUBLIC ${CMAKE_SOURCE_DIR}/os)
# Each pure test program links the sanitizer settings as an object (looked up as a weak symbol,
# which a library member would never be pulled in for).
add_library(korvex_ulib_sanitize OBJECT ulib_sanitize.cpp)
if(KORVEX_I386_RUNNER)
  target_compile_definitions(korvex_ulib_sanitize PRIVATE KORVEX_NO_LSAN)
endif()

add_executable(ulib_format_test ulib_format_test.cpp ulib_number_test.cpp)
target_link_libraries(ulib_format_test PRIVATE korvex_ulib_pure korvex_ulib_sanitize)
korvex_gtest(ulib_format_test)

add_executable(ulib_time_test ulib_time_test.cpp)
target_link_libraries(ulib_time_test PRIVATE korvex_ulib_pure korvex_ulib_sanitize)
korvex_gtest(ulib_time_test)

add_executable(ulib_helpers_test ulib_helpers_test.cpp)
target_link_libraries(ulib_helpers_test PRIVATE korvex_ulib_pure korvex_ulib_sanitize)
korvex_gtest(ulib_helpers_test)

# Local time reads the zone through a system call, so its test runs tasks on the kernel.
add_executable(ulib_local_time_test ulib_local_time_test.cpp)
target_link_libraries(ulib_local_time_test PRIVATE korvex_kernel_harness)
korvex_gtest(ulib_local_time_test)
