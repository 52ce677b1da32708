#pragma once
// The log. Every module passes its own log name (set at load from the file name of the image
// that holds it) with the call site. A sink can be installed so that tests read what was logged.
#include <cstdarg>

extern "C" {

/// Writes one message: module log name, source file, line, function, printf-style format.
void ZelLog(const char *moduleName, const char *file, unsigned int line, const char *func, const char *format, ...)
    __attribute__((format(printf, 5, 6)));
void ZelLogV(const char *moduleName, const char *file, unsigned int line, const char *func, const char *format,
             va_list args);

/// Receives each formatted message. `context` is the pointer given with the sink.
typedef void (*ZelLogSink)(void *context, const char *moduleName, const char *file, unsigned int line,
                           const char *func, const char *message);

/// Installs a sink (NULL restores the default, which writes to standard error) and hands
/// back the previous one. Sinks are called under the log's lock, one message at a time.
void ZelLog_setSink(ZelLogSink sink, void *context, ZelLogSink *previousSink, void **previousContext);

/// A module's log name from the path of the image that holds it: the last path component,
/// without a leading "lib", cut at its last ".". A new allocation that is never freed;
/// NULL for NULL or an empty name.
const char *ZelLog_moduleNameFromPath(const char *path);

/// The log name of the image that contains `address` (asked of the dynamic loader), or NULL.
const char *ZelLog_makeModuleName(const void *address);
}

/// Declares the module's log name, set once when the program image is loaded.
#define ZEL_MODULE_LOG_NAME()                                                                              \
    static void ZelLog_moduleAnchor(void) {}                                                               \
    [[maybe_unused]] static const char *const ZelLog_moduleName =                                          \
        ZelLog_makeModuleName(reinterpret_cast<const void *>(&ZelLog_moduleAnchor));

/// Logs under the calling module's log name with the call site.
#define ZelLogHere(...) ZelLog(ZelLog_moduleName, __FILE__, __LINE__, __func__, __VA_ARGS__)
