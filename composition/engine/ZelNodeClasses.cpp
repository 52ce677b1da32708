// The node classes that the compositions' graphs name, each called with its own argument
// order. The classes of the node library are called through their own declarations, so the
// compiler checks each adapter against its class. A layer maker's instance is the id of its
// layers.
#include "composition/engine/ZelNodeClasses.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "composition/engine/ZelCompositionGraph.h"
#include "composition/engine/ZelNodeClassAdapters.h"
#include "framework/runtime/ZelCompositionRuntime.h"
#include "node/zel.data/zel.data.h"
#include "node/zel.dictionary/zel.dictionary.h"
#include "node/zel.in/zel.in.h"
#include "node/zel.keyboard/zel.keyboard.h"
#include "node/zel.layer/zel.layer.h"
#include "node/zel.list/zel.list.h"
#include "node/zel.math/zel.math.h"
#include "node/zel.text/zel.text.h"
#include "node/zel.type/zel.type.h"
#include "type/ZelAnchor.h"
#include "type/ZelFont.h"
#include "type/ZelLayer.h"
#include "type/ZelNumberFormat.h"
#include "type/ZelPoint2d.h"
#include "type/ZelTransform2d.h"
#include "type/list/ZelList_ZelLayer.h"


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

using namespace ZelNodeClassAdapters;

// zel.keyboard.button2: refresh, window, key, modifierKey, repeatWhenHeld, pressed, released.
// The instance is the class's record.
template <void (*F)(zel_keyboard_button2_Instance **, void *, ZelKey, ZelModifierKey, ZelBoolean, ZelNodeTrigger,
                    ZelNodeTrigger)>
void keyboardButton(ZelNodeFrame &frame)
{
    F(reinterpret_cast<zel_keyboard_button2_Instance **>(frame.box()), frame.value<void *>(1),
      frame.value<ZelKey>(2), frame.value<ZelModifierKey>(3), frame.value<ZelBoolean>(4), frame.trigger(5),
      frame.trigger(6));
}

// zel.math.countWithinRange.<T>: refresh, increment, decrement, setCount, minimum, maximum,
// wrapMode, count. The instance is the count, made from setCount.
template <auto F, class T>
void countWithinRange(ZelNodeFrame &frame)
{
    call<F, Instance<T>, ValueAndEvent<T, 1>, ValueAndEvent<T, 2>, ValueAndEvent<T, 3>, Value<T, 4>, Value<T, 5>,
         Value<ZelWrapMode, 6>, Output<T, 7>>(frame);
}
template <auto Init, class T>
void *countWithinRangeInit(ZelNodeFrame &frame)
{
    return word(Init(frame.value<T>(3)));
}

// zel.layer.make.text2: refresh, text, font, anchor, center, rotation, wrapWidth, opacity, layer.
void textLayer(ZelNodeFrame &frame)
{
    call<zel_layer_make_text2__nodeInstanceEvent, Instance<uint64_t>, Value<ZelText, 1>, Value<ZelFont, 2>,
         Value<ZelAnchor, 3>, Value<ZelPoint2d, 4>, Value<ZelReal, 5>, Value<ZelReal, 6>, Value<ZelReal, 7>,
         Output<ZelLayer, 8>>(frame);
}

// zel.layer.combine: refresh, transform, layers, layer.
void combineLayers(ZelNodeFrame &frame)
{
    call<zel_layer_combine__nodeInstanceEvent, Instance<uint64_t>, Value<ZelTransform2d, 1>,
         Value<ZelList_ZelLayer, 2>, Output<ZelLayer, 3>>(frame);
}

// zel.text.format.number: refresh, value, format, minimumIntegerDigits, minimumDecimalPlaces,
// decimalPlaces, showThousandSeparator, text.
// The numbers that this program's compositions format are parameter values, which go into the
// calibration shader's source and the parameter file, and the saved images' numbers, which go
// into file names: all of them are read back with "." as the decimal separator and ASCII
// digits, so they are written in the "C" locale whatever the user's (the class itself follows
// the user's locale).
void formatNumber(ZelNodeFrame &frame)
{
    *frame.output<ZelText>(7) =
        ZelNumberFormat_formatInCLocale(frame.value<ZelReal>(1), frame.value<ZelNumberFormat>(2),
                                        frame.value<ZelInteger>(3), frame.value<ZelInteger>(4),
                                        frame.value<ZelInteger>(5), frame.value<ZelBoolean>(6) != 0);
}

