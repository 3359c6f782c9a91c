# How fast a PC reads a file over the PC link: mdbfsd on korvex-app's console line in virtual
# time, a PC reading 64 KiB in calls of the largest read, beside the line's 40,000 bytes/s.
add_executable(pclink_bench pclink_bench.cpp)
target_link_libraries(pclink_bench PRIVATE mdbfs_line_util)
