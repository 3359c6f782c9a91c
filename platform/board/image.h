// image.h - the start-up hook a firmware image supplies to the host main() (image_main.cpp).
//
// The image's main parses the command line of board_link.h, brings the board up on the state
// folder and starts the CPU with cyg_user_start on the start-up context; the power-on ends when
// the firmware switches off or resets the board (the process exits with the reason's code).
// The firmware defines the hook as extern "C", so it links whatever namespace defines it.
#pragma once

extern "C" void cyg_user_start();
