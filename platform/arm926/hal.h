// hal.h - what the hardware layer gives the drivers beside the register accesses. The host's
// header declares exactly the instrument's calls and nothing of the host, so the ARM926 check
// (tools/arm926-check) takes it as it is.
#pragma once
#include "../board/hal.h"
