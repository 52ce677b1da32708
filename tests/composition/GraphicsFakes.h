#pragma once
// Fakes for the node classes that draw, show windows, read screens or handle images: in place of
// the classes the program does not hold yet (useFakesWhereMissing), or of all of them where a
// test wants to see what they are asked (useFakes). Each is written to its class's contract as
// far as the compositions rely on it:
// - the layer makers (text layer, layer combiner, lists of 2 and 25 layers) make real scene
//   objects and lists;
// - the shader-image class notes each rendering (the source it holds, the size, whether a
//   channel-0 image was set) and answers a 1 x 1 image, or none for a size of 0;
// - the image fetch gives a 1 x 1 image for a file that exists and none otherwise; the rotation
//   hands its image on and notes the angle; the image save notes what it is asked to write;
//   the image select routes as its class does;
// - the two window classes note what they are given and fire their updatedWindow trigger when
//   their triggers start, as the windows do (the control window also after each redraw);
// - the screen reader answers a 1920 x 1080 secondary screen at 144 dpi, or the blank screen of
//   a single display (the adapter's own report of the size applies, as with the real class);
// - the window-description makers leave their output as it is.
// What the fakes note is kept in stage().
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "composition/engine/ZelCompositionGraph.h"
#include "composition/engine/ZelNodeClasses.h"
#include "framework/gl/ZelGlContext.h"
#include "floor/heap/ZelHeap.h"
#include "library/ZelRenderedLayers.h"
#include "type/ZelAnchor.h"
#include "type/ZelFont.h"
#include "type/ZelImage.h"
#include "type/ZelInteger.h"
#include "type/ZelLayer.h"
#include "type/ZelPoint2d.h"
#include "type/ZelReal.h"
#include "type/ZelScreen.h"
#include "type/ZelText.h"
#include "type/ZelTransform.h"
#include "type/ZelTransform2d.h"
#include "type/ZelUrl.h"
#include "type/list/ZelList_ZelLayer.h"
#include "type/list/ZelList_ZelSceneObject.h"

namespace GraphicsFakes {

struct Render
{
    std::string source;
    int64_t width, height;
    bool withPattern;
    ZelImage image;  // not retained: compare only
};

struct Save
{
    std::string url;
    ZelImage image;  // not retained: compare only
};

/// What the fakes were asked.
struct Stage
{
    std::mutex mutex;
    int displays = 2;
    std::vector<Render> renders;
    std::vector<Save> saves;
    std::vector<double> rotations;
    std::vector<ZelImage> shown;  // the projector window's images, in order (not retained)
    int descriptionsShown = 0;     // events that brought a window description
    std::vector<size_t> layerLists;  // the control window's lists: their item counts
    std::vector<std::string> fetched;
    std::atomic<int> controlUpdates{0};  // updates the control window fired (each one an event)
    std::atomic<int> renderMilliseconds{0};  // how long each rendering takes

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        renders.clear();
        saves.clear();
        rotations.clear();
        shown.clear();
        descriptionsShown = 0;
        layerLists.clear();
        fetched.clear();
    }
};

inline Stage &stage()
{
    static Stage shared;
    return shared;
}

/// A 1 x 1 opaque image (registered, not retained).
inline ZelImage tinyImage()
{
    auto *pixel = static_cast<unsigned char *>(malloc(4));
    pixel[0] = pixel[1] = pixel[2] = 128;
    pixel[3] = 255;
    return ZelImage_makeFromBuffer(pixel, GL_BGRA, 1, 1, ZelImageColorDepth_8, [](void *b) { free(b); });
}

/// A counted instance: a registered record of its own.
template <class T>
void *record()
{
    T *made = new T();
    ZelRegisterF(made, [](void *p) { delete static_cast<T *>(p); }, "fake", 0, "nodeInstanceInit", "instance");
    return made;
}

/// A new list of the N items (registered, not retained: the caller retains it for the slot).
template <class T, class List, uint32_t N, List (*Create)(void), void (*Append)(List, T)>
void listMaker(ZelNodeFrame &frame)
{
    List list = Create();
    for (uint32_t i = 1; i <= N; ++i)
        Append(list, frame.value<T>(i));
    *frame.output<List>(N + 1) = list;
}

/// A text layer: a text scene object carrying the node's id, placed at the center.
inline void textLayer(ZelNodeFrame &frame)
{
    ZelLayer layer = ZelSceneObject_makeText(frame.value<ZelText>(1), frame.value<ZelFont>(2), 1,
                                             float(frame.value<ZelReal>(6)));
    ZelPoint2d center = frame.value<ZelPoint2d>(4);
    ZelSceneObject_setTranslation(layer, ZelPoint3d{center.x, center.y, 0});
    ZelLayer_setId(layer, *reinterpret_cast<uint64_t *>(frame.box()));
    *frame.output<ZelLayer>(8) = layer;
}

