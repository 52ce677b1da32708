#pragma once
// Two small compositions written in the generated-code pattern, for the runtime's tests: a
// parent "Top" and, as its node "Sub", an instance of a child module ("Top/Sub").
//
// Top: 0 Trigger (refresh, fired: trigger), 1 A (refresh, in = 5, out), 2 Sub (refresh; an
// instance with one output event), 3 to 15 NodeN (refresh). Top/Sub: 0 X (refresh, value = 7),
// 1 Y (refresh). Type table of both: 0 a counted number, 1 event only.
//
// The trigger of Trigger:fired follows the generated pattern: the callback only schedules;
// the worker claims {0, 1}, marks A:in, lets Trigger go, leaves the group and runs the one
// chain, node A, whose class is the test's hook.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/runtime/ZelCompositionRuntime.h"
#include "framework/runtime/ZelRuntimeState.h"

namespace SyntheticComposition {

constexpr uint64_t nodeCount = 16;

/// A counted number, the value that the ports carry.
struct Number
{
    int64_t value;
};

/// Registers both modules' metadata under `topState` ("Top").
void addMetadata(void *topState);

/// The entry points of a program made of these compositions: setup registers, builds the
/// contexts and installs the trigger callback; trigger start fires Trigger:fired once with all
/// nodes claimed; trigger stop claims all nodes, waits for the scheduled workers and claims
/// them again; each entry point notes its name in the journal.
ZelCompositionEntryPoints entryPoints();

/// The trigger callback of Trigger:fired (reads zelRuntimeState).
void fireTrigger();

/// What node A's class does when it runs (called on the chain's thread with A claimed).
void setNodeClass(std::function<void()> nodeClass);

/// An ordered record of what happened, from any thread.
class Journal
{
public:
    void note(const std::string &entry);
    std::vector<std::string> entries() const;
    bool contains(const std::string &entry) const;
    /// The position of an entry, or -1.
    int position(const std::string &entry) const;
    void clear();

private:
    mutable std::mutex mutex;
    std::vector<std::string> noted;
};

Journal &journal();

/// Runs the event loop on the calling (main) thread until `done` holds; false after ten seconds.
bool pumpUntil(const std::function<bool()> &done, double seconds = 10);

}  // namespace SyntheticComposition
