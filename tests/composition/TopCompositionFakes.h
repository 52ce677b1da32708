#pragma once
// The top composition in tests: its module, and fake classes for its stateful nodes, which note
// what they are asked to do in a runtime observer's record: "start <node>", "update <node>",
// "stop <node>", "fini <node>" (named by `named`; "inner" for a node inside an instance).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "composition/engine/ZelCompositionEngine.h"
#include "composition/engine/ZelCompositionGraph.h"
#include "composition/engine/ZelNodeClasses.h"
#include "floor/heap/ZelHeap.h"
#include "framework/runtime/ZelCompositionRuntime.h"
#include "framework/runtime/ZelRuntimeState.h"
#include "type/ZelInteger.h"
#include "type/ZelReal.h"

namespace TopFakes {

inline constexpr const char *topKey = "QuillanezAdiREx86_64";

/// The top module.
inline const ZelCompositionModule *top()
{
    return ZelCompositionEngine::module(topKey);
}

/// Where the fakes note what they are asked (NULL: nowhere), by a pointer that names the node
/// (one of its trigger functions, or its instance box); `named` puts the names in later.
struct Notes
{
    std::mutex mutex;
    ZelRecordingRuntimeObserver *observer = nullptr;
    std::map<std::string, std::string> names;  // pointer text -> node identifier
    std::atomic<bool> pressDuringStop{false};
};

inline Notes &notes()
{
    static Notes shared;
    return shared;
}

inline std::string pointerText(const void *pointer)
{
    char text[32];
    snprintf(text, sizeof text, "%p", pointer);
    return text;
}

/// Learns the names of the top's nodes from their trigger functions and instance boxes.
inline void learnNames(void *state)
{
    const ZelCompositionModule *module = top();
    std::lock_guard<std::mutex> lock(notes().mutex);
    for (uint32_t n = 0; n < module->nodes.size(); ++n)
    {
        ZelNodeContext *context = zelGetNodeContext(state, n);
        if (void *box = zelGetNodeContextInstanceData(context))
            notes().names[pointerText(box)] = module->nodes[n].identifier;
        for (uint32_t p = 0; p < module->nodes[n].ports.size(); ++p)
            if (const void *trigger = zelGetPortContextTriggerFunction(zelGetNodeContextPortContext(context, p)))
                notes().names[pointerText(trigger)] = module->nodes[n].identifier;
    }
}

/// Forgets the names learnt (the next composition's boxes may reuse the addresses).
inline void forgetNames()
{
    std::lock_guard<std::mutex> lock(notes().mutex);
    notes().names.clear();
}

/// The records with the fakes' pointers named ("inner" for a pointer of no top node).
inline std::vector<std::string> named(std::vector<std::string> records)
{
    std::lock_guard<std::mutex> lock(notes().mutex);
    for (std::string &record : records)
    {
        size_t at = record.find(" 0x");
        if (at == std::string::npos || record.rfind("lock", 0) == 0 || record.rfind("unlock", 0) == 0)
            continue;
        auto found = notes().names.find(record.substr(at + 1));
        record = record.substr(0, at + 1) + (found == notes().names.end() ? "inner" : found->second);
    }
    return records;
}

inline void note(const char *what, const void *key)
{
    ZelRecordingRuntimeObserver *observer;
    {
        std::lock_guard<std::mutex> lock(notes().mutex);
        observer = notes().observer;
    }
    if (observer)
        observer->note(std::string(what) + " " + pointerText(key));
}

/// A counted instance: a heap cell.
inline void *cell()
{
    void *made = calloc(1, 8);
    ZelRegisterF(made, free, "fake", 0, "nodeInstanceInit", "instance");
    return made;
}

enum class Triggers
{
    none,    // no trigger functions
    fire,    // a start that fires the trigger once (a start-up trigger)
    window,  // start and stop
    button,  // start, update and stop; a key pressed while the stop runs fires once more
};

/// A fake for a stateful class with counted instances (heap cells), whose trigger sits at
/// `triggerPort`; what it is asked is noted.
template <Triggers kind, uint32_t triggerPort = 0>
ZelNodeClassAdapter countedFake(const char *className)
{
    ZelNodeClassAdapter adapter{className, ZelNodeInstance::counted, [](ZelNodeFrame &) {},
                                [](ZelNodeFrame &) { return cell(); }, [](void **box) { note("fini", box); },
                                nullptr, nullptr, nullptr, nullptr};
    if (kind == Triggers::none)
        return adapter;
    adapter.triggerStart = [](ZelNodeFrame &frame) {
        note("start", reinterpret_cast<const void *>(frame.trigger(triggerPort)));
        if (kind == Triggers::fire && frame.trigger(triggerPort))
            frame.trigger(triggerPort)();
        if (kind == Triggers::button)
            *static_cast<ZelEventTriggerFunction *>(*frame.box()) = frame.trigger(triggerPort);
    };
    if (kind == Triggers::fire)
        return adapter;
    adapter.triggerStop = [](void **box) {
        note("stop", box);
        if (kind != Triggers::button)
            return;
        auto pressed = *static_cast<ZelEventTriggerFunction *>(*box);
        if (notes().pressDuringStop && pressed)
            pressed();
    };
    if (kind == Triggers::button)
        adapter.triggerUpdate = [](ZelNodeFrame &frame) {
            note("update", reinterpret_cast<const void *>(frame.trigger(triggerPort)));
        };
    return adapter;
}

/// A plain instance: the count in setCount (port 3), or nothing.
template <bool counter>
ZelNodeClassAdapter plainFake(const char *className)
{
    return {className,
            ZelNodeInstance::plain,
            [](ZelNodeFrame &) {},
            [](ZelNodeFrame &frame) -> void * {
                if (!counter)
                    return nullptr;
                void *word = nullptr;
                memcpy(&word, frame.slot(3), sizeof(word));
                return word;
            },
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            nullptr};
}

/// Puts the fakes in place of the top's stateful classes (or takes them away).
inline void useFakes(bool use)
{
    static const ZelNodeClassAdapter fakes[] = {
        countedFake<Triggers::window, 3>("zel.image.render.window2"),
        countedFake<Triggers::window, 4>("zel.layer.render.window2"),
        countedFake<Triggers::button, 5>("zel.keyboard.button2"),
        countedFake<Triggers::fire, 1>("zel.event.fireOnStart"),
        countedFake<Triggers::none>("zel.event.allowFirst"),
        countedFake<Triggers::none>("zel.image.rotate"),
        countedFake<Triggers::none>("zel.image.make.shadertoy2"),
        plainFake<false>("zel.layer.make.text2"),
        plainFake<true>("zel.math.count.ZelReal"),
        plainFake<true>("zel.math.count.ZelInteger"),
        plainFake<true>("zel.math.countWithinRange.ZelInteger"),
    };
    for (const ZelNodeClassAdapter &fake : fakes)
        ZelNodeClass_override(fake.className, use ? &fake : nullptr);
}

}  // namespace TopFakes
