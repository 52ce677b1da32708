// The adapters of the node classes that only the top composition uses: windows and screens,
// start-up and gate events, the application's stop, texts, lists, selection, counters, files,
// data and images. Each calls its class's functions with that class's own argument order; the
// functions are weak references until the classes are in the program (a missing class is
// reported when a node of it is called, and its nodes do nothing).
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>

#include "composition/engine/ZelCompositionGraph.h"
#include "composition/engine/ZelNodeClasses.h"
#include "type/ZelBoolean.h"
#include "type/ZelCoordinateUnit.h"
#include "type/ZelData.h"
#include "type/ZelFileType.h"
#include "type/ZelImageColorDepth.h"
#include "type/ZelImageFormat.h"
#include "type/ZelInteger.h"
#include "type/ZelMultisample.h"
#include "type/ZelPoint2d.h"
#include "type/ZelReal.h"
#include "type/ZelScreen.h"
#include "type/ZelText.h"
#include "type/ZelWindowDescription.h"
#include "type/list/ZelList_ZelText.h"

#define ZEL_NODE_CLASS_FUNCTION __attribute__((weak))

namespace {

// Values of types whose modules are not in the tree yet travel as the one pointer they are.
typedef void *Image;            // ZelImage
typedef void *Layer;            // ZelLayer
typedef void *LayerList;        // ZelList_ZelLayer
typedef void *RenderedLayers;   // ZelRenderedLayers
typedef void (*RenderedLayersTrigger)(RenderedLayers);

}  // namespace

// A list maker's arguments: item 1, its event, ..., item N, its event, the list's slot and the
// list's event flag.
#define ZEL_ITEMS_1(T) T item1, bool item1Event
#define ZEL_ITEMS_2(T) ZEL_ITEMS_1(T), T item2, bool item2Event
#define ZEL_ITEMS_3(T) ZEL_ITEMS_2(T), T item3, bool item3Event
#define ZEL_ITEMS_4(T) ZEL_ITEMS_3(T), T item4, bool item4Event
#define ZEL_ITEMS_5(T) ZEL_ITEMS_4(T), T item5, bool item5Event
#define ZEL_ITEMS_6(T) ZEL_ITEMS_5(T), T item6, bool item6Event
#define ZEL_ITEMS_7(T) ZEL_ITEMS_6(T), T item7, bool item7Event
#define ZEL_ITEMS_8(T) ZEL_ITEMS_7(T), T item8, bool item8Event
#define ZEL_ITEMS_9(T) ZEL_ITEMS_8(T), T item9, bool item9Event
#define ZEL_ITEMS_10(T) ZEL_ITEMS_9(T), T item10, bool item10Event
#define ZEL_ITEMS_11(T) ZEL_ITEMS_10(T), T item11, bool item11Event
#define ZEL_ITEMS_12(T) ZEL_ITEMS_11(T), T item12, bool item12Event
#define ZEL_ITEMS_13(T) ZEL_ITEMS_12(T), T item13, bool item13Event
#define ZEL_ITEMS_14(T) ZEL_ITEMS_13(T), T item14, bool item14Event
#define ZEL_ITEMS_15(T) ZEL_ITEMS_14(T), T item15, bool item15Event
#define ZEL_ITEMS_16(T) ZEL_ITEMS_15(T), T item16, bool item16Event
#define ZEL_ITEMS_17(T) ZEL_ITEMS_16(T), T item17, bool item17Event
#define ZEL_ITEMS_18(T) ZEL_ITEMS_17(T), T item18, bool item18Event
#define ZEL_ITEMS_19(T) ZEL_ITEMS_18(T), T item19, bool item19Event
#define ZEL_ITEMS_20(T) ZEL_ITEMS_19(T), T item20, bool item20Event
#define ZEL_ITEMS_21(T) ZEL_ITEMS_20(T), T item21, bool item21Event
#define ZEL_ITEMS_22(T) ZEL_ITEMS_21(T), T item22, bool item22Event
#define ZEL_ITEMS_23(T) ZEL_ITEMS_22(T), T item23, bool item23Event
#define ZEL_ITEMS_24(T) ZEL_ITEMS_23(T), T item24, bool item24Event
#define ZEL_ITEMS_25(T) ZEL_ITEMS_24(T), T item25, bool item25Event
#define ZEL_LIST_MAKER(N, T, Element, List) \
    ZEL_NODE_CLASS_FUNCTION void zel_list_make_##N##_##T##__nodeEvent(ZEL_ITEMS_##N(Element), List *list, \
                                                                      bool *listEvent);

