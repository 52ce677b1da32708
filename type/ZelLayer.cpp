/*
 * Builds 2D layers as scene objects. Each maker turns its 2D arguments into the 3D scene-object
 * call: the center goes to z 0, the rotation becomes a turn about the z axis, and the result is
 * then named. Image layers go through ZelSceneObject_makeImage. Shapes and gradients go through
 * one helper that puts a shader on a quad. Groups collect layers into a scene-object group.
 * Identity, children, JSON, text and reference counting pass straight to the scene-object
 * functions, because a layer is the same handle.
 */
#include "type/ZelLayer.h"

#include <cmath>

#include "floor/ZelModule.h"
#include "type/ZelShaderShaders.h"
#include "type/list/ZelList_ZelLayer.h"
#include "type/list/ZelList_ZelSceneObject.h"

// Registers the module with its metadata; its one dependency, ZelSceneObject, is what every
// function below calls into.
ZEL_MODULE(ZelLayer, "{\"title\":\"Layer\",\"description\":\"A 2D object: an image or shape placed in Zel "
                     "coordinates, or a group of layers.\",\"version\":\"1.0.0\",\"dependencies\":[\"ZelSceneObject\"]}")

namespace {

// Names a layer and hands the same handle back, so a maker can name and return in one expression;
// the image makers call it only after their NULL check.
ZelLayer named(ZelLayer layer, ZelText name)
{
    ZelSceneObject_setName(layer, name);
    return layer;
}

}  // namespace

// An empty layer is just an empty scene object; nothing layer-specific is set on it.
ZelLayer ZelLayer_makeEmpty(void)
{
    return ZelSceneObject_makeEmpty();
}

ZelLayer ZelLayer_make(ZelText name, ZelImage image, ZelPoint2d center, ZelReal rotation, ZelReal size,
                       int64_t orientation, ZelReal alpha)
{
    // The 2D center becomes a 3D position at z 0 and the rotation a turn about z; size and
    // orientation pass through unchanged, so size 2 with orientation 0 gives an image 2 units
    // wide.
    ZelLayer layer = ZelSceneObject_makeImage(image, ZelPoint3d{center.x, center.y, 0},
                                              ZelPoint3d{0, 0, float(rotation)}, size, orientation, alpha);
    // A NULL from makeImage, for example for a NULL image, is returned as is, without naming.
    return layer ? named(layer, name) : nullptr;
}

ZelLayer ZelLayer_makeWithTransform(ZelText name, ZelImage image, ZelReal alpha, ZelTransform2d transform)
{
    // The transform's rotation is scaled into degrees here, because makeImage takes the same
    // degree angle that ZelLayer_make passes straight through.
    float degrees = float(transform.rotation * 57.295780181884766);
    // The size and orientation given here are not the final extent: the scale set below makes the
    // quad scale.x wide and scale.y high.
    ZelLayer layer = ZelSceneObject_makeImage(image, ZelPoint3d{transform.translation.x, transform.translation.y, 0},
                                              ZelPoint3d{0, 0, degrees}, 2, 0, alpha);
    if (!layer)
        return nullptr;
    // Scale z stays 1, so only the 2D extent changes.
    ZelSceneObject_setScale(layer, ZelPoint3d{transform.scale.x, transform.scale.y, 1});
    return named(layer, name);
}

ZelLayer ZelLayer_makeRealSize(ZelText name, ZelImage image, ZelPoint2d center, ZelBoolean preservePhysicalSize,
                               ZelReal alpha)
{
    // Made with rotation 0, size 0 and orientation 0, because the real-size flag set next decides
    // the drawn size instead.
    ZelLayer layer = ZelLayer_make(name, image, center, 0, 0, 0, alpha);
    if (!layer)
        return nullptr;
    ZelSceneObject_setRealSize(layer, true);
    // preservePhysicalSize chooses one image pixel per point instead of one per screen pixel.
    ZelSceneObject_setPreservePhysicalSize(layer, preservePhysicalSize);
    return layer;
}

namespace {

/// A shape shader on the unit quad, `quadWidth` × `quadHeight`.
ZelLayer shape(ZelText name, ZelShader shader, ZelPoint2d center, ZelReal rotation, ZelReal quadWidth,
               ZelReal quadHeight)
{
    // Every shape takes this path: its shader fills a quad of quadWidth × quadHeight, placed and
    // turned like the image layers.
    ZelLayer layer = ZelSceneObject_makeQuad(shader, ZelPoint3d{center.x, center.y, 0},
                                             ZelPoint3d{0, 0, float(rotation)}, quadWidth, quadHeight);
    return named(layer, name);
}

}  // namespace

ZelLayer ZelLayer_makeColor(ZelText name, ZelColor color, ZelPoint2d center, ZelReal rotation, ZelReal width,
                            ZelReal height)
{
    return shape(name, ZelShader_makeUnlitColorShader(color), center, rotation, width, height);
}

ZelLayer ZelLayer_makeOval(ZelText name, ZelColor color, ZelPoint2d center, ZelReal rotation, ZelReal width,
                           ZelReal height, ZelReal sharpness)
{
    // The oval's shader draws in the middle half of its quad, so the quad is doubled. Width 0.5
    // and height 0.25 give a 1 × 0.5 quad whose oval is 0.5 × 0.25.
    return shape(name, ZelShader_makeUnlitCircleShader(color, sharpness), center, rotation, 2 * width, 2 * height);
}

ZelLayer ZelLayer_makeCheckmark(ZelText name, ZelColor fillColor, ZelColor outlineColor, ZelReal outlineThickness,
                                ZelPoint2d center, ZelReal rotation, ZelReal width, ZelReal height)
{
    return shape(name, ZelShader_makeUnlitCheckmarkShader(fillColor, outlineColor, float(outlineThickness)), center,
                 rotation, width, height);
}

