// The node classes that the compositions' graphs name, each called with its own argument
// order. The classes of the node library are called through their own declarations, so the
// compiler checks each adapter against its class. Classes that are not in the tree yet (the
// layer makers, which draw) are weak references: a class the program lacks is reported when a
// node of it is called, and its nodes do nothing. Once such a class is in the tree, include its
// header here and drop its weak declaration.
#include "composition/engine/ZelNodeClasses.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "composition/engine/ZelCompositionGraph.h"
#include "framework/runtime/ZelCompositionRuntime.h"
#include "node/zel.data/zel.data.h"
#include "node/zel.dictionary/zel.dictionary.h"
#include "node/zel.image/zel.image.h"
#include "node/zel.in/zel.in.h"
#include "node/zel.keyboard/zel.keyboard.h"
#include "node/zel.list/zel.list.h"
#include "node/zel.math/zel.math.h"
#include "node/zel.screen/zel.screen.h"
#include "node/zel.select/zel.select.h"
#include "node/zel.text/zel.text.h"
#include "node/zel.type/zel.type.h"
#include "node/zel.window/zel.window.h"
#include "type/ZelAnchor.h"
#include "type/ZelFont.h"
#include "type/ZelLayer.h"
#include "type/ZelPoint2d.h"
#include "type/ZelTransform2d.h"
#include "type/list/ZelList_ZelLayer.h"

#define ZEL_NODE_CLASS_FUNCTION_TO_COME __attribute__((weak))

// Classes still to come, with the arguments of the node-class contract: a layer maker's
// instance is the id of its layers.
extern "C" {
ZEL_NODE_CLASS_FUNCTION_TO_COME void zel_list_make_2_ZelLayer__nodeEvent(ZelLayer item1, bool item1Event,
                                                                         ZelLayer item2, bool item2Event,
                                                                         ZelList_ZelLayer *list, bool *listEvent);
ZEL_NODE_CLASS_FUNCTION_TO_COME uint64_t zel_layer_make_text2__nodeInstanceInit(void);
ZEL_NODE_CLASS_FUNCTION_TO_COME void zel_layer_make_text2__nodeInstanceEvent(uint64_t *instance, ZelText text,
                                                                             ZelFont font, ZelAnchor anchor,
                                                                             ZelPoint2d center, ZelReal rotation,
                                                                             ZelReal wrapWidth, ZelReal opacity,
                                                                             ZelLayer *layer);
ZEL_NODE_CLASS_FUNCTION_TO_COME uint64_t zel_layer_combine__nodeInstanceInit(void);
ZEL_NODE_CLASS_FUNCTION_TO_COME void zel_layer_combine__nodeInstanceEvent(uint64_t *instance,
                                                                          ZelTransform2d transform,
                                                                          ZelList_ZelLayer layers, ZelLayer *layer);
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
    return port < portCount ? reinterpret_cast<ZelEventTriggerFunction>(zelGetPortContextTriggerFunction(ports[port]))
                            : nullptr;
}

