// nanox.h - the graphics engine's client calls. On the instrument the engine is a library with
// this same interface; the host's header declares it and nothing of the host, so the ARM926
// check (tools/arm926-check) takes it as it is.
#pragma once
#include "../nanox/nanox.h"
