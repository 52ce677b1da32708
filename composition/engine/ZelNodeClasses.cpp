// The node classes that the compositions' graphs name, each called with its own argument
// order. Until the node library is linked in, a class's functions are weak references: a class
// the program lacks is reported when a composition that uses it loads.
#include "composition/engine/ZelNodeClasses.h"

#include <map>
#include <mutex>
#include <string>

#include "composition/engine/ZelCompositionGraph.h"
#include "framework/runtime/ZelCompositionRuntime.h"
#include "type/ZelBoolean.h"
#include "type/ZelKey.h"
#include "type/ZelModifierKey.h"

#define ZEL_NODE_CLASS_FUNCTION __attribute__((weak))

// The class functions, with the arguments of the node-class contract. A rendered-layers value
// travels as one pointer.
extern "C" {
ZEL_NODE_CLASS_FUNCTION void *zel_keyboard_button2__nodeInstanceInit(void);
ZEL_NODE_CLASS_FUNCTION void zel_keyboard_button2__nodeInstanceEvent(void **instance, void *window, ZelKey key,
                                                                      ZelModifierKey modifierKey,
                                                                      ZelBoolean repeatWhenHeld,
                                                                      ZelEventTriggerFunction pressed,
                                                                      ZelEventTriggerFunction released);
ZEL_NODE_CLASS_FUNCTION void zel_keyboard_button2__nodeInstanceTriggerStart(void **instance, void *window, ZelKey key,
                                                                             ZelModifierKey modifierKey,
                                                                             ZelBoolean repeatWhenHeld,
                                                                             ZelEventTriggerFunction pressed,
                                                                             ZelEventTriggerFunction released);
ZEL_NODE_CLASS_FUNCTION void zel_keyboard_button2__nodeInstanceTriggerUpdate(void **instance, void *window, ZelKey key,
                                                                              ZelModifierKey modifierKey,
                                                                              ZelBoolean repeatWhenHeld,
                                                                              ZelEventTriggerFunction pressed,
                                                                              ZelEventTriggerFunction released);
ZEL_NODE_CLASS_FUNCTION void zel_keyboard_button2__nodeInstanceTriggerStop(void **instance);
ZEL_NODE_CLASS_FUNCTION void zel_keyboard_button2__nodeInstanceFini(void **instance);

ZEL_NODE_CLASS_FUNCTION void zel_in_1_Key_ZelKey__nodeEvent(ZelKey Key, bool KeyEvent, ZelKey *KeyOut,
                                                            bool *KeyOutEvent);
}

void *ZelNodeFrame::slot(uint32_t port) const
{
    return port < portCount ? zelGetPortContextData(ports[port]) : nullptr;
}

bool ZelNodeFrame::event(uint32_t port) const
{
    return port < portCount && zelGetPortContextEvent(ports[port]);
}

ZelEventTriggerFunction ZelNodeFrame::trigger(uint32_t port) const
{
    return port < portCount ? reinterpret_cast<ZelEventTriggerFunction>(
                                  const_cast<void *>(zelGetPortContextTriggerFunction(ports[port])))
                            : nullptr;
}

namespace {

// zel.keyboard.button2: refresh, window, key, modifierKey, repeatWhenHeld, pressed, released.
template <void (*F)(void **, void *, ZelKey, ZelModifierKey, ZelBoolean, ZelEventTriggerFunction,
                    ZelEventTriggerFunction)>
void keyboardButton(ZelNodeFrame &frame)
{
    F(frame.box(), frame.value<void *>(1), frame.value<ZelKey>(2), frame.value<ZelModifierKey>(3),
      frame.value<ZelBoolean>(4), frame.trigger(5), frame.trigger(6));
}

// zel.in.1.Key.ZelKey: refresh, Key, KeyOut.
void publishedKey(ZelNodeFrame &frame)
{
    zel_in_1_Key_ZelKey__nodeEvent(frame.value<ZelKey>(1), frame.event(1), frame.output<ZelKey>(2),
                                   frame.outputEvent(2));
}

// The table, made on first use: modules load while the program's statics are still being set up.
const ZelNodeClassAdapter *ownAdapter(std::string_view name)
{
    static const ZelNodeClassAdapter adapters[] = {
    {"zel.keyboard.button2", ZelNodeInstance::counted, keyboardButton<zel_keyboard_button2__nodeInstanceEvent>,
     [](ZelNodeFrame &) { return zel_keyboard_button2__nodeInstanceInit(); }, zel_keyboard_button2__nodeInstanceFini,
     keyboardButton<zel_keyboard_button2__nodeInstanceTriggerStart>,
     keyboardButton<zel_keyboard_button2__nodeInstanceTriggerUpdate>, zel_keyboard_button2__nodeInstanceTriggerStop,
     [] { return zel_keyboard_button2__nodeInstanceInit != nullptr; }},
    {"zel.in.1.Key.ZelKey", ZelNodeInstance::none, publishedKey, nullptr, nullptr, nullptr, nullptr, nullptr,
     [] { return zel_in_1_Key_ZelKey__nodeEvent != nullptr; }},
    };
    for (const ZelNodeClassAdapter &adapter : adapters)
        if (name == adapter.className)
            return &adapter;
    return nullptr;
}

struct Registry
{
    std::mutex mutex;
    std::map<std::string, ZelNodeClassSlot, std::less<>> slots;
};

Registry &registry()
{
    static Registry *shared = new Registry;  // class slots live as long as the program
    return *shared;
}

}  // namespace

ZelNodeClassSlot *ZelNodeClass_slot(const char *className)
{
    Registry &shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    auto found = shared.slots.find(std::string_view(className));
    if (found == shared.slots.end())
    {
        found = shared.slots.try_emplace(className).first;
        found->second.current.store(ownAdapter(className));
    }
    return &found->second;
}

const ZelNodeClassAdapter *ZelNodeClass_find(const char *className)
{
    return className ? ZelNodeClass_slot(className)->current.load(std::memory_order_acquire) : nullptr;
}

void ZelNodeClass_override(const char *className, const ZelNodeClassAdapter *adapter)
{
    if (!className)
        return;
    ZelNodeClass_slot(className)->current.store(adapter ? adapter : ownAdapter(className), std::memory_order_release);
}
