#pragma once
// The application shell: the main thread and the hop onto it, application start, stop
// requests, the termination bracket, and the few process-wide values that windows and texts
// read (name, working directory, framework folder, default window width, fade time).
//
// What other layers plug in:
// - the window layer registers, with ZelApp_setInitializer, what connects to the window
//   system (GLFW's initialisation); ZelApp_init runs it once, on the main thread;
// - the runtime registers, with ZelApp_setStopHandler, what stops the composition; a stop
//   request (ZelStopComposition, a quit key, SIGTERM or SIGINT) posts it and returns.
#include <pthread.h>

#include <cstdint>
#include <functional>

extern "C" {

/// The main thread: the thread that loaded the program, unless the process entry's load-time
/// initialiser chooses another (with ZelApp_setMainThread) before `main` runs. The main
/// queue and the event loop belong to it. Read it only: ZelApp_setMainThread changes it.
extern pthread_t ZelApp_mainThread;

/// Makes the calling thread the main thread and hands it to dispatch for the main queue.
/// Call it before other threads use dispatch.
void ZelApp_setMainThread(void);
bool ZelApp_isMainThread(void);

/// Prepares the application's connection to the window system: `withWindows` is true before
/// windows, keyboard or mouse listeners are made and false before screens are queried. The
/// first call that finds an initialiser registered runs it on the main thread (waiting for
/// it when called elsewhere); later calls change nothing. Without an initialiser (no window
/// layer in the program) it does nothing.
void ZelApp_init(bool withWindows);

/// Registers what ZelApp_init runs once on the main thread (the window system's set-up).
void ZelApp_setInitializer(void (*initializer)(void));

/// The application's name (the executable's file name), newly allocated; the caller frees it.
char *ZelApp_getName(void);

/// A window that new windows are ordered behind; this shell shows no splash window (NULL).
extern void *ZelApp_splashWindow;
/// Seconds of the fade when a window opens and closes.
extern double ZelApp_windowFadeSeconds;
/// Content width in points of a new graphics window, and the reference width of text sizes.
extern int32_t ZelGraphicsWindowDefaultWidth;

/// Asks for the running composition to be stopped: records the request, posts the stop
/// handler (if one is registered) to a queue of its own, wakes the event loop and returns
/// without waiting for anything.
void ZelStopComposition(void);

/// Whether a stop has been requested since the program started.
bool ZelApp_isStopRequested(void);

/// Registers what a stop request runs (asynchronously, one call per request). NULL removes it.
void ZelApp_setStopHandler(void (*handler)(void));

/// A request from outside to end the process (SIGTERM, SIGINT): a stop request, or, while
/// termination is disabled, one that is held until it is enabled again.
void ZelApp_requestTermination(void);

/// Registers what a termination request that is held runs, on the requesting thread (the
/// signal watcher's), at once: a modal panel that holds it dismisses itself. NULL removes it.
void ZelApp_setHeldTerminationHandler(void (*handler)(void));

/// Between these two calls (they nest) the process is not terminated: a termination request
/// waits until the last enable.
void ZelDisableTermination(void);
void ZelEnableTermination(void);

/// Whether termination is disabled now (a movie being completed, say).
bool ZelApp_isTerminationDisabled(void);

/// The process's working directory as an absolute path. The text belongs to the shell and
/// stays valid for the life of the process.
const char *ZelGetWorkingDirectory(void);

/// The framework folder, "<executable's folder>/../Resources/Framework", when it exists
/// (its "Versions/2/Documentation/Licenses" holds the licence notices); NULL otherwise. The
/// text belongs to the shell.
const char *ZelGetFrameworkOrRunnerFrameworkPath(void);
}

/// Runs the block on the main thread and returns after it has run: at once when called on
/// the main thread, else through the main queue (the main thread must be running the event
/// loop). Whatever the block wrote is visible to the caller after the call.
void ZelApp_executeOnMainThread(const std::function<void()> &block);