// The table, made on first use: modules load while the program's statics are still being set up.
const ZelNodeClassAdapter *ownAdapter(std::string_view name)
{
    static const ZelNodeClassAdapter adapters[] = {
    {"zel.keyboard.button2", ZelNodeInstance::counted, keyboardButton<zel_keyboard_button2__nodeInstanceEvent>,
     [](ZelNodeFrame &) -> void * { return zel_keyboard_button2__nodeInstanceInit(); },
     [](void **box) { zel_keyboard_button2__nodeInstanceFini(reinterpret_cast<zel_keyboard_button2_Instance **>(box)); },
     keyboardButton<zel_keyboard_button2__nodeInstanceTriggerStart>,
     keyboardButton<zel_keyboard_button2__nodeInstanceTriggerUpdate>,
     [](void **box) {
         zel_keyboard_button2__nodeInstanceTriggerStop(reinterpret_cast<zel_keyboard_button2_Instance **>(box));
     },
     nullptr},

    stateless("zel.in.1.Key.ZelKey", publishedInputs<zel_in_1_Key_ZelKey__nodeEvent, ZelKey>),
    stateless(
        "zel.in.5.Position.Initialvalue.Title.Increment.Decrement.ZelPoint2d.ZelReal.ZelText.ZelInteger.ZelInteger",
        publishedInputs<
            zel_in_5_Position_Initialvalue_Title_Increment_Decrement_ZelPoint2d_ZelReal_ZelText_ZelInteger_ZelInteger__nodeEvent,
            ZelPoint2d, ZelReal, ZelText, ZelInteger, ZelInteger>),
    stateless(
        "zel.in.7.Position.Initialvalue.Title.Minimum.Maximum.Increment.Decrement.ZelPoint2d.ZelReal.ZelText.ZelReal."
        "ZelReal.ZelReal.ZelReal",
        publishedInputs<
            zel_in_7_Position_Initialvalue_Title_Minimum_Maximum_Increment_Decrement_ZelPoint2d_ZelReal_ZelText_ZelReal_ZelReal_ZelReal_ZelReal__nodeEvent,
            ZelPoint2d, ZelReal, ZelText, ZelReal, ZelReal, ZelReal, ZelReal>),
    stateless(
        "zel.in.8.Position.Initialvalue.Title.Minimum.Maximum.Increment.Decrement.Scale.ZelPoint2d.ZelReal.ZelText."
        "ZelReal.ZelReal.ZelReal.ZelReal.ZelReal",
        publishedInputs<
            zel_in_8_Position_Initialvalue_Title_Minimum_Maximum_Increment_Decrement_Scale_ZelPoint2d_ZelReal_ZelText_ZelReal_ZelReal_ZelReal_ZelReal_ZelReal__nodeEvent,
            ZelPoint2d, ZelReal, ZelText, ZelReal, ZelReal, ZelReal, ZelReal, ZelReal>),

    stateless("zel.list.make.1.ZelText",
              listMaker<zel_list_make_1_ZelText__nodeEvent, ZelText, ZelList_ZelText, 1>),
    stateless("zel.list.make.1.ZelReal",
              listMaker<zel_list_make_1_ZelReal__nodeEvent, ZelReal, ZelList_ZelReal, 1>),
    stateless("zel.list.make.2.ZelText",
              listMaker<zel_list_make_2_ZelText__nodeEvent, ZelText, ZelList_ZelText, 2>),
    stateless("zel.list.make.2.ZelReal",
              listMaker<zel_list_make_2_ZelReal__nodeEvent, ZelReal, ZelList_ZelReal, 2>),
    stateless("zel.list.make.2.ZelLayer",
              listMaker<zel_list_make_2_ZelLayer__nodeEvent, ZelLayer, ZelList_ZelLayer, 2>),
    stateless("zel.dictionary.make.ZelText.ZelReal",
              call<zel_dictionary_make_ZelText_ZelReal__nodeEvent, Value<ZelList_ZelText, 1>,
                   Value<ZelList_ZelReal, 2>, Output<ZelDictionary_ZelText_ZelReal, 3>>),

    stateless("zel.data.share.ZelReal", oneToOne<zel_data_share_ZelReal__nodeEvent, ZelReal, ZelReal>),
    stateless("zel.data.share.ZelPoint2d", oneToOne<zel_data_share_ZelPoint2d__nodeEvent, ZelPoint2d, ZelPoint2d>),
    stateless("zel.data.summarize.ZelReal", oneToOne<zel_data_summarize_ZelReal__nodeEvent, ZelReal, ZelText>),
    stateless("zel.type.integer.real", oneToOne<zel_type_integer_real__nodeEvent, ZelInteger, ZelReal>),
    stateless("zel.text.format.number", formatNumber),

    stateless("zel.math.round", oneToOne<zel_math_round__nodeEvent, ZelReal, ZelInteger>),
    stateless("zel.math.calculate", call<zel_math_calculate__nodeEvent, Value<ZelMathExpressionList, 1>,
                                         Value<ZelDictionary_ZelText_ZelReal, 2>, Output<ZelReal, 3>>),
    plainInstance("zel.math.countWithinRange.ZelReal",
                  countWithinRangeInit<zel_math_countWithinRange_ZelReal__nodeInstanceInit, ZelReal>,
                  countWithinRange<zel_math_countWithinRange_ZelReal__nodeInstanceEvent, ZelReal>),
    plainInstance("zel.math.countWithinRange.ZelInteger",
                  countWithinRangeInit<zel_math_countWithinRange_ZelInteger__nodeInstanceInit, ZelInteger>,
                  countWithinRange<zel_math_countWithinRange_ZelInteger__nodeInstanceEvent, ZelInteger>),

    plainInstance("zel.layer.make.text2",
                  [](ZelNodeFrame &) { return word(zel_layer_make_text2__nodeInstanceInit()); }, textLayer),
    plainInstance("zel.layer.combine", [](ZelNodeFrame &) { return word(zel_layer_combine__nodeInstanceInit()); },
                  combineLayers),
    };
    for (const ZelNodeClassAdapter &adapter : adapters)
        if (name == adapter.className)
            return &adapter;
    return ZelNodeClass_findTopAdapter(name);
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
