#pragma once
// Node classes as the engine calls them: one adapter per class, in one table, each calling the
// class's functions with that class's own argument order. An adapter reads what it passes from
// a ZelNodeFrame, addressed by the node's port indices (0 is refresh, then the inputs, then the
// outputs, as the graph lists them):
//
//   void buttonEvent(ZelNodeFrame &frame)
//   {
//       zel_keyboard_button2__nodeInstanceEvent(frame.box(), frame.value<void *>(1), frame.value<ZelKey>(2),
//                                               ..., frame.trigger(5), frame.trigger(6));
//   }
//
// The engine does everything around the call: it reads the inputs, notes the outputs' values,
// pushes the composition state into thread-local storage, retains what the class stored and
// releases what was there, keeps the instance's references and applies the event rule.
#include <cstdint>

struct ZelPortContext;

typedef void (*ZelEventTriggerFunction)(void);

/// What one call of a class function gets from its node.
class ZelNodeFrame
{
public:
    ZelNodeFrame(ZelPortContext *const *ports, uint32_t portCount, bool *outputEvents, void **box)
        : ports(ports), portCount(portCount), outputEvents(outputEvents), instanceBox(box)
    {
    }

    /// The address of the port's value slot (NULL for an event-only port).
    void *slot(uint32_t port) const;
    template <class T>
    T value(uint32_t port) const
    {
        return *static_cast<const T *>(slot(port));
    }
    /// Whether the input received the current event.
    bool event(uint32_t port) const;
    /// Where the class writes a data output: the port's slot itself.
    template <class T>
    T *output(uint32_t port) const
    {
        return static_cast<T *>(slot(port));
    }
    /// The class's flag for an output's event; starts false.
    bool *outputEvent(uint32_t port) const { return &outputEvents[port]; }
    /// The trigger function held by a trigger port.
    ZelEventTriggerFunction trigger(uint32_t port) const;
    template <class F>
    F dataTrigger(uint32_t port) const
    {
        return reinterpret_cast<F>(trigger(port));
    }
    /// The address of the node's instance-data box (stateful classes).
    void **box() const { return instanceBox; }

private:
    ZelPortContext *const *ports;
    uint32_t portCount;
    bool *outputEvents;
    void **instanceBox;
};

/// How a stateful class keeps its instance: as a plain value (a count, an id: never retained)
/// or as a record registered with the heap (retained by its box).
enum class ZelNodeInstance : uint8_t
{
    none,
    plain,
    counted,
};

/// One node class. Functions the class does not have are NULL.
struct ZelNodeClassAdapter
{
    const char *className;
    ZelNodeInstance instance;
    /// The event function: `__nodeEvent`, or `__nodeInstanceEvent` with the box first.
    void (*event)(ZelNodeFrame &frame);
    /// `__nodeInstanceInit` with the inputs it takes; the instance as one machine word.
    void *(*init)(ZelNodeFrame &frame);
    void (*fini)(void **box);
    void (*triggerStart)(ZelNodeFrame &frame);
    void (*triggerUpdate)(ZelNodeFrame &frame);
    void (*triggerStop)(void **box);
    /// Whether the class's functions are in the program (a class the program lacks is logged
    /// once and its nodes do nothing).
    bool (*isPresent)(void);
};

/// The adapter of a class, or NULL.
const ZelNodeClassAdapter *ZelNodeClass_find(const char *className);

/// Puts an adapter in place of a class's own (NULL restores it), for tests with fake classes;
/// compositions already loaded call the new one from their next call on. Call it while no event
/// runs.
void ZelNodeClass_override(const char *className, const ZelNodeClassAdapter *adapter);
