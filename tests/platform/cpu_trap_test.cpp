// The trap: a call onto a separate kernel stack and back, and a vfork-style double return.
//
// A miniature kernel: the first trap copies the live frame aside and continues in an entry
// function on the kernel stack; the entry makes the return trap, which copies the saved frame
// back. vfork copies the caller's used stack aside, lets the "child" return on the same stack,
// and at the child's exit puts the stack and the frame back so the parent returns a second time.
#include <cstdlib>
#include <cstring>
#include "cpu_test_util.h"

extern "C" int probe_call(void (*fn)(), uint32_t seed);

namespace {

constexpr size_t KSTACK = 64 * 1024;
enum class call { none, nop, vfork, exit };

struct mini_task {
    bool in_call = false;
    Frame saved;
    call number = call::none;
    char *kstack = nullptr;
    uintptr_t stack_top = 0;
    // vfork
    Frame parent_frame;
    void *stack_copy = nullptr;
    size_t stack_copy_len = 0;
    int result = 0;
    bool is_child = false;
    int calls = 0;
};
mini_task g_task;

void entry(void *);

void trap_handler(cyg_addrword_t, cyg_code_t, cyg_addrword_t info) {
    Frame *live = (Frame *)info;
    if (g_task.in_call) {  // the return trap
        g_task.in_call = false;
        *live = g_task.saved;
        return;
    }
    g_task.in_call = true;
    g_task.saved = *live;
    char *top = g_task.kstack + KSTACK;
    frame_set_call(live, entry, nullptr, top - 128, g_task.kstack, KSTACK);
}

void do_vfork() {
    uintptr_t sp = frame_sp(&g_task.saved);
    g_task.parent_frame = g_task.saved;
    g_task.stack_copy_len = g_task.stack_top - sp;
    g_task.stack_copy = malloc(g_task.stack_copy_len);
    hal_stack_save(g_task.stack_copy, (void *)sp, g_task.stack_copy_len);
    g_task.is_child = true;
    g_task.result = 0;  // the child returns first, with 0
}

void do_exit() {
    uintptr_t sp = frame_sp(&g_task.parent_frame);
    hal_stack_restore((void *)sp, g_task.stack_copy, g_task.stack_copy_len);
    free(g_task.stack_copy);
    g_task.stack_copy = nullptr;
    g_task.saved = g_task.parent_frame;  // the return trap resumes the parent's vfork
    g_task.is_child = false;
    g_task.result = 42;                  // the child's id, as the parent sees it
}

void entry(void *) {
    cyg_interrupt_enable();
    g_task.calls++;
    if (g_task.number == call::vfork)
        do_vfork();
    else if (g_task.number == call::exit)
        do_exit();
    cyg_interrupt_disable();
    hal_svc();  // the return trap: never comes back here
    abort();
}

void user_call(call n) {
    g_task.number = n;
    cyg_interrupt_disable();
    hal_svc();
    cyg_interrupt_enable();
}

void nop_call() { user_call(call::nop); }

void install(cyg_handle_t self) {
    static char *kstack = (char *)malloc(KSTACK);
    g_task = mini_task{};
    g_task.kstack = kstack;
    cyg_thread *t = (cyg_thread *)self;
    g_task.stack_top = (uintptr_t)t->stack_base + t->stack_size;
    cyg_exception_set_handler(CPU_EXC_SWI, trap_handler, 0, nullptr, nullptr);
}

// ---------------------------------------------------------------- round trips
int s_bad_regs;
bool s_stack_ok;
int s_irq_after;
void round_trips(cyg_addrword_t) {
    install(cyg_thread_self());
    volatile char canary[256];
    for (size_t i = 0; i < sizeof canary; i++)
        canary[i] = (char)(i * 7);
    for (uint32_t i = 0; i < 10000; i++)
        if (!probe_call(nop_call, 0x5A000000u + i * 16))
            s_bad_regs++;
    s_stack_ok = true;
    for (size_t i = 0; i < sizeof canary; i++)
        s_stack_ok &= canary[i] == (char)(i * 7);
    cyg_interrupt_disable();
    g_task.number = call::nop;
    hal_svc();
    s_irq_after = cpu_irq_disable_depth();
    cyg_interrupt_enable();
}


// ---------------------------------------------------------------- vfork-style double return
int s_order[4];
int s_norder;
bool s_parent_locals_ok;
void __attribute__((noinline)) clobber_below(int depth) {
    volatile char junk[512];
    memset((char *)junk, 0x5A, sizeof junk);
    if (depth)
        clobber_below(depth - 1);
}
void forker(cyg_addrword_t) {
    install(cyg_thread_self());
    volatile int local = 1234;
    char buf[32];
    strcpy(buf, "parent-data");
    user_call(call::vfork);
    int r = g_task.result;
    if (r == 0) {  // the child, on the parent's stack
        s_order[s_norder++] = 0;
        local = 999;
        strcpy(buf, "child-clobbered");
        clobber_below(8);
        user_call(call::exit);
        abort();
    }
    s_order[s_norder++] = r;
    s_parent_locals_ok = local == 1234 && strcmp(buf, "parent-data") == 0;
}

}  // namespace

TEST_F(cpu_fixture, ten_thousand_trap_round_trips_keep_registers_stack_and_interrupt_state) {
    spawn(10, "caller", round_trips);
    cpu_run();
    EXPECT_EQ(s_bad_regs, 0);
    EXPECT_TRUE(s_stack_ok);
    EXPECT_EQ(g_task.calls, 10001);
    EXPECT_EQ(s_irq_after, 1);  // still disabled after the return trap, as the caller left it
}

TEST_F(cpu_fixture, a_vfork_frame_returns_twice_with_the_parent_stack_restored) {
    spawn(10, "forker", forker);
    cpu_run();
    ASSERT_EQ(s_norder, 2);
    EXPECT_EQ(s_order[0], 0);   // the child first
    EXPECT_EQ(s_order[1], 42);  // then the parent, with the child's id
    EXPECT_TRUE(s_parent_locals_ok);
}
