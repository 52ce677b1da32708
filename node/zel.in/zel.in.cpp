// The published-input classes in use. Generated classes carry "{}" as their details and log
// nothing, so they have no log name.
#include "node/zel.in/zel.in.h"

namespace {

/// An input that received the event passes its value (no reference taken: the caller retains
/// outputs) and its event to its output.
template <class T>
void pass(T value, bool event, T *out, bool *outEvent)
{
    // With no event, neither the output nor its event flag is written, so an input that didn't
    // fire leaves its output as the caller had it.
    if (!event)
        return;
    *out = value;
    *outEvent = true;
}

}  // namespace

/// A published input: its data with its event, which names the data and is a door; and its
/// output, whose event names the output's data.
#define ZEL_PUBLISHED(name, type)                                                                            \
    ZelNodePort{name, ZelNodePortKind::InputData, type, ZelNodePort_eventPassed, ZelNodeEventBlocking::Door, \
                "{}", "{\"data\":\"" name "\",\"eventBlocking\":\"door\"}"},                                 \
        ZelNodePort{name "Out", ZelNodePortKind::OutputData, type, ZelNodePort_eventPassed,                  \
                    ZelNodeEventBlocking::NonBlocking, "{}", "{\"data\":\"" name "Out\"}"}

// The declarations list each input with its output after it for brevity; ZEL_PUBLISHED_CLASS
// puts the inputs first and the outputs after them, as the ports stand.
#define ZEL_PUBLISHED_CLASS(Symbol, className, ...)                                                            \
    ZEL_MODULE_DETAILS(Symbol, "{}")                                                                           \
    static const std::vector<ZelNodePort> Symbol##__ports = inputsThenOutputs({__VA_ARGS__});                  \
    static const ZelNodeClassDeclaration Symbol##__class = {className, &Symbol##__moduleDetails,               \
                                                            ZelNodeFunction_nodeEvent, Symbol##__ports.data(), \
                                                            Symbol##__ports.size()};                           \
    [[maybe_unused]] static const bool Symbol##__registered =                                                  \
        (ZelNodeClassDeclaration_register(&Symbol##__class), true);

namespace {

// Puts the ports in the order the event functions take them: every input in its given order, then
// every output in its given order. Example: ZEL_PUBLISHED("A", t), ZEL_PUBLISHED("B", t) lists A,
// AOut, B, BOut and comes back as A, B, AOut, BOut. Ports of any other kind are dropped.
std::vector<ZelNodePort> inputsThenOutputs(std::initializer_list<ZelNodePort> pairs)
{
    std::vector<ZelNodePort> ports;
    // The first pass keeps inputs only and the second keeps outputs, so the two loops must run in
    // this order.
    for (const ZelNodePort &port : pairs)
        if (port.kind == ZelNodePortKind::InputData)
            ports.push_back(port);
    // Outputs keep the order their inputs had.
    for (const ZelNodePort &port : pairs)
        if (port.kind == ZelNodePortKind::OutputData)
            ports.push_back(port);
    return ports;
}

}  // namespace

// The ports become a static vector built from the pairs, and the class is registered when that
// static is initialised, before any event. Its name lists the input count, the input names and
// their types in port order. nodeEvent is the only function declared, with no instance init or
// fini.
ZEL_PUBLISHED_CLASS(zel_in_1_Key_ZelKey, "zel.in.1.Key.ZelKey", ZEL_PUBLISHED("Key", "ZelKey"))

void zel_in_1_Key_ZelKey__nodeEvent(ZelKey Key, bool KeyEvent, ZelKey *KeyOut, bool *KeyOutEvent)
{
    // Parameters follow the port order: each input with its event flag, then each output pointer
    // with its event pointer. Reordering the ports in the class needs the same change here.
    pass(Key, KeyEvent, KeyOut, KeyOutEvent);
}

// Five published inputs, each paired with an output of the same type; Increment and Decrement are
// integers here.
ZEL_PUBLISHED_CLASS(
    zel_in_5_Position_Initialvalue_Title_Increment_Decrement_ZelPoint2d_ZelReal_ZelText_ZelInteger_ZelInteger,
    "zel.in.5.Position.Initialvalue.Title.Increment.Decrement.ZelPoint2d.ZelReal.ZelText.ZelInteger.ZelInteger",
    ZEL_PUBLISHED("Position", "ZelPoint2d"), ZEL_PUBLISHED("Initialvalue", "ZelReal"),
    ZEL_PUBLISHED("Title", "ZelText"), ZEL_PUBLISHED("Increment", "ZelInteger"),
    ZEL_PUBLISHED("Decrement", "ZelInteger"))

void zel_in_5_Position_Initialvalue_Title_Increment_Decrement_ZelPoint2d_ZelReal_ZelText_ZelInteger_ZelInteger__nodeEvent(
    ZelPoint2d Position, bool PositionEvent, ZelReal Initialvalue, bool InitialvalueEvent, ZelText Title,
    bool TitleEvent, ZelInteger Increment, bool IncrementEvent, ZelInteger Decrement, bool DecrementEvent,
    ZelPoint2d *PositionOut, bool *PositionOutEvent, ZelReal *InitialvalueOut, bool *InitialvalueOutEvent,
    ZelText *TitleOut, bool *TitleOutEvent, ZelInteger *IncrementOut, bool *IncrementOutEvent, ZelInteger *DecrementOut,
    bool *DecrementOutEvent)
{
    // Each input is passed on its own: an event on Title alone sets TitleOut and its event and
    // touches no other output.
    pass(Position, PositionEvent, PositionOut, PositionOutEvent);
    pass(Initialvalue, InitialvalueEvent, InitialvalueOut, InitialvalueOutEvent);
    pass(Title, TitleEvent, TitleOut, TitleOutEvent);
    pass(Increment, IncrementEvent, IncrementOut, IncrementOutEvent);
    pass(Decrement, DecrementEvent, DecrementOut, DecrementOutEvent);
}

// Seven inputs: the five-input class's names with Minimum and Maximum after Title.
ZEL_PUBLISHED_CLASS(
    zel_in_7_Position_Initialvalue_Title_Minimum_Maximum_Increment_Decrement_ZelPoint2d_ZelReal_ZelText_ZelReal_ZelReal_ZelReal_ZelReal,
    "zel.in.7.Position.Initialvalue.Title.Minimum.Maximum.Increment.Decrement.ZelPoint2d.ZelReal.ZelText.ZelReal."
    "ZelReal.ZelReal.ZelReal",
    ZEL_PUBLISHED("Position", "ZelPoint2d"), ZEL_PUBLISHED("Initialvalue", "ZelReal"),
    ZEL_PUBLISHED("Title", "ZelText"), ZEL_PUBLISHED("Minimum", "ZelReal"), ZEL_PUBLISHED("Maximum", "ZelReal"),
    ZEL_PUBLISHED("Increment", "ZelReal"), ZEL_PUBLISHED("Decrement", "ZelReal"))

void zel_in_7_Position_Initialvalue_Title_Minimum_Maximum_Increment_Decrement_ZelPoint2d_ZelReal_ZelText_ZelReal_ZelReal_ZelReal_ZelReal__nodeEvent(
    ZelPoint2d Position, bool PositionEvent, ZelReal Initialvalue, bool InitialvalueEvent, ZelText Title,
    bool TitleEvent, ZelReal Minimum, bool MinimumEvent, ZelReal Maximum, bool MaximumEvent, ZelReal Increment,
    bool IncrementEvent, ZelReal Decrement, bool DecrementEvent, ZelPoint2d *PositionOut, bool *PositionOutEvent,
    ZelReal *InitialvalueOut, bool *InitialvalueOutEvent, ZelText *TitleOut, bool *TitleOutEvent, ZelReal *MinimumOut,
    bool *MinimumOutEvent, ZelReal *MaximumOut, bool *MaximumOutEvent, ZelReal *IncrementOut, bool *IncrementOutEvent,
    ZelReal *DecrementOut, bool *DecrementOutEvent)
{
    // Inputs fired in the same event all pass through in one call, in port order.
    pass(Position, PositionEvent, PositionOut, PositionOutEvent);
    pass(Initialvalue, InitialvalueEvent, InitialvalueOut, InitialvalueOutEvent);
    pass(Title, TitleEvent, TitleOut, TitleOutEvent);
    pass(Minimum, MinimumEvent, MinimumOut, MinimumOutEvent);
    pass(Maximum, MaximumEvent, MaximumOut, MaximumOutEvent);
    // Increment and Decrement are reals here, unlike the five-input class's integers.
    pass(Increment, IncrementEvent, IncrementOut, IncrementOutEvent);
    pass(Decrement, DecrementEvent, DecrementOut, DecrementOutEvent);
}

// Eight inputs: the seven-input ports with Scale added last.
ZEL_PUBLISHED_CLASS(
    zel_in_8_Position_Initialvalue_Title_Minimum_Maximum_Increment_Decrement_Scale_ZelPoint2d_ZelReal_ZelText_ZelReal_ZelReal_ZelReal_ZelReal_ZelReal,
    "zel.in.8.Position.Initialvalue.Title.Minimum.Maximum.Increment.Decrement.Scale.ZelPoint2d.ZelReal.ZelText."
    "ZelReal.ZelReal.ZelReal.ZelReal.ZelReal",
    ZEL_PUBLISHED("Position", "ZelPoint2d"), ZEL_PUBLISHED("Initialvalue", "ZelReal"),
    ZEL_PUBLISHED("Title", "ZelText"), ZEL_PUBLISHED("Minimum", "ZelReal"), ZEL_PUBLISHED("Maximum", "ZelReal"),
    ZEL_PUBLISHED("Increment", "ZelReal"), ZEL_PUBLISHED("Decrement", "ZelReal"), ZEL_PUBLISHED("Scale", "ZelReal"))

void zel_in_8_Position_Initialvalue_Title_Minimum_Maximum_Increment_Decrement_Scale_ZelPoint2d_ZelReal_ZelText_ZelReal_ZelReal_ZelReal_ZelReal_ZelReal__nodeEvent(
    ZelPoint2d Position, bool PositionEvent, ZelReal Initialvalue, bool InitialvalueEvent, ZelText Title,
    bool TitleEvent, ZelReal Minimum, bool MinimumEvent, ZelReal Maximum, bool MaximumEvent, ZelReal Increment,
    bool IncrementEvent, ZelReal Decrement, bool DecrementEvent, ZelReal Scale, bool ScaleEvent,
    ZelPoint2d *PositionOut, bool *PositionOutEvent, ZelReal *InitialvalueOut, bool *InitialvalueOutEvent,
    ZelText *TitleOut, bool *TitleOutEvent, ZelReal *MinimumOut, bool *MinimumOutEvent, ZelReal *MaximumOut,
    bool *MaximumOutEvent, ZelReal *IncrementOut, bool *IncrementOutEvent, ZelReal *DecrementOut,
    bool *DecrementOutEvent, ZelReal *ScaleOut, bool *ScaleOutEvent)
{
    // Scale is passed last, matching its place as the final input and output port.
    pass(Position, PositionEvent, PositionOut, PositionOutEvent);
    pass(Initialvalue, InitialvalueEvent, InitialvalueOut, InitialvalueOutEvent);
    pass(Title, TitleEvent, TitleOut, TitleOutEvent);
    pass(Minimum, MinimumEvent, MinimumOut, MinimumOutEvent);
    pass(Maximum, MaximumEvent, MaximumOut, MaximumOutEvent);
    pass(Increment, IncrementEvent, IncrementOut, IncrementOutEvent);
    pass(Decrement, DecrementEvent, DecrementOut, DecrementOutEvent);
    // Each of the eight pairs is independent; none reads another's value.
    pass(Scale, ScaleEvent, ScaleOut, ScaleOutEvent);
}
