// The top composition, the one the program runs: its graph is QuillanezAdiREx86_64.json (the
// calibrator's 220 nodes, with the parameter editors and key detectors as subcomposition
// instances). Here are its named functions: the composition-level ones, the node-instance
// ones, and the entry points by which the runtime sets it up, starts, stops and ends it.
#include "composition/engine/ZelCompositionEngine.h"

ZEL_COMPOSITION_MODULE_FUNCTIONS(QuillanezAdiREx86_64)

#define ZEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

/// The composition state of "Top" that one entry point makes for its call.
struct TopState
{
    void *state = zelCreateCompositionState(zelRuntimeState, zelTopLevelCompositionIdentifier);
    TopState() = default;
    ~TopState() { zelFreeCompositionState(state); }
    TopState(const TopState &) = delete;
    TopState &operator=(const TopState &) = delete;
};

}  // namespace

// Node-instance functions. The top composition keeps no instance data of its own.

ZEL_EXPORT void *QuillanezAdiREx86_64__nodeInstanceInit(void *state)
{
    return ZelCompositionEngine::instanceInit(QuillanezAdiREx86_64__module(), state, nullptr);
}

ZEL_EXPORT void QuillanezAdiREx86_64__nodeInstanceFini(void *state, void *)
{
    ZelCompositionEngine::instanceFini(QuillanezAdiREx86_64__module(), state, nullptr);
}

ZEL_EXPORT void QuillanezAdiREx86_64__nodeInstanceTriggerStart(void *state, void *)
{
    ZelCompositionEngine::instanceTriggerStart(QuillanezAdiREx86_64__module(), state, nullptr, nullptr);
}

/// Returns once every trigger worker scheduled so far has let go of the nodes it claimed.
ZEL_EXPORT void QuillanezAdiREx86_64__nodeInstanceTriggerStop(void *state, void *)
{
    ZelCompositionEngine::instanceTriggerStop(QuillanezAdiREx86_64__module(), state, nullptr);
}

// Entry points, found by name by the runtime.

/// Metadata, contexts with their first values, the data-only passes and the trigger callbacks
/// of the whole hierarchy. A set-up that can't be done is logged and reported to the runtime,
/// which then starts nothing.
ZEL_EXPORT void zelSetup(void)
{
    TopState top;
    if (!ZelCompositionEngine::setUp(QuillanezAdiREx86_64__module(), top.state))
        zelCompositionSetupFailed(top.state);
}

ZEL_EXPORT void zelCleanup(void)
{
    TopState top;
    zelFiniContextForTopLevelComposition(top.state);
}

ZEL_EXPORT void zelInstanceInit(void)
{
    TopState top;
    QuillanezAdiREx86_64__nodeInstanceInit(top.state);
}

ZEL_EXPORT void zelInstanceFini(void)
{
    TopState top;
    QuillanezAdiREx86_64__nodeInstanceFini(top.state, nullptr);
}

ZEL_EXPORT void zelInstanceTriggerStart(void *)
{
    TopState top;
    QuillanezAdiREx86_64__nodeInstanceTriggerStart(top.state, nullptr);
}

ZEL_EXPORT void zelInstanceTriggerStop(void *)
{
    TopState top;
    QuillanezAdiREx86_64__nodeInstanceTriggerStop(top.state, nullptr);
}

/// Sets a port of the top composition from outside: locked, updated, reported.
ZEL_EXPORT void zelSetInputPortValue(const char *portIdentifier, const char *valueAsJson)
{
    TopState top;
    QuillanezAdiREx86_64__compositionSetPortValue(top.state, portIdentifier, valueAsJson, 1, 1, 1, 1, 1);
}

ZEL_EXPORT bool zelShouldShowSplashWindow(void)
{
    return false;
}

// The published-port interface: the top composition has no published ports.

ZEL_EXPORT unsigned int getPublishedInputPortCount(void)
{
    return 0;
}

ZEL_EXPORT unsigned int getPublishedOutputPortCount(void)
{
    return 0;
}

#define ZEL_NO_PUBLISHED_PORTS(name)            \
    ZEL_EXPORT char **name(void)                \
    {                                           \
        static char *none[] = {nullptr};        \
        return none;                            \
    }
ZEL_NO_PUBLISHED_PORTS(getPublishedInputPortNames)
ZEL_NO_PUBLISHED_PORTS(getPublishedOutputPortNames)
ZEL_NO_PUBLISHED_PORTS(getPublishedInputPortTypes)
ZEL_NO_PUBLISHED_PORTS(getPublishedOutputPortTypes)
ZEL_NO_PUBLISHED_PORTS(getPublishedInputPortDetails)
ZEL_NO_PUBLISHED_PORTS(getPublishedOutputPortDetails)

ZEL_EXPORT char *getPublishedInputPortValue(const char *, int)
{
    TopState top;
    return nullptr;
}

ZEL_EXPORT char *getPublishedOutputPortValue(const char *, int)
{
    TopState top;
    return nullptr;
}

ZEL_EXPORT void setPublishedInputPortValue(const char *portName, const char *valueAsJson)
{
    TopState top;
    QuillanezAdiREx86_64__compositionSetPublishedInputPortValue(top.state, portName, valueAsJson, 1);
}

ZEL_EXPORT void firePublishedInputPortEvent(const char *const *, unsigned int) {}
