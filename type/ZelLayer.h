#pragma once
// ZelLayer: the 2D face of the scene-object tree. A layer is a scene object (no field is added)
// that shows an image or a shape on the shared unit quad with an unlit shader, placed in Zel
// coordinates (the viewport is 2 units wide, x from −1 to 1, y upward), or a group of layers
// with a 2D transform. Identity, JSON, summary and reference counting are the scene object's.
//
//     ZelList_ZelLayer layers = ZelListCreate_ZelLayer();
//     ZelListAppendValue_ZelLayer(layers, ZelLayer_make(ZelText_make("pattern"), image, {0, 0}, 0, 2, 0, 1));
//     ZelLayer root = ZelLayer_makeGroup(layers, ZelTransform2d_makeIdentity());
//     ZelLayer_retain(root);
//
// Makers answer new layers with no reference yet; holders retain them. Sizes and positions are
// in Zel units; rotations are degrees counter-clockwise. The makers that need rendering (the
// shadows) and the geometry that needs text measuring (bounds, anchoring) live in library/
// (library/ZelLayerShadow.h, library/ZelLayerBounds.h).
#include <cstdint>

#include "type/ZelColor.h"
#include "type/ZelImage.h"
#include "type/ZelPoint2d.h"
#include "type/ZelReal.h"
#include "type/ZelSceneObject.h"
#include "type/ZelText.h"
#include "type/ZelTransform2d.h"
#include "type/list/ZelList.h"

struct json_object;

typedef ZelSceneObject ZelLayer;
ZEL_LIST_TYPE(ZelLayer)

/// An empty scene object.
ZelLayer ZelLayer_makeEmpty(void);
/// An image layer: the unlit image shader on the unit quad, centred at `center`, turned by
/// `rotation` degrees, `size` wide (orientation 0, the height following the image's aspect) or
/// high (any other orientation). NULL for a NULL image.
ZelLayer ZelLayer_make(ZelText name, ZelImage image, ZelPoint2d center, ZelReal rotation, ZelReal size,
                       int64_t orientation, ZelReal alpha);
/// An image layer placed by a 2D transform: its translation, rotation and scale (the quad is
/// scale.x wide and scale.y high whatever the image's aspect). NULL for a NULL image.
ZelLayer ZelLayer_makeWithTransform(ZelText name, ZelImage image, ZelReal alpha, ZelTransform2d transform);
/// An image layer drawn one image pixel per screen pixel (or per point when preserving the
/// physical size). NULL for a NULL image.
ZelLayer ZelLayer_makeRealSize(ZelText name, ZelImage image, ZelPoint2d center, ZelBoolean preservePhysicalSize,
                               ZelReal alpha);
// Shape layers: a shape shader on the unit quad, centred at `center`, turned by `rotation`
// degrees. The oval and the rounded rectangle draw in the middle half of their quad, so their
// quads are twice the given width and height.

/// A quad of one colour, width × height.
ZelLayer ZelLayer_makeColor(ZelText name, ZelColor color, ZelPoint2d center, ZelReal rotation, ZelReal width,
                            ZelReal height);
/// An oval width × height, its edge softened by 1 − sharpness.
ZelLayer ZelLayer_makeOval(ZelText name, ZelColor color, ZelPoint2d center, ZelReal rotation, ZelReal width,
                           ZelReal height, ZelReal sharpness);
/// A checkmark filled with `fillColor`, outlined `outlineThickness` wide in `outlineColor`.
ZelLayer ZelLayer_makeCheckmark(ZelText name, ZelColor fillColor, ZelColor outlineColor, ZelReal outlineThickness,
                                ZelPoint2d center, ZelReal rotation, ZelReal width, ZelReal height);
/// A rectangle width × height with corners rounded by `roundness` (0 … 1).
ZelLayer ZelLayer_makeRoundedRectangle(ZelText name, ZelColor color, ZelPoint2d center, ZelReal rotation,
                                       ZelReal width, ZelReal height, ZelReal sharpness, ZelReal roundness);
/// Colours along the line from `start` to `end` (Zel coordinates of the layer, −1 … 1).
ZelLayer ZelLayer_makeLinearGradient(ZelText name, ZelList_ZelColor colors, ZelPoint2d start, ZelPoint2d end,
                                     ZelPoint2d center, ZelReal rotation, ZelReal width, ZelReal height,
                                     ZelReal noiseAmount);
/// Colours out from `gradientCenter` to `radius`.
ZelLayer ZelLayer_makeRadialGradient(ZelText name, ZelList_ZelColor colors, ZelPoint2d gradientCenter,
                                     ZelReal radius, ZelPoint2d center, ZelReal rotation, ZelReal width,
                                     ZelReal height, ZelReal noiseAmount);

/// A group of the list's layers (each retained by the group) with the transform.
ZelLayer ZelLayer_makeGroup(ZelList_ZelLayer layers, ZelTransform2d transform);
ZelLayer ZelLayer_makeGroup2(ZelLayer layer1, ZelLayer layer2, ZelTransform2d transform);
ZelLayer ZelLayer_makeGroup3(ZelLayer layer1, ZelLayer layer2, ZelLayer layer3, ZelTransform2d transform);

uint64_t ZelLayer_getId(ZelLayer layer);
void ZelLayer_setId(ZelLayer layer, uint64_t id);
/// A new list (not retained) of the layer's children, each retained by it; NULL when it has none.
ZelList_ZelLayer ZelLayer_getChildLayers(ZelLayer layer);
bool ZelLayer_isPopulated(ZelLayer layer);

ZelLayer ZelLayer_makeFromJson(struct json_object *js);
struct json_object *ZelLayer_getJson(ZelLayer layer);
/// The compact JSON text; the caller frees it.
char *ZelLayer_getString(ZelLayer layer);
/// The scene object's HTML summary ("No object" for NULL or an empty layer); the caller frees it.
char *ZelLayer_getSummary(ZelLayer layer);
void ZelLayer_retain(ZelLayer layer);
void ZelLayer_release(ZelLayer layer);