extern "C" {

// Windows and screens.
ZEL_NODE_CLASS_FUNCTION void *zel_image_render_window2__nodeInstanceInit(void);
ZEL_NODE_CLASS_FUNCTION void zel_image_render_window2__nodeInstanceEvent(void **instance, Image image,
                                                                         ZelWindowDescription setWindowDescription,
                                                                         bool setWindowDescriptionEvent,
                                                                         RenderedLayersTrigger updatedWindow);
ZEL_NODE_CLASS_FUNCTION void zel_image_render_window2__nodeInstanceTriggerStart(void **instance,
                                                                                RenderedLayersTrigger updatedWindow);
ZEL_NODE_CLASS_FUNCTION void zel_image_render_window2__nodeInstanceTriggerStop(void **instance);
ZEL_NODE_CLASS_FUNCTION void zel_image_render_window2__nodeInstanceFini(void **instance);

ZEL_NODE_CLASS_FUNCTION void *zel_layer_render_window2__nodeInstanceInit(void);
ZEL_NODE_CLASS_FUNCTION void zel_layer_render_window2__nodeInstanceEvent(void **instance, LayerList layers,
                                                                         ZelMultisample multisampling,
                                                                         ZelWindowDescription setWindowDescription,
                                                                         bool setWindowDescriptionEvent,
                                                                         RenderedLayersTrigger updatedWindow);
ZEL_NODE_CLASS_FUNCTION void zel_layer_render_window2__nodeInstanceTriggerStart(void **instance,
                                                                                RenderedLayersTrigger updatedWindow);
ZEL_NODE_CLASS_FUNCTION void zel_layer_render_window2__nodeInstanceTriggerStop(void **instance);
ZEL_NODE_CLASS_FUNCTION void zel_layer_render_window2__nodeInstanceFini(void **instance);

ZEL_NODE_CLASS_FUNCTION void zel_window_fullscreen2__nodeEvent(ZelWindowDescription windowDescription,
                                                               ZelBoolean fullscreen, ZelScreen screen,
                                                               ZelWindowDescription *changedWindowDescription);
ZEL_NODE_CLASS_FUNCTION void zel_window_level__nodeEvent(ZelWindowDescription windowDescription, ZelInteger level,
                                                         ZelWindowDescription *changedWindowDescription);
ZEL_NODE_CLASS_FUNCTION void zel_window_title2__nodeEvent(ZelWindowDescription windowDescription, ZelText title,
                                                          ZelWindowDescription *changedWindowDescription);
ZEL_NODE_CLASS_FUNCTION void zel_window_aspectRatio2__nodeEvent(ZelWindowDescription windowDescription, ZelReal width,
                                                                ZelReal height,
                                                                ZelWindowDescription *changedWindowDescription);
ZEL_NODE_CLASS_FUNCTION void zel_window_size2__nodeEvent(ZelWindowDescription windowDescription, ZelInteger width,
                                                         ZelInteger height, ZelCoordinateUnit unit,
                                                         ZelWindowDescription *changedWindowDescription);
ZEL_NODE_CLASS_FUNCTION void zel_screen_get__nodeEvent(ZelScreen screen, ZelText *name, ZelPoint2d *topLeft,
                                                       ZelInteger *width, ZelInteger *height,
                                                       ZelInteger *dpiHorizontal, ZelInteger *dpiVertical);

// Events and the application.
ZEL_NODE_CLASS_FUNCTION void *zel_event_fireOnStart__nodeInstanceInit(void);
ZEL_NODE_CLASS_FUNCTION void zel_event_fireOnStart__nodeInstanceTriggerStart(void **instance,
                                                                             ZelEventTriggerFunction started);
ZEL_NODE_CLASS_FUNCTION void zel_event_fireOnStart__nodeInstanceEvent(void **instance, ZelEventTriggerFunction started);
ZEL_NODE_CLASS_FUNCTION void zel_event_fireOnStart__nodeInstanceFini(void **instance);

ZEL_NODE_CLASS_FUNCTION void *zel_event_allowFirst__nodeInstanceInit(void);
ZEL_NODE_CLASS_FUNCTION void zel_event_allowFirst__nodeInstanceEvent(void **instance, bool eventEvent, bool resetEvent,
                                                                     bool *firstEvent);
ZEL_NODE_CLASS_FUNCTION void zel_event_allowFirst__nodeInstanceFini(void **instance);

ZEL_NODE_CLASS_FUNCTION void zel_app_stopComposition__nodeEvent(bool stopEvent);

// Texts and conversions.
ZEL_NODE_CLASS_FUNCTION void zel_text_append__nodeEvent(ZelList_ZelText texts, ZelText separator,
                                                        ZelBoolean includeEmptyParts, ZelText *compositeText);
ZEL_NODE_CLASS_FUNCTION void zel_text_split_ZelText__nodeEvent(ZelText text, ZelText separator,
                                                               ZelBoolean includeEmptyParts,
                                                               ZelList_ZelText *splitTexts);
ZEL_NODE_CLASS_FUNCTION void zel_type_text_data__nodeEvent(ZelText text, ZelData *data);
ZEL_NODE_CLASS_FUNCTION void zel_type_data_text__nodeEvent(ZelData data, ZelText *text);
ZEL_NODE_CLASS_FUNCTION void zel_data_summarize_ZelInteger__nodeEvent(ZelInteger value, ZelText *summary);

// Lists and selection.
ZEL_LIST_MAKER(3, ZelText, ZelText, ZelList_ZelText)
ZEL_LIST_MAKER(7, ZelText, ZelText, ZelList_ZelText)
ZEL_LIST_MAKER(14, ZelText, ZelText, ZelList_ZelText)
ZEL_LIST_MAKER(15, ZelText, ZelText, ZelList_ZelText)
ZEL_LIST_MAKER(25, ZelLayer, Layer, LayerList)
ZEL_NODE_CLASS_FUNCTION void zel_list_get_ZelText__nodeEvent(ZelList_ZelText list, ZelInteger which, ZelText *item);
ZEL_NODE_CLASS_FUNCTION void zel_list_count_ZelText__nodeEvent(ZelList_ZelText list, ZelInteger *itemCount);
ZEL_NODE_CLASS_FUNCTION void zel_select_in_2_ZelText__nodeEvent(ZelInteger which, ZelText option1, bool option1Event,
                                                                ZelText option2, bool option2Event, ZelText *out,
                                                                bool *outEvent);
ZEL_NODE_CLASS_FUNCTION void zel_select_out_2_ZelText__nodeEvent(ZelInteger which, bool whichEvent, ZelText in,
                                                                 bool inEvent, ZelText *option1, bool *option1Event,
                                                                 ZelText *option2, bool *option2Event);
ZEL_NODE_CLASS_FUNCTION void zel_select_out_2_ZelImage__nodeEvent(ZelInteger which, bool whichEvent, Image in,
                                                                  bool inEvent, Image *option1, bool *option1Event,
                                                                  Image *option2, bool *option2Event);

// Counters: the instance is the count itself.
ZEL_NODE_CLASS_FUNCTION ZelReal zel_math_count_ZelReal__nodeInstanceInit(ZelReal setCount);
ZEL_NODE_CLASS_FUNCTION void zel_math_count_ZelReal__nodeInstanceEvent(ZelReal *instance, ZelReal increment,
                                                                       bool incrementEvent, ZelReal decrement,
                                                                       bool decrementEvent, ZelReal setCount,
                                                                       bool setCountEvent, ZelReal *count);
ZEL_NODE_CLASS_FUNCTION ZelInteger zel_math_count_ZelInteger__nodeInstanceInit(ZelInteger setCount);
ZEL_NODE_CLASS_FUNCTION void zel_math_count_ZelInteger__nodeInstanceEvent(ZelInteger *instance, ZelInteger increment,
                                                                          bool incrementEvent, ZelInteger decrement,
                                                                          bool decrementEvent, ZelInteger setCount,
                                                                          bool setCountEvent, ZelInteger *count);

// Files, data and images.
ZEL_NODE_CLASS_FUNCTION void zel_file_list__nodeEvent(ZelText folder, ZelBoolean includeSubfolders,
                                                      ZelFileType fileType, ZelList_ZelText *files);
ZEL_NODE_CLASS_FUNCTION void zel_data_fetch__nodeEvent(ZelText url, ZelData *data);
ZEL_NODE_CLASS_FUNCTION void zel_data_save__nodeEvent(ZelText url, ZelData saveData, bool saveDataEvent,
                                                      ZelInteger overwriteUrl, bool *done);
ZEL_NODE_CLASS_FUNCTION void zel_image_fetch__nodeEvent(ZelText url, Image *image);
ZEL_NODE_CLASS_FUNCTION void zel_image_save__nodeEvent(ZelText url, Image saveImage, bool saveImageEvent,
                                                       ZelBoolean overwriteUrl, ZelImageFormat format, bool *done);
ZEL_NODE_CLASS_FUNCTION void *zel_image_rotate__nodeInstanceInit(void);
ZEL_NODE_CLASS_FUNCTION void zel_image_rotate__nodeInstanceEvent(void **instance, Image image, ZelReal rotation,
                                                                 ZelBoolean expandBounds, Image *rotatedImage);
ZEL_NODE_CLASS_FUNCTION void zel_image_rotate__nodeInstanceFini(void **instance);
ZEL_NODE_CLASS_FUNCTION void *zel_image_make_shadertoy2__nodeInstanceInit(ZelText fragmentShader);
ZEL_NODE_CLASS_FUNCTION void zel_image_make_shadertoy2__nodeInstanceEvent(
    void **instance, ZelText fragmentShader, bool fragmentShaderEvent, ZelReal time, Image channel0, Image channel1,
    Image channel2, Image channel3, ZelInteger width, ZelInteger height, ZelImageColorDepth colorDepth,
    ZelPoint2d mousePosition, ZelBoolean mouseIsPressed, bool mousePositionEvent, bool mouseIsPressedEvent,
    Image *shaderImage);
ZEL_NODE_CLASS_FUNCTION void zel_image_make_shadertoy2__nodeInstanceFini(void **instance);
}