namespace {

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
void *word(T value)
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
void formatNumber(ZelNodeFrame &frame)
{
    call<zel_text_format_number__nodeEvent, Value<ZelReal, 1>, Value<ZelNumberFormat, 2>, Value<ZelInteger, 3>,
         Value<ZelInteger, 4>, Value<ZelInteger, 5>, Value<ZelBoolean, 6>, Output<ZelText, 7>>(frame);
}

// zel.image.make.shadertoy2: refresh, fragmentShader, time, channel0 to channel3, width, height,
// colorDepth, mousePosition, mouseIsPressed, shaderImage. The two mouse inputs' events follow
// the mouse values; init takes fragmentShader.
void shaderImage(ZelNodeFrame &frame)
{
    zel_image_make_shadertoy2__nodeInstanceEvent(
        reinterpret_cast<zel_image_make_shadertoy2_Instance **>(frame.box()), frame.value<ZelText>(1), frame.event(1),
        frame.value<ZelReal>(2), frame.value<ZelImage>(3), frame.value<ZelImage>(4), frame.value<ZelImage>(5),
        frame.value<ZelImage>(6), frame.value<ZelInteger>(7), frame.value<ZelInteger>(8),
        frame.value<ZelImageColorDepth>(9), frame.value<ZelPoint2d>(10), frame.value<ZelBoolean>(11), frame.event(10),
        frame.event(11), frame.output<ZelImage>(12));
}

// zel.image.rotate: refresh, image, rotation, expandBounds, rotatedImage.
void rotateImage(ZelNodeFrame &frame)
{
    call<zel_image_rotate__nodeInstanceEvent, Instance<zel_image_rotate_Context *>, Value<ZelImage, 1>,
         Value<ZelReal, 2>, Value<ZelBoolean, 3>, Output<ZelImage, 4>>(frame);
}

// zel.image.save: refresh, url, saveImage, overwriteUrl, format, done.
void saveImage(ZelNodeFrame &frame)
{
    zel_image_save__nodeEvent(frame.value<ZelText>(1), frame.value<ZelImage>(2), frame.event(2),
                              frame.value<ZelBoolean>(3), frame.value<ZelImageFormat>(4), frame.outputEvent(5));
}

// zel.select.out.2.<T>: refresh, which, in, option1, option2 (each output with its flag).
template <auto F, class T>
void selectOut(ZelNodeFrame &frame)
{
    call<F, ValueAndEvent<ZelInteger, 1>, ValueAndEvent<T, 2>, OutputAndEvent<T, 3>, OutputAndEvent<T, 4>>(frame);
}

// zel.screen.get: refresh, screen, name, topLeft, width, height, dpiHorizontal, dpiVertical.
void screenValues(ZelNodeFrame &frame)
{
    call<zel_screen_get__nodeEvent, Value<ZelScreen, 1>, Output<ZelText, 2>, Output<ZelPoint2d, 3>,
         Output<ZelInteger, 4>, Output<ZelInteger, 5>, Output<ZelInteger, 6>, Output<ZelInteger, 7>>(frame);
}

/// A window-property class: refresh, windowDescription, its values V..., changedWindowDescription.
template <auto F, class... V>
void windowProperty(ZelNodeFrame &frame)
{
    constexpr uint32_t n = sizeof...(V);
    [&frame]<uint32_t... I>(std::integer_sequence<uint32_t, I...>) {
        call<F, Value<ZelWindowDescription, 1>, Value<V, 2 + I>..., Output<ZelWindowDescription, 2 + n>>(frame);
    }(std::make_integer_sequence<uint32_t, n>());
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

/// A class whose instance is a heap record, with init, event and fini.
constexpr ZelNodeClassAdapter countedInstance(const char *name, void *(*init)(ZelNodeFrame &),
                                              void (*event)(ZelNodeFrame &), void (*fini)(void **))
{
    return {name, ZelNodeInstance::counted, event, init, fini, nullptr, nullptr, nullptr, nullptr};
}

/// A class whose instance is a plain value and that has only init and event.
constexpr ZelNodeClassAdapter plainInstance(const char *name, void *(*init)(ZelNodeFrame &),
                                            void (*event)(ZelNodeFrame &), bool (*isPresent)(void) = nullptr)
{
    return {name, ZelNodeInstance::plain, event, init, nullptr, nullptr, nullptr, nullptr, isPresent};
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
              listMaker<zel_list_make_2_ZelLayer__nodeEvent, ZelLayer, ZelList_ZelLayer, 2>,
              present<zel_list_make_2_ZelLayer__nodeEvent>),
    stateless("zel.dictionary.make.ZelText.ZelReal",
              call<zel_dictionary_make_ZelText_ZelReal__nodeEvent, Value<ZelList_ZelText, 1>,
                   Value<ZelList_ZelReal, 2>, Output<ZelDictionary_ZelText_ZelReal, 3>>),

    stateless("zel.data.share.ZelReal", oneToOne<zel_data_share_ZelReal__nodeEvent, ZelReal, ZelReal>),
    stateless("zel.data.share.ZelPoint2d", oneToOne<zel_data_share_ZelPoint2d__nodeEvent, ZelPoint2d, ZelPoint2d>),
    stateless("zel.data.summarize.ZelReal", oneToOne<zel_data_summarize_ZelReal__nodeEvent, ZelReal, ZelText>),
    stateless("zel.type.integer.real", oneToOne<zel_type_integer_real__nodeEvent, ZelInteger, ZelReal>),
    stateless("zel.type.text.real", oneToOne<zel_type_text_real__nodeEvent, ZelText, ZelReal>),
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

    countedInstance(
        "zel.image.make.shadertoy2",
        [](ZelNodeFrame &frame) -> void * {
            return zel_image_make_shadertoy2__nodeInstanceInit(frame.value<ZelText>(1));
        },
        shaderImage,
        [](void **box) {
            zel_image_make_shadertoy2__nodeInstanceFini(reinterpret_cast<zel_image_make_shadertoy2_Instance **>(box));
        }),
    countedInstance(
        "zel.image.rotate", [](ZelNodeFrame &) -> void * { return zel_image_rotate__nodeInstanceInit(); }, rotateImage,
        [](void **box) { zel_image_rotate__nodeInstanceFini(reinterpret_cast<zel_image_rotate_Context **>(box)); }),
    stateless("zel.image.save", saveImage),
    stateless("zel.image.fetch", oneToOne<zel_image_fetch__nodeEvent, ZelText, ZelImage>),
    stateless("zel.select.out.2.ZelImage", selectOut<zel_select_out_2_ZelImage__nodeEvent, ZelImage>),

    stateless("zel.window.title2", windowProperty<zel_window_title2__nodeEvent, ZelText>),
    stateless("zel.window.fullscreen2", windowProperty<zel_window_fullscreen2__nodeEvent, ZelBoolean, ZelScreen>),
    stateless("zel.window.size2",
              windowProperty<zel_window_size2__nodeEvent, ZelInteger, ZelInteger, ZelCoordinateUnit>),
    stateless("zel.window.aspectRatio2", windowProperty<zel_window_aspectRatio2__nodeEvent, ZelReal, ZelReal>),
    stateless("zel.window.level", windowProperty<zel_window_level__nodeEvent, ZelInteger>),
    stateless("zel.screen.get", screenValues),

    plainInstance("zel.layer.make.text2",
                  [](ZelNodeFrame &) { return word(zel_layer_make_text2__nodeInstanceInit()); }, textLayer,
                  [] { return present<zel_layer_make_text2__nodeInstanceInit>() &&
                              present<zel_layer_make_text2__nodeInstanceEvent>(); }),
    plainInstance("zel.layer.combine", [](ZelNodeFrame &) { return word(zel_layer_combine__nodeInstanceInit()); },
                  combineLayers,
                  [] { return present<zel_layer_combine__nodeInstanceInit>() &&
                              present<zel_layer_combine__nodeInstanceEvent>(); }),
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
