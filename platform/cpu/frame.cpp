// frame.cpp - context primitives: x86-64 or i386 asm (default), glibc ucontext (-DCTX_UCONTEXT).
#include "frame.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <valgrind/valgrind.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#define HAVE_ASAN 1
#else
#define HAVE_ASAN 0
#endif

thread_local void* g_cur_lo;
thread_local size_t g_cur_size;

static const uint32_t MXCSR_DEFAULT = 0x1f80;   // all SSE exceptions masked, round to nearest
static const uint16_t FPUCW_DEFAULT = 0x037f;   // x87: all masked, extended precision, nearest

// ------------------------------------------------------------------ asm frame switch
// frame_save(f): store the callee-saved registers, the stack pointer as it will be after
// `ret`, the return address and the FP control words; return 0.
// frame_load(f): load all of that and jump to the saved return address with eax/rax = 1, so
// the original frame_save call appears to return a second time.
// Scratch registers are not saved: at a call boundary the ABI says nothing lives in them.
#if !defined(CTX_UCONTEXT) && defined(__x86_64__)
static_assert(offsetof(frame_regs, rdi) == 64 && offsetof(frame_regs, mxcsr) == 80 &&
              offsetof(frame_regs, fpucw) == 84, "asm offsets");
asm(R"(
    .text
    .globl frame_save
    .hidden frame_save
    .type frame_save,@function
frame_save:
    .cfi_startproc
    movq (%rsp), %rax
    leaq 8(%rsp), %rcx
    movq %rcx, 0(%rdi)
    movq %rax, 8(%rdi)
    movq %rbx, 16(%rdi)
    movq %rbp, 24(%rdi)
    movq %r12, 32(%rdi)
    movq %r13, 40(%rdi)
    movq %r14, 48(%rdi)
    movq %r15, 56(%rdi)
    movq $0, 64(%rdi)
    movq $0, 72(%rdi)
    stmxcsr 80(%rdi)
    fnstcw 84(%rdi)
    xorl %eax, %eax
    ret
    .cfi_endproc
    .size frame_save, .-frame_save

    .globl frame_load
    .hidden frame_load
    .type frame_load,@function
frame_load:
    movq 16(%rdi), %rbx
    movq 24(%rdi), %rbp
    movq 32(%rdi), %r12
    movq 40(%rdi), %r13
    movq 48(%rdi), %r14
    movq 56(%rdi), %r15
    ldmxcsr 80(%rdi)
    fldcw 84(%rdi)
    movq 0(%rdi), %rsp
    movq 8(%rdi), %rcx
    movq 72(%rdi), %rsi
    movq 64(%rdi), %rdi
    movl $1, %eax
    jmpq *%rcx
    .size frame_load, .-frame_load
)");
extern "C" [[noreturn]] void frame_load(const frame_regs*);

#elif !defined(CTX_UCONTEXT)   // i386, cdecl: argument at 4(%esp), result in eax
static_assert(offsetof(frame_regs, ebp) == 20 && offsetof(frame_regs, mxcsr) == 24 &&
              offsetof(frame_regs, fpucw) == 28, "asm offsets");
asm(R"(
    .text
    .globl frame_save
    .hidden frame_save
    .type frame_save,@function
frame_save:
    .cfi_startproc
    movl 4(%esp), %eax
    movl (%esp), %ecx
    leal 4(%esp), %edx
    movl %edx, 0(%eax)
    movl %ecx, 4(%eax)
    movl %ebx, 8(%eax)
    movl %esi, 12(%eax)
    movl %edi, 16(%eax)
    movl %ebp, 20(%eax)
    stmxcsr 24(%eax)
    fnstcw 28(%eax)
    xorl %eax, %eax
    ret
    .cfi_endproc
    .size frame_save, .-frame_save

    .globl frame_load
    .hidden frame_load
    .type frame_load,@function
frame_load:
    movl 4(%esp), %eax
    movl 8(%eax), %ebx
    movl 12(%eax), %esi
    movl 16(%eax), %edi
    movl 20(%eax), %ebp
    ldmxcsr 24(%eax)
    fldcw 28(%eax)
    movl 4(%eax), %ecx
    movl 0(%eax), %esp
    movl $1, %eax
    jmp *%ecx
    .size frame_load, .-frame_load
)");
extern "C" [[noreturn]] void frame_load(const frame_regs*);
#endif

