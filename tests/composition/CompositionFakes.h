#pragma once
// Fakes for running compositions in tests and benchmarks, in place of node classes that the
// program does not link in here: a keyboard button whose "listener" is a list the test presses
// keys on, the published-input class of one key, and a tally class that counts its events.
// Also a small parent composition ("Top") holding two key shift/no-shift instances, and the
// entry points that run it under a runtime state.
#include <json-c/json.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "composition/engine/ZelCompositionEngine.h"
#include "composition/engine/ZelNodeClasses.h"
#include "floor/heap/ZelHeap.h"
#include "framework/runtime/ZelCompositionRuntime.h"
#include "framework/runtime/ZelRuntimeState.h"
#include "type/ZelBoolean.h"
#include "type/ZelInteger.h"
#include "type/ZelKey.h"
#include "type/ZelModifierKey.h"

namespace CompositionFakes {

inline ZelKey key(const char *name)
{
    json_object *js = json_object_new_string(name);
    ZelKey value = ZelKey_makeFromJson(js);
    json_object_put(js);
    return value;
}

/// A keyboard button's instance: what its listener was last started with.
struct Button
{
    bool stopped = true;
    ZelKey key = ZelKey_Any;
    ZelModifierKey modifierKey = ZelModifierKey_Any;
    ZelBoolean repeatWhenHeld = 0;
    ZelEventTriggerFunction pressed = nullptr, released = nullptr;
    int starts = 0;    // listener starts, restarts included
    int events = 0;    // nodeInstanceEvent calls
};

struct Keyboard
{
    std::mutex mutex;
    std::vector<Button *> buttons;
};

inline Keyboard &keyboard()
{
    static Keyboard shared;
    return shared;
}

inline void freeButton(void *button)
{
    Keyboard &board = keyboard();
    {
        std::lock_guard<std::mutex> lock(board.mutex);
        board.buttons.erase(std::remove(board.buttons.begin(), board.buttons.end(), button), board.buttons.end());
    }
    delete static_cast<Button *>(button);
}

inline void startListening(ZelNodeFrame &frame, Button &button)
{
    std::lock_guard<std::mutex> lock(keyboard().mutex);
    button.stopped = false;
    button.key = frame.value<ZelKey>(2);
    button.modifierKey = frame.value<ZelModifierKey>(3);
    button.repeatWhenHeld = frame.value<ZelBoolean>(4);
    button.pressed = frame.trigger(5);
    button.released = frame.trigger(6);
    ++button.starts;
}

inline void restartIfInputsChanged(ZelNodeFrame &frame)
{
    auto *button = static_cast<Button *>(*frame.box());
    bool changed;
    {
        std::lock_guard<std::mutex> lock(keyboard().mutex);
        if (button->stopped)
            return;
        changed = button->key != frame.value<ZelKey>(2) || button->modifierKey != frame.value<ZelModifierKey>(3) ||
                  button->repeatWhenHeld != frame.value<ZelBoolean>(4);
    }
    if (changed)
        startListening(frame, *button);
}

/// What a key press or release on the main thread would call: the matching listeners'
/// trigger functions. `repeat` is a key repeat (only buttons that repeat fire).
inline void press(ZelKey key, ZelModifierKey modifiers, bool release = false, bool repeat = false)
{
    std::vector<ZelEventTriggerFunction> fire;
    {
        Keyboard &board = keyboard();
        std::lock_guard<std::mutex> lock(board.mutex);
        for (Button *button : board.buttons)
            if (!button->stopped && button->key == key && button->modifierKey == modifiers &&
                (!repeat || button->repeatWhenHeld))
                fire.push_back(release ? button->released : button->pressed);
    }
    for (ZelEventTriggerFunction function : fire)
        if (function)
            function();
}

inline const ZelNodeClassAdapter buttonClass = {
    "zel.keyboard.button2",
    ZelNodeInstance::counted,
    [](ZelNodeFrame &frame) {
        {
            std::lock_guard<std::mutex> lock(keyboard().mutex);
            ++static_cast<Button *>(*frame.box())->events;
        }
        restartIfInputsChanged(frame);
    },
    [](ZelNodeFrame &) -> void * {
        auto *button = new Button;
        ZelRegisterF(button, freeButton, "fake", 0, "nodeInstanceInit", "context");
        std::lock_guard<std::mutex> lock(keyboard().mutex);
        keyboard().buttons.push_back(button);
        return button;
    },
    [](void **) {},
    [](ZelNodeFrame &frame) { startListening(frame, *static_cast<Button *>(*frame.box())); },
    restartIfInputsChanged,
    [](void **box) {
        std::lock_guard<std::mutex> lock(keyboard().mutex);
        static_cast<Button *>(*box)->stopped = true;
    },
    nullptr,
};

/// zel.in.1.Key.ZelKey: an input with an event is copied to its output.
inline const ZelNodeClassAdapter publishedKeyClass = {
    "zel.in.1.Key.ZelKey", ZelNodeInstance::none,
    [](ZelNodeFrame &frame) {
        if (frame.event(1))
        {
            *frame.output<ZelKey>(2) = frame.value<ZelKey>(1);
            *frame.outputEvent(2) = true;
        }
    },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

/// test.tally: counts its events in the counter its "which" input names.
inline std::array<std::atomic<int>, 8> &tallies()
{
    static std::array<std::atomic<int>, 8> counts{};
    return counts;
}

inline const ZelNodeClassAdapter tallyClass = {
    "test.tally", ZelNodeInstance::none,
    [](ZelNodeFrame &frame) { ++tallies()[size_t(frame.value<ZelInteger>(1)) % 8]; },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

/// Waits (a while at most) until no more heap values are alive than `count`: the last worker
/// of an event lets its state and context go just after the event is reported finished.
inline void settleHeap(uint64_t count)
{
    for (int i = 0; i < 5000 && ZelHeap_getLiveCount() > count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

inline void useFakeClasses(bool use)
{
    ZelNodeClass_override("zel.keyboard.button2", use ? &buttonClass : nullptr);
    ZelNodeClass_override("zel.in.1.Key.ZelKey", use ? &publishedKeyClass : nullptr);
    ZelNodeClass_override("test.tally", use ? &tallyClass : nullptr);
    for (auto &count : tallies())
        count = 0;
}

/// Tallies: 0 Up9, 1 Down9, 2 Up8, 3 Down8.
inline const char *parentGraph = R"({
  "module": "test_parent", "kind": "top", "title": "Test parent", "displayName": "Test-parent",
  "types": ["ZelKey", "ZelInteger", "event"],
  "nodes": [
    {"id": "Poke", "class": "zel.event.spinOffEvent2", "context": [0, 0, 0],
     "ports": [["refresh", "in", 2], ["fire", "in", 2], ["spunOff", "trigger", 2]]},
    {"id": "KeyShiftNoshift9", "class": "key_shift_noshift", "context": [1, 1, 2],
     "ports": [["refresh", "in", 2], ["Key", "in", 0, "\"X\""], ["Increment", "trigger", 2], ["Decrement", "trigger", 2]]},
    {"id": "KeyShiftNoshift8", "class": "key_shift_noshift", "context": [1, 1, 2],
     "ports": [["refresh", "in", 2], ["Key", "in", 0, "\"Z\""], ["Increment", "trigger", 2], ["Decrement", "trigger", 2]]},
    {"id": "Up9", "class": "test.tally", "context": [0, 0, 0], "ports": [["refresh", "in", 2], ["which", "in", 1, "0"]]},
    {"id": "Down9", "class": "test.tally", "context": [0, 0, 0], "ports": [["refresh", "in", 2], ["which", "in", 1, "1"]]},
    {"id": "Up8", "class": "test.tally", "context": [0, 0, 0], "ports": [["refresh", "in", 2], ["which", "in", 1, "2"]]},
    {"id": "Down8", "class": "test.tally", "context": [0, 0, 0], "ports": [["refresh", "in", 2], ["which", "in", 1, "3"]]}
  ],
  "cables": [
    ["Poke:spunOff", "KeyShiftNoshift9:Key"],
    ["KeyShiftNoshift9:Increment", "Up9:refresh"], ["KeyShiftNoshift9:Decrement", "Down9:refresh"],
    ["KeyShiftNoshift8:Increment", "Up8:refresh"], ["KeyShiftNoshift8:Decrement", "Down8:refresh"]
  ],
  "triggers": [
    {"port": "Poke:spunOff", "threads": [1, 1], "lock": [0, 1], "chains": [{"nodes": ["KeyShiftNoshift9"]}]},
    {"port": "KeyShiftNoshift9:Increment", "threads": [1, 1], "lock": [1, 3], "chains": [{"nodes": ["Up9"]}]},
    {"port": "KeyShiftNoshift9:Decrement", "threads": [1, 1], "lock": [1, 4], "chains": [{"nodes": ["Down9"]}]},
    {"port": "KeyShiftNoshift8:Increment", "threads": [1, 1], "lock": [2, 5], "chains": [{"nodes": ["Up8"]}]},
    {"port": "KeyShiftNoshift8:Decrement", "threads": [1, 1], "lock": [2, 6], "chains": [{"nodes": ["Down8"]}]}
  ],
  "stateful": ["KeyShiftNoshift8", "KeyShiftNoshift9"]
})";

}  // namespace CompositionFakes

// The parent's module functions, defined once per program: by the file that defines this.
#ifdef COMPOSITION_FAKES_PARENT

ZEL_COMPOSITION_MODULE_FUNCTIONS(test_parent)

namespace CompositionFakes {

inline const ZelCompositionModule *parent()
{
    static const ZelCompositionModule *loaded =
        ZelCompositionEngine::registerModule("test_parent", parentGraph, test_parent__compositionFunctions());
    return loaded;
}

inline std::atomic<bool> &started()
{
    static std::atomic<bool> flag{false};
    return flag;
}

/// Entry points that run the parent, as the top composition's would.
inline ZelCompositionEntryPoints parentEntryPoints()
{
    ZelCompositionEntryPoints entry;
    entry.setup = [] {
        void *state = zelCreateCompositionState(zelRuntimeState, "Top");
        ZelCompositionEngine::setUp(parent(), state);
        zelFreeCompositionState(state);
    };
    entry.cleanup = [] {
        void *state = zelCreateCompositionState(zelRuntimeState, "Top");
        zelFiniContextForTopLevelComposition(state);
        zelFreeCompositionState(state);
    };
    entry.instanceInit = [] {
        void *state = zelCreateCompositionState(zelRuntimeState, "Top");
        ZelCompositionEngine::instanceInit(parent(), state, nullptr);
        zelFreeCompositionState(state);
    };
    entry.instanceFini = [] {
        void *state = zelCreateCompositionState(zelRuntimeState, "Top");
        ZelCompositionEngine::instanceFini(parent(), state, nullptr);
        zelFreeCompositionState(state);
    };
    entry.instanceTriggerStart = [](void *) {
        void *state = zelCreateCompositionState(zelRuntimeState, "Top");
        ZelCompositionEngine::instanceTriggerStart(parent(), state, nullptr, nullptr);
        zelFreeCompositionState(state);
        started() = true;
    };
    entry.instanceTriggerStop = [](void *) {
        started() = false;
        void *state = zelCreateCompositionState(zelRuntimeState, "Top");
        ZelCompositionEngine::instanceTriggerStop(parent(), state, nullptr);
        zelFreeCompositionState(state);
    };
    return entry;
}

}  // namespace CompositionFakes

#endif
