#pragma once
// Scoped release of temporaries: bind an action to the end of the enclosing scope.
//
//     ZelText t = ZelText_make("x");
//     ZelRetain(t);
//     ZelDeferCleanup(ZelRelease(t));
//
// Actions run in reverse order of binding on every path out of the scope.
#include <utility>

template <class F>
class ZelScopeExit
{
public:
    explicit ZelScopeExit(F &&f) : action(std::forward<F>(f)) {}
    ZelScopeExit(const ZelScopeExit &) = delete;
    ZelScopeExit &operator=(const ZelScopeExit &) = delete;
    ~ZelScopeExit() { action(); }

private:
    F action;
};

#define ZEL_CONCAT_INNER(a, b) a##b
#define ZEL_CONCAT(a, b) ZEL_CONCAT_INNER(a, b)
#define ZelDeferCleanup(...) ZelScopeExit ZEL_CONCAT(zelDeferCleanup_, __COUNTER__)([&]() { __VA_ARGS__; })

/// Retains a heap value and releases it when the scope ends.
#define ZelRetainForScope(value) \
    ZelRetain(value);            \
    ZelDeferCleanup(ZelRelease(value))
