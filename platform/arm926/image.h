// image.h - the start-up hook a firmware image supplies to the platform. The host's header
// declares exactly the instrument's hook, so the ARM926 check (tools/arm926-check) takes it as
// it is.
#pragma once
#include "../board/image.h"
