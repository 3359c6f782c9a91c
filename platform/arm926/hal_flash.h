// hal_flash.h - the NOR flash as memory, for the flash driver. The host's header declares
// exactly the instrument's call and nothing of the host, so the ARM926 check
// (tools/arm926-check) takes it as it is.
#pragma once
#include "../board/hal_flash.h"
