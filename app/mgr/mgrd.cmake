# mgrd's own part of the manager's build: the three start pictures (320 x 240, in memory) and
# mgrd joining korvex-app's os library, whose program table names mgrd_main.
#
# Each start picture keeps a black band at the bottom for the serial number and the version,
# which the start-up draws in inverted text. The first is for an instrument without the RCD
# type-B board, the second with it, the third while the board is not known (also the power-off
# screen's background).
set(_start --frame 0,0,319,239 --frame 2,2,317,237 --font ArialUnit32 --centre 36,KORVEX
    --font Arial --centre 84,"Installation tester" --colour black --fill 0,184,319,239)
mgr_picture(mgr_start_rcd 320x240 ${_start} --colour black --centre 118,"RCD A / AC")
mgr_picture(mgr_start_rcdb 320x240 ${_start} --colour black --centre 118,"RCD A / AC / B")
mgr_picture(mgr_start 320x240 ${_start})
