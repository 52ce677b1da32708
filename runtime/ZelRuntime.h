#pragma once
// The process entry: the command line, the licence notices, the hand-over to the runtime and
// the functions by which the framework's libraries reach the current runtime state by name.
#include <sys/types.h>

extern "C" {

/// Reads the command line and starts the composition in this process; prints the usage text
/// or the licence notices and ends the process with status 0 instead when asked. A runner
/// process id or pipe that is not a usable number ends the process with status 1.
void zelInit(int argc, char **argv);

/// Hands the executable's handle and the command-line settings to a runtime state (a new one
/// unless `runtimeStateToReuse` is given) and starts the composition.
void zelInitInProcess(void *context, const char *controlEndpoint, const char *telemetryEndpoint, bool paused,
                      pid_t runnerPid, int runnerPipe, bool continueIfRunnerDies, const char *workingDirectory,
                      void *executableHandle, void *runtimeStateToReuse, bool initializeApplication);

/// Finalises the current runtime state and returns it (NULL when there is none).
void *zelFini(void);
/// Destroys a runtime state (nothing for NULL).
void zelFiniRuntimeState(void *runtimeState);

// Forwarders: the runtime state of the composition state given, else the current one.
/// A new text the caller frees.
char *zelGetWorkingDirectory(void *compositionState);
/// -1 when there is no runtime state.
pid_t zelGetRunnerPid(void *compositionState);
void zelStopComposition(void *compositionState);
void zelDisableTermination(void *compositionState);
void zelEnableTermination(void *compositionState);

/// Whether the current composition has stopped; true when no composition runs at all (none
/// could be started), so that the main loop ends.
bool zelIsCurrentCompositionStopped(void);
}

/// What `main` returns: 0 once a composition has run and stopped, 1 when none could be started
/// (the executable couldn't be opened, the runtime state couldn't be initialised, the
/// program holds no composition, or the composition couldn't be set up).
int zelGetProcessExitStatus(void);

/// Prints the licence notices of the framework folder (NULL: none) to standard output.
void zelPrintLicenseNotices(const char *frameworkPath);

/// How zelInit opens its own executable (tests replace it); NULL restores the default.
void zelSetExecutableOpener(void *(*opener)(void));