namespace {

// Port numbers below are the node's port indices: 0 is refresh, then the inputs, then the
// outputs, as the top composition's graph lists them.

/// A plain instance (a count) kept in the instance box's machine word.
template <class T>
void *plainInstance(T value)
{
    static_assert(sizeof(T) <= sizeof(void *));
    void *word = nullptr;
    memcpy(&word, &value, sizeof(T));
    return word;
}

template <class T, size_t... I>
auto listItems(ZelNodeFrame &frame, std::index_sequence<I...>)
{
    return std::tuple_cat(std::make_tuple(frame.value<T>(uint32_t(I + 1)), frame.event(uint32_t(I + 1)))...);
}

// zel.list.make.<N>.<T>: items 1 to N (ports 1 to N), list (N + 1).
template <size_t N, class T, class List, auto F>
void listMaker(ZelNodeFrame &frame)
{
    std::apply(F, std::tuple_cat(listItems<T>(frame, std::make_index_sequence<N>()),
                                 std::make_tuple(frame.output<List>(N + 1), frame.outputEvent(N + 1))));
}

// zel.image.render.window2: refresh, image, setWindowDescription, updatedWindow.
void renderImageEvent(ZelNodeFrame &frame)
{
    zel_image_render_window2__nodeInstanceEvent(frame.box(), frame.value<Image>(1),
                                                frame.value<ZelWindowDescription>(2), frame.event(2),
                                                frame.dataTrigger<RenderedLayersTrigger>(3));
}

// zel.layer.render.window2: refresh, layers, multisampling, setWindowDescription, updatedWindow.
void renderLayersEvent(ZelNodeFrame &frame)
{
    zel_layer_render_window2__nodeInstanceEvent(frame.box(), frame.value<LayerList>(1),
                                                frame.value<ZelMultisample>(2), frame.value<ZelWindowDescription>(3),
                                                frame.event(3), frame.dataTrigger<RenderedLayersTrigger>(4));
}

// The window-property classes: refresh, windowDescription, their own inputs, changedWindowDescription.
void fullscreenEvent(ZelNodeFrame &frame)
{
    zel_window_fullscreen2__nodeEvent(frame.value<ZelWindowDescription>(1), frame.value<ZelBoolean>(2),
                                      frame.value<ZelScreen>(3), frame.output<ZelWindowDescription>(4));
}

void levelEvent(ZelNodeFrame &frame)
{
    zel_window_level__nodeEvent(frame.value<ZelWindowDescription>(1), frame.value<ZelInteger>(2),
                                frame.output<ZelWindowDescription>(3));
}

void titleEvent(ZelNodeFrame &frame)
{
    zel_window_title2__nodeEvent(frame.value<ZelWindowDescription>(1), frame.value<ZelText>(2),
                                 frame.output<ZelWindowDescription>(3));
}

void aspectRatioEvent(ZelNodeFrame &frame)
{
    zel_window_aspectRatio2__nodeEvent(frame.value<ZelWindowDescription>(1), frame.value<ZelReal>(2),
                                       frame.value<ZelReal>(3), frame.output<ZelWindowDescription>(4));
}

void sizeEvent(ZelNodeFrame &frame)
{
    zel_window_size2__nodeEvent(frame.value<ZelWindowDescription>(1), frame.value<ZelInteger>(2),
                                frame.value<ZelInteger>(3), frame.value<ZelCoordinateUnit>(4),
                                frame.output<ZelWindowDescription>(5));
}

// zel.screen.get: refresh, screen, name, topLeft, width, height, dpiHorizontal, dpiVertical.
void screenEvent(ZelNodeFrame &frame)
{
    zel_screen_get__nodeEvent(frame.value<ZelScreen>(1), frame.output<ZelText>(2), frame.output<ZelPoint2d>(3),
                              frame.output<ZelInteger>(4), frame.output<ZelInteger>(5), frame.output<ZelInteger>(6),
                              frame.output<ZelInteger>(7));
}

// zel.event.allowFirst: refresh, event (door), reset (wall), firstEvent.
void allowFirstEvent(ZelNodeFrame &frame)
{
    zel_event_allowFirst__nodeInstanceEvent(frame.box(), frame.event(1), frame.event(2), frame.outputEvent(3));
}

// zel.text.append and zel.text.split.ZelText: refresh, the three inputs, the output.
void appendEvent(ZelNodeFrame &frame)
{
    zel_text_append__nodeEvent(frame.value<ZelList_ZelText>(1), frame.value<ZelText>(2), frame.value<ZelBoolean>(3),
                               frame.output<ZelText>(4));
}

void splitEvent(ZelNodeFrame &frame)
{
    zel_text_split_ZelText__nodeEvent(frame.value<ZelText>(1), frame.value<ZelText>(2), frame.value<ZelBoolean>(3),
                                      frame.output<ZelList_ZelText>(4));
}

// zel.select.in.2.ZelText: refresh, which, option1 (door), option2 (door), out.
void selectInEvent(ZelNodeFrame &frame)
{
    zel_select_in_2_ZelText__nodeEvent(frame.value<ZelInteger>(1), frame.value<ZelText>(2), frame.event(2),
                                       frame.value<ZelText>(3), frame.event(3), frame.output<ZelText>(4),
                                       frame.outputEvent(4));
}

// zel.select.out.2.<T>: refresh, which, in, option1, option2.
template <class T, auto F>
void selectOutEvent(ZelNodeFrame &frame)
{
    F(frame.value<ZelInteger>(1), frame.event(1), frame.value<T>(2), frame.event(2), frame.output<T>(3),
      frame.outputEvent(3), frame.output<T>(4), frame.outputEvent(4));
}

// zel.math.count.<T>: refresh, increment, decrement, setCount, count.
template <class T, auto F>
void countEvent(ZelNodeFrame &frame)
{
    F(reinterpret_cast<T *>(frame.box()), frame.value<T>(1), frame.event(1), frame.value<T>(2), frame.event(2),
      frame.value<T>(3), frame.event(3), frame.output<T>(4));
}

// zel.data.save: refresh, url, saveData, overwriteUrl (an integer), done.
void saveDataEvent(ZelNodeFrame &frame)
{
    zel_data_save__nodeEvent(frame.value<ZelText>(1), frame.value<ZelData>(2), frame.event(2),
                             frame.value<ZelInteger>(3), frame.outputEvent(4));
}

// zel.image.save: refresh, url, saveImage, overwriteUrl (a boolean), format, done.
void saveImageEvent(ZelNodeFrame &frame)
{
    zel_image_save__nodeEvent(frame.value<ZelText>(1), frame.value<Image>(2), frame.event(2),
                              frame.value<ZelBoolean>(3), frame.value<ZelImageFormat>(4), frame.outputEvent(5));
}

// zel.image.make.shadertoy2: refresh, fragmentShader, time, channel0 to channel3, width,
// height, colorDepth, mousePosition, mouseIsPressed, shaderImage. The two mouse inputs' events
// come after their values.
void shaderImageEvent(ZelNodeFrame &frame)
{
    zel_image_make_shadertoy2__nodeInstanceEvent(
        frame.box(), frame.value<ZelText>(1), frame.event(1), frame.value<ZelReal>(2), frame.value<Image>(3),
        frame.value<Image>(4), frame.value<Image>(5), frame.value<Image>(6), frame.value<ZelInteger>(7),
        frame.value<ZelInteger>(8), frame.value<ZelImageColorDepth>(9), frame.value<ZelPoint2d>(10),
        frame.value<ZelBoolean>(11), frame.event(10), frame.event(11), frame.output<Image>(12));
}

/// A class function of the box alone, called through the adapter (the table holds the call even
/// while the function is missing, so the table tells which functions the class has).
template <void (*F)(void **)>
void boxCall(void **box)
{
    F(box);
}

#define ZEL_PRESENT(...) [] { return ZelNodeClassFunctionsPresent(__VA_ARGS__); }

template <class... F>
bool ZelNodeClassFunctionsPresent(F... functions)
{
    return ((functions != nullptr) && ...);
}

}  // namespace

