// host_io.h - the doorbell through which the board's host I/O helpers (threads reading the
// console pseudo-terminal and other host descriptors) hand work to the CPU thread.
//
// A helper thread may only raise interrupt requests (rtos.h). It stores what it read in its
// own locked buffer and rings: that raises source PID_HOST_IO, one of the controller's
// reserved sources, which the AIC model keeps away from the firmware (its enable, disable,
// clear and set registers ignore it, its mask and pending registers never show it). The
// board's own service routine on it acknowledges the request, and its deferred routine calls
// every registered handler on the CPU thread, with the scheduler locked as in a model timer.
#pragma once

constexpr int PID_HOST_IO = 28;
constexpr int HOST_IO_HANDLERS_MAX = 4;

// From board_init, after every other model: attaches the routine and unmasks the source, with
// no handler registered yet. Returns 0.
int host_io_attach();
// Registers a handler (CPU thread, after host_io_attach); one already registered stays once.
// Returns 0, or -1 when the table is full.
typedef void host_io_fn(void *ctx);
int host_io_register(host_io_fn *fn, void *ctx);
// Any thread: asks for the handlers to run at the CPU's next preemption point.
void host_io_ring();