// ------------------------------------------------------------------ ucontext support
#ifdef CTX_UCONTEXT
// ucontext_t holds a pointer into itself (uc_mcontext.fpregs -> __fpregs_mem); a frame that
// was copied (trap frame, saved record) must have it re-aimed before setcontext.
static inline void uc_fixup(frame_regs* f) { f->uc.uc_mcontext.fpregs = &f->uc.__fpregs_mem; }
#if defined(__i386__)
static inline uint32_t read_mxcsr() { uint32_t v; asm volatile("stmxcsr %0" : "=m"(v)); return v; }
static inline void write_mxcsr(uint32_t v) { asm volatile("ldmxcsr %0" : : "m"(v)); }
void frame_uc_note(frame_regs* f) { f->mxcsr = read_mxcsr(); }
#else
void frame_uc_note(frame_regs*) {}   // x86-64 getcontext saves MXCSR in __fpregs_mem
#endif
#endif

// ------------------------------------------------------------------ switching
static void before_jump(const frame_regs* f) {
#if HAVE_ASAN
    __asan_handle_no_return();   // unpoisons this whole stack: frames below us are abandoned
    __sanitizer_start_switch_fiber(nullptr, f->stack_lo, f->stack_size);
#endif
    g_cur_lo = f->stack_lo;
    g_cur_size = f->stack_size;
}

void frame_resume(Frame* frame) {
    frame_regs* f = frame_regs_of(frame);
    before_jump(f);
#ifdef CTX_UCONTEXT
    uc_fixup(f);
#if defined(__i386__)
    write_mxcsr(f->mxcsr);
#endif
    setcontext(&f->uc);
    abort();
#else
    frame_load(f);
#endif
}

void frame_switch(Frame* from_frame, Frame* to_frame) {
    frame_regs* from = frame_regs_of(from_frame);
    frame_regs* to = frame_regs_of(to_frame);
#ifdef CTX_UCONTEXT
    from->stack_lo = g_cur_lo;
    from->stack_size = g_cur_size;
#if HAVE_ASAN
    __sanitizer_start_switch_fiber(nullptr, to->stack_lo, to->stack_size);
#endif
    g_cur_lo = to->stack_lo;
    g_cur_size = to->stack_size;
    uc_fixup(to);
#if defined(__i386__)
    from->mxcsr = read_mxcsr();
    write_mxcsr(to->mxcsr);      // nothing between here and swapcontext uses SSE state
#endif
    swapcontext(&from->uc, &to->uc);
#else
    if (FRAME_SAVE(from, flag) == 0) {
#if HAVE_ASAN
        __sanitizer_start_switch_fiber(nullptr, to->stack_lo, to->stack_size);
#endif
        g_cur_lo = to->stack_lo;
        g_cur_size = to->stack_size;
        frame_load(to);
    }
#endif
    frame_landed();
}

[[noreturn]] __attribute__((noinline, cold)) static void entry_returned() {
    fprintf(stderr, "frame: entry function returned\n");
    abort();
}

// Entry of every frame built by frame_set_call (every call trap passes here). Its address is
// taken, so it keeps the standard calling convention (GCC may not give it register arguments
// on i386); the error path is a function of its own, so this one needs no global offset table.
[[noreturn]] static void landing(void (*fn)(void*), void* arg) {
    frame_landed();
    fn(arg);
    entry_returned();
}

// The stack is laid out as if `call landing` had just been executed:
//   x86-64: rsp % 16 == 8 at entry, arguments in rdi/rsi (carried in the frame);
//   i386:   esp % 16 == 12 at entry, [esp] = return address, [esp+4] = fn, [esp+8] = arg.
// The fake return address 0 ends debugger backtraces.
// A null lo keeps the stack the frame runs on (its registration as well).
__attribute__((no_sanitize_address))
void frame_set_call(Frame* frame, void (*fn)(void*), void* arg, void* top, void* lo, size_t size) {
    frame_regs* f = frame_regs_of(frame);
    uintptr_t sp = (uintptr_t)top & ~(uintptr_t)15;
#if defined(__x86_64__)
    sp -= 8;
    *(uint64_t*)sp = 0;
#else
    sp -= 16;                            // 16-aligned argument block
    ((uint32_t*)sp)[0] = (uint32_t)(uintptr_t)fn;
    ((uint32_t*)sp)[1] = (uint32_t)(uintptr_t)arg;
    sp -= 4;
    *(uint32_t*)sp = 0;
#endif
#ifdef CTX_UCONTEXT
    uint32_t keep = f->irq_off;
    getcontext(&f->uc);                  // signal mask, segment registers
    f->irq_off = keep;
    greg_t* g = f->uc.uc_mcontext.gregs;
#if defined(__x86_64__)
    // setcontext pushes RIP at sp-8 and `ret`s: lands with rsp == sp
    g[REG_RSP] = (greg_t)sp;
    g[REG_RIP] = (greg_t)&landing;
    g[REG_RDI] = (greg_t)fn;
    g[REG_RSI] = (greg_t)arg;
    g[REG_RBP] = 0;
    f->uc.__fpregs_mem.cwd = FPUCW_DEFAULT;
    f->uc.__fpregs_mem.mxcsr = MXCSR_DEFAULT;
#else
    // setcontext pushes EIP at esp-4 and `ret`s: lands with esp == sp
    g[REG_ESP] = (greg_t)sp;
    g[REG_EIP] = (greg_t)&landing;
    g[REG_EBP] = 0;
    f->uc.__fpregs_mem.cw = FPUCW_DEFAULT;
    f->mxcsr = MXCSR_DEFAULT;
#endif
#else
#if defined(__x86_64__)
    f->rsp = sp;
    f->rip = (uint64_t)&landing;
    f->rdi = (uint64_t)fn;
    f->rsi = (uint64_t)arg;
    f->rbx = f->rbp = f->r12 = f->r13 = f->r14 = f->r15 = 0;
#else
    f->esp = (uint32_t)sp;
    f->eip = (uint32_t)(uintptr_t)&landing;
    f->ebx = f->esi = f->edi = f->ebp = 0;
#endif
    f->mxcsr = MXCSR_DEFAULT;
    f->fpucw = FPUCW_DEFAULT;
#endif
    if (lo) {
        f->stack_lo = lo;
        f->stack_size = size;
    }
    if (RUNNING_ON_VALGRIND || HAVE_ASAN)  // only they need to know: no call on a plain trap
        stack_register(f->stack_lo, f->stack_size);
}