const ZelNodeClassAdapter *ZelNodeClass_findTopAdapter(std::string_view name)
{
    using I = ZelNodeInstance;
    // Made on first use: modules load while the program's statics are still being set up.
    static const ZelNodeClassAdapter adapters[] = {
    // Windows and screens.
    {"zel.image.render.window2", I::counted, renderImageEvent,
     [](ZelNodeFrame &) { return zel_image_render_window2__nodeInstanceInit(); },
     boxCall<zel_image_render_window2__nodeInstanceFini>,
     [](ZelNodeFrame &frame) {
         zel_image_render_window2__nodeInstanceTriggerStart(frame.box(), frame.dataTrigger<RenderedLayersTrigger>(3));
     },
     nullptr, boxCall<zel_image_render_window2__nodeInstanceTriggerStop>,
     ZEL_PRESENT(zel_image_render_window2__nodeInstanceInit, zel_image_render_window2__nodeInstanceEvent,
                 zel_image_render_window2__nodeInstanceTriggerStart, zel_image_render_window2__nodeInstanceTriggerStop,
                 zel_image_render_window2__nodeInstanceFini)},
    {"zel.layer.render.window2", I::counted, renderLayersEvent,
     [](ZelNodeFrame &) { return zel_layer_render_window2__nodeInstanceInit(); },
     boxCall<zel_layer_render_window2__nodeInstanceFini>,
     [](ZelNodeFrame &frame) {
         zel_layer_render_window2__nodeInstanceTriggerStart(frame.box(), frame.dataTrigger<RenderedLayersTrigger>(4));
     },
     nullptr, boxCall<zel_layer_render_window2__nodeInstanceTriggerStop>,
     ZEL_PRESENT(zel_layer_render_window2__nodeInstanceInit, zel_layer_render_window2__nodeInstanceEvent,
                 zel_layer_render_window2__nodeInstanceTriggerStart, zel_layer_render_window2__nodeInstanceTriggerStop,
                 zel_layer_render_window2__nodeInstanceFini)},
    {"zel.window.fullscreen2", I::none, fullscreenEvent, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_window_fullscreen2__nodeEvent)},
    {"zel.window.level", I::none, levelEvent, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_window_level__nodeEvent)},
    {"zel.window.title2", I::none, titleEvent, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_window_title2__nodeEvent)},
    {"zel.window.aspectRatio2", I::none, aspectRatioEvent, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_window_aspectRatio2__nodeEvent)},
    {"zel.window.size2", I::none, sizeEvent, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_window_size2__nodeEvent)},
    {"zel.screen.get", I::none, screenEvent, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_screen_get__nodeEvent)},

    // Events and the application. fireOnStart fires its trigger from its trigger start.
    {"zel.event.fireOnStart", I::counted,
     [](ZelNodeFrame &frame) { zel_event_fireOnStart__nodeInstanceEvent(frame.box(), frame.trigger(1)); },
     [](ZelNodeFrame &) { return zel_event_fireOnStart__nodeInstanceInit(); },
     boxCall<zel_event_fireOnStart__nodeInstanceFini>,
     [](ZelNodeFrame &frame) { zel_event_fireOnStart__nodeInstanceTriggerStart(frame.box(), frame.trigger(1)); },
     nullptr, nullptr,
     ZEL_PRESENT(zel_event_fireOnStart__nodeInstanceInit, zel_event_fireOnStart__nodeInstanceEvent,
                 zel_event_fireOnStart__nodeInstanceTriggerStart, zel_event_fireOnStart__nodeInstanceFini)},
    {"zel.event.allowFirst", I::counted, allowFirstEvent,
     [](ZelNodeFrame &) { return zel_event_allowFirst__nodeInstanceInit(); },
     boxCall<zel_event_allowFirst__nodeInstanceFini>,
     nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_event_allowFirst__nodeInstanceInit, zel_event_allowFirst__nodeInstanceEvent,
                 zel_event_allowFirst__nodeInstanceFini)},
    {"zel.app.stopComposition", I::none,
     [](ZelNodeFrame &frame) { zel_app_stopComposition__nodeEvent(frame.event(1)); }, nullptr, nullptr, nullptr,
     nullptr, nullptr, ZEL_PRESENT(zel_app_stopComposition__nodeEvent)},

    // Texts and conversions.
    {"zel.text.append", I::none, appendEvent, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_text_append__nodeEvent)},
    {"zel.text.split.ZelText", I::none, splitEvent, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_text_split_ZelText__nodeEvent)},
    {"zel.type.text.data", I::none,
     [](ZelNodeFrame &frame) { zel_type_text_data__nodeEvent(frame.value<ZelText>(1), frame.output<ZelData>(2)); },
     nullptr, nullptr, nullptr, nullptr, nullptr, ZEL_PRESENT(zel_type_text_data__nodeEvent)},
    {"zel.type.data.text", I::none,
     [](ZelNodeFrame &frame) { zel_type_data_text__nodeEvent(frame.value<ZelData>(1), frame.output<ZelText>(2)); },
     nullptr, nullptr, nullptr, nullptr, nullptr, ZEL_PRESENT(zel_type_data_text__nodeEvent)},
    {"zel.data.summarize.ZelInteger", I::none,
     [](ZelNodeFrame &frame) {
         zel_data_summarize_ZelInteger__nodeEvent(frame.value<ZelInteger>(1), frame.output<ZelText>(2));
     },
     nullptr, nullptr, nullptr, nullptr, nullptr, ZEL_PRESENT(zel_data_summarize_ZelInteger__nodeEvent)},

    // Lists and selection.
    {"zel.list.make.3.ZelText", I::none, listMaker<3, ZelText, ZelList_ZelText, zel_list_make_3_ZelText__nodeEvent>,
     nullptr, nullptr, nullptr, nullptr, nullptr, ZEL_PRESENT(zel_list_make_3_ZelText__nodeEvent)},
    {"zel.list.make.7.ZelText", I::none, listMaker<7, ZelText, ZelList_ZelText, zel_list_make_7_ZelText__nodeEvent>,
     nullptr, nullptr, nullptr, nullptr, nullptr, ZEL_PRESENT(zel_list_make_7_ZelText__nodeEvent)},
    {"zel.list.make.14.ZelText", I::none,
     listMaker<14, ZelText, ZelList_ZelText, zel_list_make_14_ZelText__nodeEvent>, nullptr, nullptr, nullptr, nullptr,
     nullptr, ZEL_PRESENT(zel_list_make_14_ZelText__nodeEvent)},
    {"zel.list.make.15.ZelText", I::none,
     listMaker<15, ZelText, ZelList_ZelText, zel_list_make_15_ZelText__nodeEvent>, nullptr, nullptr, nullptr, nullptr,
     nullptr, ZEL_PRESENT(zel_list_make_15_ZelText__nodeEvent)},
    {"zel.list.make.25.ZelLayer", I::none, listMaker<25, Layer, LayerList, zel_list_make_25_ZelLayer__nodeEvent>,
     nullptr, nullptr, nullptr, nullptr, nullptr, ZEL_PRESENT(zel_list_make_25_ZelLayer__nodeEvent)},
    {"zel.list.get.ZelText", I::none,
     [](ZelNodeFrame &frame) {
         zel_list_get_ZelText__nodeEvent(frame.value<ZelList_ZelText>(1), frame.value<ZelInteger>(2),
                                         frame.output<ZelText>(3));
     },
     nullptr, nullptr, nullptr, nullptr, nullptr, ZEL_PRESENT(zel_list_get_ZelText__nodeEvent)},
    {"zel.list.count.ZelText", I::none,
     [](ZelNodeFrame &frame) {
         zel_list_count_ZelText__nodeEvent(frame.value<ZelList_ZelText>(1), frame.output<ZelInteger>(2));
     },
     nullptr, nullptr, nullptr, nullptr, nullptr, ZEL_PRESENT(zel_list_count_ZelText__nodeEvent)},
    {"zel.select.in.2.ZelText", I::none, selectInEvent, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_select_in_2_ZelText__nodeEvent)},
    {"zel.select.out.2.ZelText", I::none, selectOutEvent<ZelText, zel_select_out_2_ZelText__nodeEvent>, nullptr,
     nullptr, nullptr, nullptr, nullptr, ZEL_PRESENT(zel_select_out_2_ZelText__nodeEvent)},
    {"zel.select.out.2.ZelImage", I::none, selectOutEvent<Image, zel_select_out_2_ZelImage__nodeEvent>, nullptr,
     nullptr, nullptr, nullptr, nullptr, ZEL_PRESENT(zel_select_out_2_ZelImage__nodeEvent)},

    // Counters; init takes setCount (port 3).
    {"zel.math.count.ZelReal", I::plain, countEvent<ZelReal, zel_math_count_ZelReal__nodeInstanceEvent>,
     [](ZelNodeFrame &frame) {
         return plainInstance(zel_math_count_ZelReal__nodeInstanceInit(frame.value<ZelReal>(3)));
     },
     nullptr, nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_math_count_ZelReal__nodeInstanceInit, zel_math_count_ZelReal__nodeInstanceEvent)},
    {"zel.math.count.ZelInteger", I::plain, countEvent<ZelInteger, zel_math_count_ZelInteger__nodeInstanceEvent>,
     [](ZelNodeFrame &frame) {
         return plainInstance(zel_math_count_ZelInteger__nodeInstanceInit(frame.value<ZelInteger>(3)));
     },
     nullptr, nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_math_count_ZelInteger__nodeInstanceInit, zel_math_count_ZelInteger__nodeInstanceEvent)},

    // Files, data and images.
    {"zel.file.list", I::none,
     [](ZelNodeFrame &frame) {
         zel_file_list__nodeEvent(frame.value<ZelText>(1), frame.value<ZelBoolean>(2), frame.value<ZelFileType>(3),
                                  frame.output<ZelList_ZelText>(4));
     },
     nullptr, nullptr, nullptr, nullptr, nullptr, ZEL_PRESENT(zel_file_list__nodeEvent)},
    {"zel.data.fetch", I::none,
     [](ZelNodeFrame &frame) { zel_data_fetch__nodeEvent(frame.value<ZelText>(1), frame.output<ZelData>(2)); },
     nullptr, nullptr, nullptr, nullptr, nullptr, ZEL_PRESENT(zel_data_fetch__nodeEvent)},
    {"zel.data.save", I::none, saveDataEvent, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_data_save__nodeEvent)},
    {"zel.image.fetch", I::none,
     [](ZelNodeFrame &frame) { zel_image_fetch__nodeEvent(frame.value<ZelText>(1), frame.output<Image>(2)); },
     nullptr, nullptr, nullptr, nullptr, nullptr, ZEL_PRESENT(zel_image_fetch__nodeEvent)},
    {"zel.image.save", I::none, saveImageEvent, nullptr, nullptr, nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_image_save__nodeEvent)},
    {"zel.image.rotate", I::counted,
     [](ZelNodeFrame &frame) {
         zel_image_rotate__nodeInstanceEvent(frame.box(), frame.value<Image>(1), frame.value<ZelReal>(2),
                                             frame.value<ZelBoolean>(3), frame.output<Image>(4));
     },
     [](ZelNodeFrame &) { return zel_image_rotate__nodeInstanceInit(); }, boxCall<zel_image_rotate__nodeInstanceFini>,
     nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_image_rotate__nodeInstanceInit, zel_image_rotate__nodeInstanceEvent,
                 zel_image_rotate__nodeInstanceFini)},
    {"zel.image.make.shadertoy2", I::counted, shaderImageEvent,
     [](ZelNodeFrame &frame) { return zel_image_make_shadertoy2__nodeInstanceInit(frame.value<ZelText>(1)); },
     boxCall<zel_image_make_shadertoy2__nodeInstanceFini>, nullptr, nullptr, nullptr,
     ZEL_PRESENT(zel_image_make_shadertoy2__nodeInstanceInit, zel_image_make_shadertoy2__nodeInstanceEvent,
                 zel_image_make_shadertoy2__nodeInstanceFini)},
    };
    for (const ZelNodeClassAdapter &adapter : adapters)
        if (name == adapter.className)
            return &adapter;
    return nullptr;
}