ZelLayer ZelLayer_makeRoundedRectangle(ZelText name, ZelColor color, ZelPoint2d center, ZelReal rotation,
                                       ZelReal width, ZelReal height, ZelReal sharpness, ZelReal roundness)
{
    // The shader also receives the aspect width / height: a 0.4 × 0.2 rectangle passes aspect 2
    // and gets a 0.8 × 0.4 quad.
    return shape(name, ZelShader_makeUnlitRoundedRectangleShader(color, sharpness, roundness, width / height), center,
                 rotation, 2 * width, 2 * height);
}

ZelLayer ZelLayer_makeLinearGradient(ZelText name, ZelList_ZelColor colors, ZelPoint2d start, ZelPoint2d end,
                                     ZelPoint2d center, ZelReal rotation, ZelReal width, ZelReal height,
                                     ZelReal noiseAmount)
{
    ZelShader shader = ZelShader_makeLinearGradientShader();
    // The gradient values are set after the shader is made; every linear gradient here passes the
    // same 1 between end and noiseAmount.
    ZelShader_setLinearGradientShaderValues(shader, colors, start, end, 1, noiseAmount);
    return shape(name, shader, center, rotation, width, height);
}

ZelLayer ZelLayer_makeRadialGradient(ZelText name, ZelList_ZelColor colors, ZelPoint2d gradientCenter,
                                     ZelReal radius, ZelPoint2d center, ZelReal rotation, ZelReal width,
                                     ZelReal height, ZelReal noiseAmount)
{
    ZelShader shader = ZelShader_makeRadialGradientShader();
    // Unlike the linear gradient, the radial shader also receives the layer's width and height.
    ZelShader_setRadialGradientShaderValues(shader, colors, gradientCenter, radius, width, height, noiseAmount);
    return shape(name, shader, center, rotation, width, height);
}

ZelLayer ZelLayer_makeGroup(ZelList_ZelLayer layers, ZelTransform2d transform)
{
    ZelList_ZelSceneObject children = ZelListCreate_ZelSceneObject();
    // The group is made over the new children list while it is still empty; the loop after it
    // appends the layers one by one, in the list's order.
    ZelLayer group = ZelSceneObject_makeGroup(children, ZelTransform_makeFrom2d(transform));
    ZelListForeach_ZelLayer(layers, [children](ZelLayer layer) {
        ZelListAppendValue_ZelSceneObject(children, layer);
        return true;
    });
    return group;
}

ZelLayer ZelLayer_makeGroup2(ZelLayer layer1, ZelLayer layer2, ZelTransform2d transform)
{
    ZelList_ZelLayer layers = ZelListCreate_ZelLayer();
    // Retaining the temporary list makes the release after makeGroup drop this function's only
    // hold on it; the group keeps its own references to the layers.
    ZelList_ZelLayer_retain(layers);
    ZelListAppendValue_ZelLayer(layers, layer1);
    ZelListAppendValue_ZelLayer(layers, layer2);
    ZelLayer group = ZelLayer_makeGroup(layers, transform);
    ZelList_ZelLayer_release(layers);
    return group;
}

ZelLayer ZelLayer_makeGroup3(ZelLayer layer1, ZelLayer layer2, ZelLayer layer3, ZelTransform2d transform)
{
    ZelList_ZelLayer layers = ZelListCreate_ZelLayer();
    // Same pattern as ZelLayer_makeGroup2, with three layers.
    ZelList_ZelLayer_retain(layers);
    ZelListAppendValue_ZelLayer(layers, layer1);
    ZelListAppendValue_ZelLayer(layers, layer2);
    ZelListAppendValue_ZelLayer(layers, layer3);
    ZelLayer group = ZelLayer_makeGroup(layers, transform);
    ZelList_ZelLayer_release(layers);
    return group;
}

uint64_t ZelLayer_getId(ZelLayer layer)
{
    return ZelSceneObject_getId(layer);
}

void ZelLayer_setId(ZelLayer layer, uint64_t id)
{
    ZelSceneObject_setId(layer, id);
}

ZelList_ZelLayer ZelLayer_getChildLayers(ZelLayer layer)
{
    ZelList_ZelSceneObject children = ZelSceneObject_getChildObjects(layer);
    uint64_t count = ZelListGetCount_ZelSceneObject(children);
    // A layer without children gives NULL rather than an empty list.
    if (!count)
        return nullptr;
    // The scene-object array is reused directly as layer values, which works because ZelLayer is
    // the same type.
    return ZelListCreateWithValueArray_ZelLayer(ZelListGetData_ZelSceneObject(children), count);
}

bool ZelLayer_isPopulated(ZelLayer layer)
{
    return ZelSceneObject_isPopulated(layer);
}

ZelLayer ZelLayer_makeFromJson(struct json_object *js)
{
    // JSON, text and summary all defer to the scene object, so a layer serialises exactly like any
    // scene object.
    return ZelSceneObject_makeFromJson(js);
}

struct json_object *ZelLayer_getJson(ZelLayer layer)
{
    return ZelSceneObject_getJson(layer);
}

char *ZelLayer_getString(ZelLayer layer)
{
    return ZelSceneObject_getString(layer);
}

char *ZelLayer_getSummary(ZelLayer layer)
{
    return ZelSceneObject_getSummary(layer);
}

void ZelLayer_retain(ZelLayer layer)
{
    // Reference counting acts on the shared scene-object handle.
    ZelRetain(layer);
}

void ZelLayer_release(ZelLayer layer)
{
    ZelRelease(layer);
}
