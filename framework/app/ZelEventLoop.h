#pragma once
// The main thread's event loop: the process entry calls ZelEventLoop_processEvent(0) until
// the composition has stopped. Each call runs the main queue's waiting work and the window
// events, and waits (without spinning) for more when there was nothing to do.
//
// Window events: the window layer registers a pump, a function that handles the pending
// window events and waits up to a time-out for more (glfwWaitEventsTimeout), and a waker
// that makes a waiting pump return from any thread (glfwPostEmptyEvent). Work queued to the
// main queue calls the waker while the pump waits. Without a pump the loop waits on the
// main queue alone.
#include "platform/dispatch/ZelDispatch.h"

extern "C" {

enum
{
    /// Run what is waiting and return; never wait.
    ZelEventLoop_doNotWait = 1
};

/// Runs on the main thread: the main queue's waiting work, then the window events; when
/// nothing ran it first waits for main-queue work, a window event, a stop request or a
/// ZelEventLoop_wake, at most one second; then runs the main queue's work again. `options`
/// 0 or ZelEventLoop_doNotWait. Called on another thread it logs an error and returns.
void ZelEventLoop_processEvent(int options);

/// Makes a waiting ZelEventLoop_processEvent return (any thread). The runtime calls it when
/// the composition has stopped, so that the loop's caller sees it at once.
void ZelEventLoop_wake(void);

/// Handles the pending window events, first waiting up to `timeoutSeconds` for one when
/// there is none (0: do not wait), as glfwWaitEventsTimeout and glfwPollEvents do.
typedef void (*ZelEventLoopPump)(double timeoutSeconds);
/// Makes a waiting pump return; called from any thread (glfwPostEmptyEvent).
typedef void (*ZelEventLoopPumpWaker)(void);

/// Registers the window layer's pump and waker (both NULL to remove them). Call it on the
/// main thread; after it returns, the old waker is no longer called.
void ZelEventLoop_setWindowEventPump(ZelEventLoopPump pump, ZelEventLoopPumpWaker waker);

/// Raises the limit of open files to what the system allows (up to 65536).
void ZelEventLoop_setLimits(void);

/// SIGTERM and SIGINT become termination requests (ZelApp_requestTermination): the handler
/// only writes to a pipe; a watcher thread makes the request, which wakes the loop.
void ZelEventLoop_installSignalHandlers(void);

/// Nothing on Linux: system sleep needs no handling here.
void ZelEventLoop_installSleepHandlers(void);

/// Nothing on Linux: there is no application napping to turn off.
void ZelEventLoop_disableAppNap(void);

/// The queue attribute for serial queues whose work someone waits for (drawing).
zel_dispatch_queue_attr_t ZelEventLoop_getDispatchInteractiveAttribute(void);
}
