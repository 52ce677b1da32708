#pragma once
// What every module shares: its log name, set once at load, and its metadata text,
// exported as `<Module>__moduleDetails`.
#include "floor/heap/ZelDeferCleanup.h"
#include "floor/heap/ZelHeap.h"
#include "floor/log/ZelLog.h"

#define ZEL_MODULE_DETAILS(Module, details) \
    extern "C" __attribute__((used, visibility("default"))) const char *const Module##__moduleDetails = details;

#define ZEL_MODULE(Module, details) \
    ZEL_MODULE_LOG_NAME()           \
    ZEL_MODULE_DETAILS(Module, details)