/// A group of the listed layers, carrying the node's id.
inline void combineLayers(ZelNodeFrame &frame)
{
    ZelList_ZelLayer layers = frame.value<ZelList_ZelLayer>(2);
    ZelList_ZelSceneObject children =
        ZelListCreateWithValueArray_ZelSceneObject(ZelListGetData_ZelLayer(layers), ZelListGetCount_ZelLayer(layers));
    ZelLayer group = ZelSceneObject_makeGroup(children, ZelTransform_makeFrom2d(frame.value<ZelTransform2d>(1)));
    ZelLayer_setId(group, *reinterpret_cast<uint64_t *>(frame.box()));
    *frame.output<ZelLayer>(3) = group;
}

inline void *layerId(ZelNodeFrame &)
{
    return reinterpret_cast<void *>(uintptr_t(ZelSceneObject_getNextId()));
}

/// The shader-image instance: the source it renders with.
struct ShaderInstance
{
    std::string source;
};

inline void shaderImage(ZelNodeFrame &frame)
{
    if (int wait = stage().renderMilliseconds.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    auto *instance = static_cast<ShaderInstance *>(*frame.box());
    if (frame.event(1) && frame.value<ZelText>(1))
        instance->source = frame.value<ZelText>(1);
    const int64_t width = frame.value<ZelInteger>(7), height = frame.value<ZelInteger>(8);
    ZelImage image = width > 0 && height > 0 ? tinyImage() : nullptr;
    *frame.output<ZelImage>(12) = image;
    std::lock_guard<std::mutex> lock(stage().mutex);
    stage().renders.push_back({instance->source, width, height, frame.value<ZelImage>(3) != nullptr, image});
}

inline void *shaderInit(ZelNodeFrame &frame)
{
    void *made = record<ShaderInstance>();
    if (ZelText text = frame.value<ZelText>(1))
        static_cast<ShaderInstance *>(made)->source = text;
    return made;
}

/// The data trigger of a window node, fired with no rendered layers.
inline void fireUpdated(ZelNodeFrame &frame, uint32_t port, bool control)
{
    if (auto updated = frame.dataTrigger<void (*)(ZelRenderedLayers)>(port))
    {
        if (control)
            ++stage().controlUpdates;
        updated(nullptr);
    }
}

inline void imageWindow(ZelNodeFrame &frame)
{
    std::lock_guard<std::mutex> lock(stage().mutex);
    stage().shown.push_back(frame.value<ZelImage>(1));
    stage().descriptionsShown += frame.event(2) ? 1 : 0;
}

inline void layerWindow(ZelNodeFrame &frame)
{
    {
        std::lock_guard<std::mutex> lock(stage().mutex);
        stage().layerLists.push_back(size_t(ZelListGetCount_ZelLayer(frame.value<ZelList_ZelLayer>(1))));
        stage().descriptionsShown += frame.event(3) ? 1 : 0;
    }
    fireUpdated(frame, 4, true);
}

inline void fetchImage(ZelNodeFrame &frame)
{
    ZelText url = frame.value<ZelText>(1);
    ZelImage image = nullptr;
    if (url && *url)
    {
        ZelUrl normalized = ZelUrl_normalize(url, 0);
        ZelText path = ZelUrl_getPosixPath(normalized);
        struct stat status;
        if (path && stat(path, &status) == 0)
            image = tinyImage();
        std::lock_guard<std::mutex> lock(stage().mutex);
        stage().fetched.push_back(url);
        ZelText_release(path);
        ZelText_release(normalized);
    }
    *frame.output<ZelImage>(2) = image;
}

inline void rotateImage(ZelNodeFrame &frame)
{
    *frame.output<ZelImage>(4) = frame.value<ZelImage>(1);
    std::lock_guard<std::mutex> lock(stage().mutex);
    stage().rotations.push_back(frame.value<ZelReal>(2));
}

inline void selectImage(ZelNodeFrame &frame)
{
    const uint32_t to = frame.value<ZelInteger>(1) <= 1 ? 3 : 4;
    *frame.output<ZelImage>(to) = frame.value<ZelImage>(2);
    *frame.outputEvent(to) = true;
}

inline void saveImage(ZelNodeFrame &frame)
{
    ZelText url = frame.value<ZelText>(1);
    ZelImage image = frame.value<ZelImage>(2);
    if (!frame.event(2) || !image || !url || !*url)
        return;
    std::lock_guard<std::mutex> lock(stage().mutex);
    stage().saves.push_back({url, image});
}

inline void screenValues(ZelNodeFrame &frame)
{
    const bool two = stage().displays >= 2;
    *frame.output<ZelText>(2) = two ? ZelText_make("Second") : nullptr;
    *frame.output<ZelPoint2d>(3) = ZelPoint2d{two ? 1024.f : 0.f, 0.f};
    *frame.output<ZelInteger>(4) = two ? 1920 : 0;
    *frame.output<ZelInteger>(5) = two ? 1080 : 0;
    *frame.output<ZelInteger>(6) = two ? 144 : 0;
    *frame.output<ZelInteger>(7) = two ? 144 : 0;
    ZelNodeClass_reportScreenSize(frame);
}

inline void keepDescription(ZelNodeFrame &)
{
}

constexpr ZelNodeClassAdapter stateless(const char *name, void (*event)(ZelNodeFrame &))
{
    return {name, ZelNodeInstance::none, event, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

inline const std::vector<ZelNodeClassAdapter> &classes()
{
    static const std::vector<ZelNodeClassAdapter> all = {
        stateless("zel.list.make.2.ZelLayer",
                  listMaker<ZelLayer, ZelList_ZelLayer, 2, ZelListCreate_ZelLayer, ZelListAppendValue_ZelLayer>),
        stateless("zel.list.make.25.ZelLayer",
                  listMaker<ZelLayer, ZelList_ZelLayer, 25, ZelListCreate_ZelLayer, ZelListAppendValue_ZelLayer>),
        {"zel.layer.make.text2", ZelNodeInstance::plain, textLayer, layerId, nullptr, nullptr, nullptr, nullptr,
         nullptr},
        {"zel.layer.combine", ZelNodeInstance::plain, combineLayers, layerId, nullptr, nullptr, nullptr, nullptr,
         nullptr},
        {"zel.image.make.shadertoy2", ZelNodeInstance::counted, shaderImage, shaderInit, [](void **) {}, nullptr,
         nullptr, nullptr, nullptr},
        {"zel.image.render.window2", ZelNodeInstance::counted, imageWindow,
         [](ZelNodeFrame &) { return record<int>(); }, [](void **) {},
         [](ZelNodeFrame &frame) { fireUpdated(frame, 3, false); }, nullptr, [](void **) {}, nullptr},
        {"zel.layer.render.window2", ZelNodeInstance::counted, layerWindow,
         [](ZelNodeFrame &) { return record<int>(); }, [](void **) {},
         [](ZelNodeFrame &frame) { fireUpdated(frame, 4, true); }, nullptr, [](void **) {}, nullptr},
        {"zel.image.rotate", ZelNodeInstance::counted, rotateImage, [](ZelNodeFrame &) { return record<int>(); },
         [](void **) {}, nullptr, nullptr, nullptr, nullptr},
        stateless("zel.image.fetch", fetchImage),
        stateless("zel.image.save", saveImage),
        stateless("zel.select.out.2.ZelImage", selectImage),
        stateless("zel.screen.get", screenValues),
        stateless("zel.window.fullscreen2", keepDescription),
        stateless("zel.window.level", keepDescription),
        stateless("zel.window.title2", keepDescription),
        stateless("zel.window.aspectRatio2", keepDescription),
        stateless("zel.window.size2", keepDescription),
    };
    return all;
}

/// Puts the fakes in place of these classes (or takes them away): of each class, or only of
/// each class that the program lacks. The fakes that make images need a GL context
/// (surfaceless).
inline void useFakes(bool use, bool onlyWhereMissing)
{
    if (use)
        ZelGlContext_setPlatform(ZelGlContext_PlatformSurfaceless);
    for (const ZelNodeClassAdapter &fake : classes())
    {
        ZelNodeClass_override(fake.className, nullptr);
        const ZelNodeClassAdapter *own = ZelNodeClass_find(fake.className);
        if (use && (!onlyWhereMissing || !own || (own->isPresent && !own->isPresent())))
            ZelNodeClass_override(fake.className, &fake);
    }
}

inline void useFakesWhereMissing(bool use)
{
    useFakes(use, true);
}

/// Puts the fake of one class in place (or takes it away).
inline void useFake(const char *className, bool use)
{
    for (const ZelNodeClassAdapter &fake : classes())
        if (!strcmp(fake.className, className))
            ZelNodeClass_override(className, use ? &fake : nullptr);
}

}  // namespace GraphicsFakes
