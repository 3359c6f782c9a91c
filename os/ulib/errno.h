// errno.h - the calling task's error number.
//
// The kernel keeps it negated in the task's error word; these give and take the positive
// number (0: none). Outside a task (start-up code) there is no error word: 0, and set does
// nothing.
#pragma once

namespace korvex {

int errno_get();
void errno_set(int number);

}  // namespace korvex
