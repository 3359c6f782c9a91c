// stdio_buffer.h - the stream buffer operations shared by the stdio files (private).
#pragma once
#include <cstddef>
#include "ulib/stdio.h"

namespace korvex {

// Appends len characters to f, writing the buffer out when it fills. false when a write failed.
bool stdio_put(FILE *f, const char *text, size_t len);
// Ends one call on f: an unbuffered stream is written out. false when that failed.
bool stdio_end(FILE *f);

}  // namespace korvex
