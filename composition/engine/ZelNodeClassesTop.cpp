// The adapters of the node classes that only the top composition uses: windows and screens,
// start-up and gate events, the application's stop, texts, lists, selection, counters, files,
// data and images. Each calls its class's functions with that class's own argument order,
// through the class's own declarations, so the compiler checks each adapter.
#include <cmath>
#include <string_view>

#include "composition/engine/ZelCompositionGraph.h"
#include "composition/engine/ZelNodeClassAdapters.h"
#include "node/zel.app/zel.app.h"
#include "node/zel.data/zel.data.h"
#include "node/zel.event/zel.event.h"
#include "node/zel.file/zel.file.h"
#include "node/zel.image/zel.image.h"
#include "node/zel.layer/zel.layer.h"
#include "node/zel.list/zel.list.h"
#include "node/zel.math/zel.math.h"
#include "node/zel.screen/zel.screen.h"
#include "node/zel.select/zel.select.h"
#include "node/zel.text/zel.text.h"
#include "node/zel.type/zel.type.h"
#include "node/zel.window/zel.window.h"
#include "type/ZelCoordinateUnit.h"
#include "type/ZelImage.h"
#include "type/ZelImageColorDepth.h"
#include "type/ZelImageFormat.h"
#include "type/ZelLayer.h"
#include "type/ZelMultisample.h"
#include "type/ZelScreen.h"
#include "type/ZelWindowDescription.h"
#include "type/list/ZelList_ZelLayer.h"

namespace {

using namespace ZelNodeClassAdapters;

// Port numbers are the node's port indices: 0 is refresh, then the inputs, then the outputs,
// as the top composition's graph lists them.

/// The instance box as the pointer type a class declares for its instance.
template <class T>
struct Box
{
    static std::tuple<T **> of(ZelNodeFrame &frame) { return {reinterpret_cast<T **>(frame.box())}; }
};

/// A trigger function (a data trigger's as the function type it has).
template <class F, uint32_t P>
struct Trigger
{
    static std::tuple<F> of(ZelNodeFrame &frame) { return {frame.dataTrigger<F>(P)}; }
};

/// An output event that the class may set: a pointer to its flag.
template <uint32_t P>
struct OutputEvent
{
    static std::tuple<bool *> of(ZelNodeFrame &frame) { return {frame.outputEvent(P)}; }
};

/// An input's event alone.
template <uint32_t P>
struct Event
{
    static std::tuple<bool> of(ZelNodeFrame &frame) { return {frame.event(P)}; }
};

/// A class function of the box alone (trigger stop, fini), for a class whose instance is a
/// pointer of type T.
template <class T, void (*F)(T **)>
void boxCall(void **box)
{
    F(reinterpret_cast<T **>(box));
}

/// A class with a pointer instance: init, event, fini and, where it has them, trigger start
/// and trigger stop. The table holds each call even while a class to come is missing, so the
/// table always tells which functions a class has.
constexpr ZelNodeClassAdapter countedInstance(const char *name, void *(*init)(ZelNodeFrame &),
                                              void (*event)(ZelNodeFrame &), void (*fini)(void **),
                                              void (*triggerStart)(ZelNodeFrame &) = nullptr,
                                              void (*triggerStop)(void **) = nullptr,
                                              bool (*isPresent)(void) = nullptr)
{
    return {name, ZelNodeInstance::counted, event, init, fini, triggerStart, nullptr, triggerStop, isPresent};
}

// The window-property classes: refresh, windowDescription, their own inputs, changedWindowDescription.
using Description = ZelWindowDescription;

// zel.image.render.window2: refresh, image, setWindowDescription, updatedWindow.
void renderImage(ZelNodeFrame &frame)
{
    call<zel_image_render_window2__nodeInstanceEvent, Box<zel_image_render_window2_Context>, Value<ZelImage, 1>,
         ValueAndEvent<Description, 2>, Trigger<ZelGraphicsWindowUpdatedWindowTrigger, 3>>(frame);
}

// zel.layer.render.window2: refresh, layers, multisampling, setWindowDescription, updatedWindow.
void renderLayers(ZelNodeFrame &frame)
{
    call<zel_layer_render_window2__nodeInstanceEvent, Box<zel_layer_render_window2_Context>,
         Value<ZelList_ZelLayer, 1>, Value<ZelMultisample, 2>, ValueAndEvent<Description, 3>,
         Trigger<ZelGraphicsWindowUpdatedWindowTrigger, 4>>(frame);
}

// zel.image.make.shadertoy2: refresh, fragmentShader, time, channel0 to channel3, width, height,
// colorDepth, mousePosition, mouseIsPressed, shaderImage. The two mouse inputs' events come
// after their values.
void shaderImage(ZelNodeFrame &frame)
{
    call<zel_image_make_shadertoy2__nodeInstanceEvent, Box<zel_image_make_shadertoy2_Instance>,
         ValueAndEvent<ZelText, 1>, Value<ZelReal, 2>,
         Value<ZelImage, 3>, Value<ZelImage, 4>, Value<ZelImage, 5>, Value<ZelImage, 6>, Value<ZelInteger, 7>,
         Value<ZelInteger, 8>, Value<ZelImageColorDepth, 9>, Value<ZelPoint2d, 10>, Value<ZelBoolean, 11>,
         Event<10>, Event<11>, Output<ZelImage, 12>>(frame);
}

// zel.type.text.real: the items of the parameter file and of the presets are read through it.
// An item that reads as a number that is not finite ("nan", "inf") counts as 0, as text that
// is not a number does: a parameter set from it would otherwise stay at NaN for good.
void textToReal(ZelNodeFrame &frame)
{
    oneToOne<zel_type_text_real__nodeEvent, ZelText, ZelReal>(frame);
    ZelReal *real = frame.output<ZelReal>(2);
    if (!std::isfinite(*real))
        *real = 0;
}

// zel.screen.get: refresh, screen, name, topLeft, width, height, dpiHorizontal, dpiVertical.
void screenValues(ZelNodeFrame &frame)
{
    call<zel_screen_get__nodeEvent, Value<ZelScreen, 1>, Output<ZelText, 2>, Output<ZelPoint2d, 3>,
         Output<ZelInteger, 4>, Output<ZelInteger, 5>, Output<ZelInteger, 6>, Output<ZelInteger, 7>>(frame);
    ZelNodeClass_reportScreenSize(frame);
}

// zel.math.count.<T>: refresh, increment, decrement, setCount, count. The instance is the
// count, made from setCount.
template <auto F, class T>
void count(ZelNodeFrame &frame)
{
    call<F, Instance<T>, ValueAndEvent<T, 1>, ValueAndEvent<T, 2>, ValueAndEvent<T, 3>, Output<T, 4>>(frame);
}
template <auto Init, class T>
void *countInit(ZelNodeFrame &frame)
{
    return word(Init(frame.value<T>(3)));
}

}  // namespace

