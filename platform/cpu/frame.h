// frame.h - the host register frame and the context primitives the CPU emulation is built on.
// Platform only: the kernel sees a frame as the opaque, sized Frame of rtos.h and reaches it
// through the frame_ calls declared there.
//
// A frame is what the controller would push on a trap or a thread switch: the callee-saved
// registers, stack pointer, resume address and the floating-point control state. With the
// asm backend (default) it is plain data without internal pointers, so kernel code may copy
// it around with memcpy or plain assignment. Backends:
//   x86-64 asm  (-m64)                      rsp rip rbx rbp r12-r15 (+rdi rsi for entry args)
//   i386 asm    (-m32, cdecl)               esp eip ebx esi edi ebp
//   ucontext    (-DCTX_UCONTEXT, either)    glibc get/set/swapcontext; slower, see frame.cpp
// All of them save and restore MXCSR and the x87 control word with the frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include "rtos.h"
#ifdef CTX_UCONTEXT
#include <ucontext.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#if !defined(__x86_64__) && !defined(__i386__)
#error "frame.h: x86-64 or i386 host required"
#endif

// The registers behind a Frame (may_alias: the kernel copies Frames as bytes).
struct __attribute__((may_alias)) frame_regs {
#if !defined(CTX_UCONTEXT) && defined(__x86_64__)
    uint64_t rsp, rip, rbx, rbp, r12, r13, r14, r15, rdi, rsi;  // byte offsets 0..72
    uint32_t mxcsr;                                             // 80
    uint16_t fpucw, pad;                                        // 84
#elif !defined(CTX_UCONTEXT)
    uint32_t esp, eip, ebx, esi, edi, ebp;                      // byte offsets 0..20
    uint32_t mxcsr;                                             // 24
    uint16_t fpucw, pad;                                        // 28
#else
    ucontext_t uc;          // uc_mcontext.fpregs points INTO the struct: fixed up on every resume
#if defined(__i386__)
    uint32_t mxcsr;         // i386 getcontext/setcontext do not touch MXCSR: kept here
#endif
#endif
    uint32_t irq_off;       // interrupt-disable nesting carried by a trap frame (the "I bit")
    void*    stack_lo;      // the stack this frame runs on (ASan fiber switch, valgrind)
    size_t   stack_size;
};
static_assert(sizeof(frame_regs) == CPU_FRAME_SIZE && alignof(frame_regs) <= alignof(Frame),
              "frame_size.h matches the layout");

inline frame_regs* frame_regs_of(Frame* f) { return reinterpret_cast<frame_regs*>(f); }
inline const frame_regs* frame_regs_of(const Frame* f) {
    return reinterpret_cast<const frame_regs*>(f);
}

// Linked into the program itself: called and reached without the global offset table.
#pragma GCC visibility push(hidden)

#ifndef CTX_UCONTEXT
extern "C" int frame_save(frame_regs* f) __attribute__((returns_twice));  // 0 now, 1 when resumed
#define FRAME_SAVE(f, flag) ((f)->stack_lo = g_cur_lo, (f)->stack_size = g_cur_size, frame_save(f))
#else
// getcontext returns 0 both times: a volatile flag in the caller's frame tells the two apart.
void frame_uc_note(frame_regs* f);   // saves what getcontext leaves out (MXCSR on i386)
#define FRAME_SAVE(f, flag)                                                                  \
    ((f)->stack_lo = g_cur_lo, (f)->stack_size = g_cur_size, frame_uc_note(f), flag = 0,     \
     getcontext(&(f)->uc), flag++)
#endif

extern thread_local void* g_cur_lo;     // stack the calling host thread runs on right now
extern thread_local size_t g_cur_size;

[[noreturn]] void frame_resume(Frame* f);          // load f (annotated for ASan)
// Call first thing after arriving via a resume: the sanitizer learns the switch is complete.
// Inline, as it runs at every trap and switch and does nothing in an ordinary build.
inline void frame_landed() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_finish_switch_fiber(nullptr, nullptr, nullptr);
#endif
}
void frame_switch(Frame* from, Frame* to);           // save into from, resume to (thread switch)
void host_stack_note_current();                      // record the calling pthread's own stack
void stack_register(void* lo, size_t size);          // valgrind + LSan registration (idempotent)

#pragma GCC visibility pop
