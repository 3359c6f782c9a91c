// nanox_driver.h - the graphics engine's side that screen, keyboard and mouse drivers plug
// into. The host's header declares the instrument's interface and nothing of the host, so the
// ARM926 check (tools/arm926-check) takes it as it is.
#pragma once
#include "../nanox/nanox_driver.h"