uintptr_t frame_sp(const Frame* frame) {
    const frame_regs* f = frame_regs_of(frame);
#if defined(CTX_UCONTEXT) && defined(__x86_64__)
    return (uintptr_t)f->uc.uc_mcontext.gregs[REG_RSP];
#elif defined(CTX_UCONTEXT)
    return (uintptr_t)f->uc.uc_mcontext.gregs[REG_ESP];
#elif defined(__x86_64__)
    return f->rsp;
#else
    return f->esp;
#endif
}

void host_stack_note_current() {
    pthread_attr_t a;
    void* lo;
    size_t sz;
    pthread_getattr_np(pthread_self(), &a);
    pthread_attr_getstack(&a, &lo, &sz);
    pthread_attr_destroy(&a);
    g_cur_lo = lo;
    g_cur_size = sz;
}

// ------------------------------------------------------------------ tool registration
// Each stack is registered once with valgrind (else: "client switching stacks?" and false
// uninitialised-value errors) and with LeakSanitizer (else: memory referenced only from a
// switched-out thread's stack is reported as leaked). No-ops in a plain run.
#if HAVE_ASAN
// Fake stacks break fiber switches and vfork. Under a user-mode emulator LeakSanitizer cannot
// stop the world (no ptrace), so it is off there.
extern "C" const char* __asan_default_options() {
#ifdef KORVEX_NO_LSAN
    return "detect_stack_use_after_return=0:detect_leaks=0";
#else
    return "detect_stack_use_after_return=0";
#endif
}
#endif
static struct { void* lo; size_t size; unsigned id; } s_reg[256];
static int s_nreg;
static pthread_mutex_t s_reg_m = PTHREAD_MUTEX_INITIALIZER;
void stack_register(void* lo, size_t size) {
    if (!RUNNING_ON_VALGRIND && !HAVE_ASAN) return;
    pthread_mutex_lock(&s_reg_m);
    bool known = false;
    for (int i = 0; i < s_nreg; i++) known |= s_reg[i].lo == lo;
    if (!known && s_nreg < 256) {
        s_reg[s_nreg] = {lo, size, 0};
        if (RUNNING_ON_VALGRIND) s_reg[s_nreg].id = VALGRIND_STACK_REGISTER((char*)lo, (char*)lo + size);
#if HAVE_ASAN
        __lsan_register_root_region(lo, size);
#endif
        s_nreg++;
    }
    pthread_mutex_unlock(&s_reg_m);
}
void stack_unregister(void* lo) {
    pthread_mutex_lock(&s_reg_m);
    for (int i = 0; i < s_nreg; i++)
        if (s_reg[i].lo == lo) {
            if (RUNNING_ON_VALGRIND) VALGRIND_STACK_DEREGISTER(s_reg[i].id);
#if HAVE_ASAN
            __lsan_unregister_root_region(lo, s_reg[i].size);
#endif
            s_reg[i] = s_reg[--s_nreg];
            break;
        }
    pthread_mutex_unlock(&s_reg_m);
}

void hal_stack_save(void* dst, const void* src, size_t n) {
#if HAVE_ASAN
    __asan_unpoison_memory_region(src, n);
#endif
    memcpy(dst, src, n);
}
void hal_stack_restore(void* dst, const void* src, size_t n) {
#if HAVE_ASAN
    __asan_unpoison_memory_region(dst, n);   // shadow still describes the child's frames
#endif
    memcpy(dst, src, n);
}
