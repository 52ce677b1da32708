/*
 * Formats log messages and hands them to a single process-wide sink, which is standard error
 * unless one is set, and derives a module name from the file that a code address was loaded from.
 * ZelLogV renders the whole message before it takes the lock, then reads the sink and its context
 * under the same mutex that ZelLog_setSink writes them under, so a message never pairs one sink
 * with another sink's context. Module names come back as strdup'd strings that the caller owns.
 */
#include "floor/log/ZelLog.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex &logMutex()
{
    // The mutex is allocated on the heap and never deleted, so logging that runs during static
    // destruction still finds a live mutex.
    static auto *mutex = new std::mutex;
    return *mutex;
}

ZelLogSink currentSink = nullptr;
void *currentContext = nullptr;

void writeToStandardError(void *, const char *moduleName, const char *file, unsigned int line, const char *func,
                          const char *message)
{
    fprintf(stderr, "%s: %s:%u %s(): %s\n", moduleName ? moduleName : "?", file ? file : "?", line,
            func ? func : "?", message);
    fflush(stderr);
}

}  // namespace

extern "C" {

void ZelLogV(const char *moduleName, const char *file, unsigned int line, const char *func, const char *format,
             va_list args)
{
    std::string message;
    if (format)
    {
        va_list measure;
        va_copy(measure, args);
        // The length is measured on a copy because vsnprintf consumes the va_list, and args is
        // read again below.
        int length = vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        if (length > 0)
        {
            // One extra byte holds the NUL that vsnprintf writes; a length of 5 gets a buffer of
            // 6, which is then cut back to 5. A null format or a length of 0 or less leaves the
            // message empty, and the sink still receives "".
            message.resize(size_t(length) + 1);
            vsnprintf(message.data(), message.size(), format, args);
            message.resize(size_t(length));
        }
    }
    std::lock_guard<std::mutex> lock(logMutex());
    ZelLogSink sink = currentSink ? currentSink : writeToStandardError;
    sink(currentContext, moduleName, file, line, func, message.c_str());
}

void ZelLog(const char *moduleName, const char *file, unsigned int line, const char *func, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ZelLogV(moduleName, file, line, func, format, args);
    va_end(args);
}

void ZelLog_setSink(ZelLogSink sink, void *context, ZelLogSink *previousSink, void **previousContext)
{
    std::lock_guard<std::mutex> lock(logMutex());
    if (previousSink)
        *previousSink = currentSink;
    if (previousContext)
        *previousContext = currentContext;
    currentSink = sink;
    // Clearing the sink also drops its context, so the default writer receives null.
    currentContext = sink ? context : nullptr;
}

const char *ZelLog_moduleNameFromPath(const char *path)
{
    if (!path || !*path)
        return nullptr;
    const char *slash = strrchr(path, '/');
    std::string name = slash ? slash + 1 : path;
    if (name.empty())
        return nullptr;
    // For example, "/usr/lib/libfoo.so.1" gives "libfoo.so.1", then "foo.so.1", then "foo.so",
    // because only the last dot is cut. A path ending in '/' gives nullptr.
    if (name.compare(0, 3, "lib") == 0)
        name.erase(0, 3);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return strdup(name.c_str());
}

const char *ZelLog_makeModuleName(const void *address)
{
    Dl_info info;
    // dladdr fails for an address outside every loaded object, and then no name is made.
    if (!dladdr(address, &info) || !info.dli_fname)
        return nullptr;
    return ZelLog_moduleNameFromPath(info.dli_fname);
}
}
