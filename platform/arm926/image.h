// image.h - the start-up hook a firmware image supplies to the platform, for the firmware's
// compile check (tools/arm926-check): as platform/board/image.h.
#pragma once

extern "C" void cyg_user_start();