void ZelNodeClass_reportScreenSize(ZelNodeFrame &frame)
{
    const bool sized = *frame.output<ZelInteger>(4) > 0 && *frame.output<ZelInteger>(5) > 0;
    for (uint32_t port = 2; port <= 7; ++port)
        *frame.outputEvent(port) = sized || (port != 4 && port != 5);
}

const ZelNodeClassAdapter *ZelNodeClass_findTopAdapter(std::string_view name)
{
    // Made on first use: modules load while the program's statics are still being set up.
    static const ZelNodeClassAdapter adapters[] = {
    // Windows and screens.
    countedInstance("zel.image.render.window2",
                    [](ZelNodeFrame &) -> void * { return zel_image_render_window2__nodeInstanceInit(); },
                    renderImage, boxCall<zel_image_render_window2_Context, zel_image_render_window2__nodeInstanceFini>,
                    call<zel_image_render_window2__nodeInstanceTriggerStart, Box<zel_image_render_window2_Context>,
                         Trigger<ZelGraphicsWindowUpdatedWindowTrigger, 3>>,
                    boxCall<zel_image_render_window2_Context, zel_image_render_window2__nodeInstanceTriggerStop>),
    countedInstance("zel.layer.render.window2",
                    [](ZelNodeFrame &) -> void * { return zel_layer_render_window2__nodeInstanceInit(); },
                    renderLayers, boxCall<zel_layer_render_window2_Context, zel_layer_render_window2__nodeInstanceFini>,
                    call<zel_layer_render_window2__nodeInstanceTriggerStart, Box<zel_layer_render_window2_Context>,
                         Trigger<ZelGraphicsWindowUpdatedWindowTrigger, 4>>,
                    boxCall<zel_layer_render_window2_Context, zel_layer_render_window2__nodeInstanceTriggerStop>),
    stateless("zel.window.fullscreen2",
              call<zel_window_fullscreen2__nodeEvent, Value<Description, 1>, Value<ZelBoolean, 2>,
                   Value<ZelScreen, 3>, Output<Description, 4>>),
    stateless("zel.window.level",
              call<zel_window_level__nodeEvent, Value<Description, 1>, Value<ZelInteger, 2>, Output<Description, 3>>),
    stateless("zel.window.title2",
              call<zel_window_title2__nodeEvent, Value<Description, 1>, Value<ZelText, 2>, Output<Description, 3>>),
    stateless("zel.window.aspectRatio2",
              call<zel_window_aspectRatio2__nodeEvent, Value<Description, 1>, Value<ZelReal, 2>, Value<ZelReal, 3>,
                   Output<Description, 4>>),
    stateless("zel.window.size2",
              call<zel_window_size2__nodeEvent, Value<Description, 1>, Value<ZelInteger, 2>, Value<ZelInteger, 3>,
                   Value<ZelCoordinateUnit, 4>, Output<Description, 5>>),
    stateless("zel.screen.get", screenValues),

    // Events and the application. fireOnStart fires its trigger from its trigger start.
    countedInstance("zel.event.fireOnStart",
                    [](ZelNodeFrame &) -> void * { return zel_event_fireOnStart__nodeInstanceInit(); },
                    call<zel_event_fireOnStart__nodeInstanceEvent, Box<uint8_t>, Trigger<ZelNodeTrigger, 1>>,
                    boxCall<uint8_t, zel_event_fireOnStart__nodeInstanceFini>,
                    call<zel_event_fireOnStart__nodeInstanceTriggerStart, Box<uint8_t>, Trigger<ZelNodeTrigger, 1>>),
    // allowFirst: refresh, event (a door), reset (a wall), firstEvent.
    countedInstance("zel.event.allowFirst",
                    [](ZelNodeFrame &) -> void * { return zel_event_allowFirst__nodeInstanceInit(); },
                    call<zel_event_allowFirst__nodeInstanceEvent, Box<uint64_t>, Event<1>, Event<2>, OutputEvent<3>>,
                    boxCall<uint64_t, zel_event_allowFirst__nodeInstanceFini>),
    stateless("zel.app.stopComposition", call<zel_app_stopComposition__nodeEvent, Event<1>>),

    // Texts and conversions.
    stateless("zel.text.append", call<zel_text_append__nodeEvent, Value<ZelList_ZelText, 1>, Value<ZelText, 2>,
                                      Value<ZelBoolean, 3>, Output<ZelText, 4>>),
    stateless("zel.text.split.ZelText", call<zel_text_split_ZelText__nodeEvent, Value<ZelText, 1>,
                                             Value<ZelText, 2>, Value<ZelBoolean, 3>, Output<ZelList_ZelText, 4>>),
    stateless("zel.type.text.data", oneToOne<zel_type_text_data__nodeEvent, ZelText, ZelData>),
    stateless("zel.type.data.text", oneToOne<zel_type_data_text__nodeEvent, ZelData, ZelText>),
    stateless("zel.data.summarize.ZelInteger", oneToOne<zel_data_summarize_ZelInteger__nodeEvent, ZelInteger, ZelText>),
    stateless("zel.type.text.real", textToReal),

    // Lists and selection.
    stateless("zel.list.make.3.ZelText", listMaker<zel_list_make_3_ZelText__nodeEvent, ZelText, ZelList_ZelText, 3>),
    stateless("zel.list.make.7.ZelText", listMaker<zel_list_make_7_ZelText__nodeEvent, ZelText, ZelList_ZelText, 7>),
    stateless("zel.list.make.14.ZelText",
              listMaker<zel_list_make_14_ZelText__nodeEvent, ZelText, ZelList_ZelText, 14>),
    stateless("zel.list.make.15.ZelText",
              listMaker<zel_list_make_15_ZelText__nodeEvent, ZelText, ZelList_ZelText, 15>),
    stateless("zel.list.make.25.ZelLayer",
              listMaker<zel_list_make_25_ZelLayer__nodeEvent, ZelLayer, ZelList_ZelLayer, 25>),
    stateless("zel.list.get.ZelText", call<zel_list_get_ZelText__nodeEvent, Value<ZelList_ZelText, 1>,
                                           Value<ZelInteger, 2>, Output<ZelText, 3>>),
    stateless("zel.list.count.ZelText", oneToOne<zel_list_count_ZelText__nodeEvent, ZelList_ZelText, ZelInteger>),
    // select.in: refresh, which, option1 (a door), option2 (a door), out.
    stateless("zel.select.in.2.ZelText", call<zel_select_in_2_ZelText__nodeEvent, Value<ZelInteger, 1>,
                                              ValueAndEvent<ZelText, 2>, ValueAndEvent<ZelText, 3>,
                                              OutputAndEvent<ZelText, 4>>),
    // select.out: refresh, which, in, option1, option2.
    stateless("zel.select.out.2.ZelText", call<zel_select_out_2_ZelText__nodeEvent, ValueAndEvent<ZelInteger, 1>,
                                               ValueAndEvent<ZelText, 2>, OutputAndEvent<ZelText, 3>,
                                               OutputAndEvent<ZelText, 4>>),
    stateless("zel.select.out.2.ZelImage",
              call<zel_select_out_2_ZelImage__nodeEvent, ValueAndEvent<ZelInteger, 1>, ValueAndEvent<ZelImage, 2>,
                   OutputAndEvent<ZelImage, 3>, OutputAndEvent<ZelImage, 4>>),

    // Counters.
    plainInstance("zel.math.count.ZelReal", countInit<zel_math_count_ZelReal__nodeInstanceInit, ZelReal>,
                  count<zel_math_count_ZelReal__nodeInstanceEvent, ZelReal>),
    plainInstance("zel.math.count.ZelInteger", countInit<zel_math_count_ZelInteger__nodeInstanceInit, ZelInteger>,
                  count<zel_math_count_ZelInteger__nodeInstanceEvent, ZelInteger>),

    // Files, data and images.
    stateless("zel.file.list", call<zel_file_list__nodeEvent, Value<ZelText, 1>, Value<ZelBoolean, 2>,
                                    Value<ZelFileType, 3>, Output<ZelList_ZelText, 4>>),
    stateless("zel.data.fetch", oneToOne<zel_data_fetch__nodeEvent, ZelText, ZelData>),
    // data.save: refresh, url, saveData, overwriteUrl (an integer), done.
    stateless("zel.data.save", call<zel_data_save__nodeEvent, Value<ZelText, 1>, ValueAndEvent<ZelData, 2>,
                                    Value<ZelInteger, 3>, OutputEvent<4>>),
    stateless("zel.image.fetch", oneToOne<zel_image_fetch__nodeEvent, ZelText, ZelImage>),
    // image.save: refresh, url, saveImage, overwriteUrl (a boolean), format, done.
    stateless("zel.image.save",
              call<zel_image_save__nodeEvent, Value<ZelText, 1>, ValueAndEvent<ZelImage, 2>, Value<ZelBoolean, 3>,
                   Value<ZelImageFormat, 4>, OutputEvent<5>>),
    countedInstance("zel.image.rotate", [](ZelNodeFrame &) -> void * { return zel_image_rotate__nodeInstanceInit(); },
                    call<zel_image_rotate__nodeInstanceEvent, Box<zel_image_rotate_Context>, Value<ZelImage, 1>,
                         Value<ZelReal, 2>, Value<ZelBoolean, 3>, Output<ZelImage, 4>>,
                    boxCall<zel_image_rotate_Context, zel_image_rotate__nodeInstanceFini>),
    // shadertoy2's init takes fragmentShader.
    countedInstance("zel.image.make.shadertoy2",
                    [](ZelNodeFrame &frame) -> void * {
                        return zel_image_make_shadertoy2__nodeInstanceInit(frame.value<ZelText>(1));
                    },
                    shaderImage,
                    boxCall<zel_image_make_shadertoy2_Instance, zel_image_make_shadertoy2__nodeInstanceFini>),
    };
    for (const ZelNodeClassAdapter &adapter : adapters)
        if (name == adapter.className)
            return &adapter;
    return nullptr;
}
