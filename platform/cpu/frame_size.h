// frame_size.h - the size of a saved register frame on this host: all that the kernel interface
// (rtos.h) says of a frame. The layout behind it is the CPU emulation's own (frame.h, which
// checks it against this size).
#pragma once
#include <cstddef>

#if defined(CTX_UCONTEXT) && defined(__x86_64__)
constexpr size_t CPU_FRAME_SIZE = 992;  // ucontext_t and the frame's own words
#elif defined(CTX_UCONTEXT)
constexpr size_t CPU_FRAME_SIZE = 380;
#elif defined(__x86_64__)
constexpr size_t CPU_FRAME_SIZE = 112;  // callee-saved registers, FP control, own words
#else
constexpr size_t CPU_FRAME_SIZE = 44;
#endif
