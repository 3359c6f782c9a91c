// A header that takes the host's register frame from the platform.
#pragma once
#include "frame.h"
