#pragma once
// Inside the engine: the pieces the class adapters are made of (ZelNodeClasses.cpp and
// ZelNodeClassesTop.cpp). A class function's arguments are joined from one piece per port, in
// the class's order: `call<F, Value<ZelText, 1>, Output<ZelList_ZelText, 4>>` reads port 1 and
// passes the slot of port 4.
#include <cstring>
#include <tuple>
#include <utility>

#include "composition/engine/ZelNodeClasses.h"

namespace ZelNodeClassAdapters {

// What a class takes for one port (or for its instance), as a tuple of arguments; an adapter
// joins them in the class's order.

template <class T, uint32_t P>
struct Value
{
    static std::tuple<T> of(ZelNodeFrame &frame) { return {frame.value<T>(P)}; }
};
template <class T, uint32_t P>
struct ValueAndEvent
{
    static std::tuple<T, bool> of(ZelNodeFrame &frame) { return {frame.value<T>(P), frame.event(P)}; }
};
template <class T, uint32_t P>
struct Output
{
    static std::tuple<T *> of(ZelNodeFrame &frame) { return {frame.output<T>(P)}; }
};
template <class T, uint32_t P>
struct OutputAndEvent
{
    static std::tuple<T *, bool *> of(ZelNodeFrame &frame) { return {frame.output<T>(P), frame.outputEvent(P)}; }
};
/// A plain instance (a count, an id) lives in the box itself.
template <class T>
struct Instance
{
    static_assert(sizeof(T) <= sizeof(void *));
    static std::tuple<T *> of(ZelNodeFrame &frame) { return {reinterpret_cast<T *>(frame.box())}; }
};

template <auto F, class... Arguments>
void call(ZelNodeFrame &frame)
{
    std::apply(F, std::tuple_cat(Arguments::of(frame)...));
}

/// A plain instance as the one machine word that the box holds.
template <class T>
inline void *word(T value)
{
    static_assert(sizeof(T) <= sizeof(void *));
    void *held = nullptr;
    memcpy(&held, &value, sizeof(T));
    return held;
}

/// A published-input class of the inputs T...: ports 1 to n the inputs, n + 1 to 2n the outputs.
template <auto F, class... T>
void publishedInputs(ZelNodeFrame &frame)
{
    constexpr uint32_t n = sizeof...(T);
    [&frame]<uint32_t... I>(std::integer_sequence<uint32_t, I...>) {
        call<F, ValueAndEvent<T, 1 + I>..., OutputAndEvent<T, 1 + n + I>...>(frame);
    }(std::make_integer_sequence<uint32_t, n>());
}

/// A list maker of N items of T: ports 1 to N the items, N + 1 the list.
template <auto F, class T, class List, uint32_t N>
void listMaker(ZelNodeFrame &frame)
{
    [&frame]<uint32_t... I>(std::integer_sequence<uint32_t, I...>) {
        call<F, ValueAndEvent<T, 1 + I>..., OutputAndEvent<List, 1 + N>>(frame);
    }(std::make_integer_sequence<uint32_t, N>());
}

/// A class of one input and one output (share, convert, summarise, round).
template <auto F, class In, class Out>
void oneToOne(ZelNodeFrame &frame)
{
    call<F, Value<In, 1>, Output<Out, 2>>(frame);
}

/// Whether a class still to come is in the program.
template <auto F>
bool present()
{
    return F != nullptr;
}

/// A stateless class: its event function only (`isPresent` for a class still to come).
constexpr ZelNodeClassAdapter stateless(const char *name, void (*event)(ZelNodeFrame &),
                                        bool (*isPresent)(void) = nullptr)
{
    return {name, ZelNodeInstance::none, event, nullptr, nullptr, nullptr, nullptr, nullptr, isPresent};
}

/// A class whose instance is a plain value and that has only init and event.
constexpr ZelNodeClassAdapter plainInstance(const char *name, void *(*init)(ZelNodeFrame &),
                                            void (*event)(ZelNodeFrame &), bool (*isPresent)(void) = nullptr)
{
    return {name, ZelNodeInstance::plain, event, init, nullptr, nullptr, nullptr, nullptr, isPresent};
}

}  // namespace ZelNodeClassAdapters
