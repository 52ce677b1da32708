#pragma once
// ZelRenderedLayers: what one window showed when it was last rendered: the root of its layer
// tree, the window's pointer interactions, its size in pixels with its backing scale factor, and
// the window itself. With it, callers find a layer by name or id, ask where it landed on screen,
// whether a point lies in it or in any of its descendants, which interactions fall on it, and how
// a point maps into or out of its frame. Positions are Zel coordinates of the window's viewport:
// x from −1 at the left edge to 1 at the right, y upward, ± pixelsHigh / pixelsWide at the edges.
//
//     ZelRenderedLayers rendered = ZelRenderedLayers_make(root, 800, 800, 1, interactions);
//     ZelRenderedLayers_retain(rendered);
//     bool hit = ZelRenderedLayers_isPointInLayer(rendered, ZelText_make("OK button"), ZelPoint2d{0.1f, 0.2f});
//
// A reference-counted record with no lock: its holder confines it to one thread at a time. The
// window's size and summary are read on the main thread, through its window reference.
#include <cstdint>

#include "type/ZelFont.h"
#include "type/ZelPoint2d.h"
#include "type/ZelSceneObject.h"
#include "type/ZelText.h"
#include "type/ZelWindowReference.h"
#include "type/list/ZelList_ZelInteraction.h"
#include "type/list/ZelList_ZelSceneObject.h"

struct json_object;

struct _ZelRenderedLayers
{
    ZelList_ZelInteraction interactions;  ///< one reference held; may be NULL
    ZelSceneObject rootSceneObject;       ///< one reference held; may be NULL
    uint64_t pixelsWide;
    uint64_t pixelsHigh;
    float backingScaleFactor;  ///< 1 in a new record
    bool hasRenderingDimensions;
    ZelWindowReference window;  ///< one reference held
    bool hasWindow;
};
typedef struct _ZelRenderedLayers *ZelRenderedLayers;

// Making and accessors. Makers answer new records with no reference yet.

ZelRenderedLayers ZelRenderedLayers_makeEmpty(void);
ZelRenderedLayers ZelRenderedLayers_make(ZelSceneObject rootSceneObject, uint64_t pixelsWide, uint64_t pixelsHigh,
                                         float backingScaleFactor, ZelList_ZelInteraction interactions);
ZelRenderedLayers ZelRenderedLayers_makeWithWindow(ZelSceneObject rootSceneObject, uint64_t pixelsWide,
                                                   uint64_t pixelsHigh, float backingScaleFactor,
                                                   ZelWindowReference window,
                                                   ZelList_ZelInteraction interactions);
/// Holds the window (a NULL window too counts as set).
void ZelRenderedLayers_setWindow(ZelRenderedLayers renderedLayers, ZelWindowReference window);
void ZelRenderedLayers_setInteractions(ZelRenderedLayers renderedLayers, ZelList_ZelInteraction interactions);
void ZelRenderedLayers_setRootSceneObject(ZelRenderedLayers renderedLayers, ZelSceneObject rootSceneObject);
ZelList_ZelInteraction ZelRenderedLayers_getInteractions(ZelRenderedLayers renderedLayers);
ZelSceneObject ZelRenderedLayers_getRootSceneObject(ZelRenderedLayers renderedLayers);
/// False, and the outputs untouched, until the dimensions are known.
bool ZelRenderedLayers_getRenderingDimensions(ZelRenderedLayers renderedLayers, uint64_t *pixelsWide,
                                              uint64_t *pixelsHigh, float *backingScaleFactor);
void ZelRenderedLayers_setRenderingDimensions(ZelRenderedLayers renderedLayers, uint64_t pixelsWide,
                                              uint64_t pixelsHigh, float backingScaleFactor);
/// False until a window is set.
bool ZelRenderedLayers_getWindow(ZelRenderedLayers renderedLayers, ZelWindowReference *window);
/// Whether `newer` holds a window other than `current`'s.
bool ZelRenderedLayers_windowChanged(ZelRenderedLayers current, ZelRenderedLayers newer);
/// Takes `newer`'s interactions, its root (unless NULL) and its window (when it has one), then
/// reads the window's size; `changed` says whether the size or scale differ from before.
void ZelRenderedLayers_update(ZelRenderedLayers renderedLayers, ZelRenderedLayers newer, bool *changed);

// Finding layers: depth first, the first match; `ancestors` (may be NULL) receives the found
// object's ancestors, root first.

bool ZelRenderedLayers_findLayer(ZelRenderedLayers renderedLayers, ZelText name, ZelList_ZelSceneObject ancestors,
                                 ZelSceneObject *foundObject);
bool ZelRenderedLayers_findLayerId(ZelRenderedLayers renderedLayers, uint64_t id, ZelList_ZelSceneObject ancestors,
                                   ZelSceneObject *foundObject);

// Geometry, in the window's Zel coordinates.

/// The on-screen corners of the object's quad (with its descendants' when asked), in the order
/// (min x, min y), (max x, min y), (min x, max y), (max x, max y), and their centre. False, with
/// the corners NaN, when nothing of it has a quad.
bool ZelRenderedLayers_getTransformedLayer(ZelRenderedLayers renderedLayers, ZelList_ZelSceneObject ancestors,
                                           ZelSceneObject object, ZelPoint2d *center, ZelPoint2d *corners,
                                           bool includeChildren);
/// A point of the object's own frame on screen; false for an object without a shader.
bool ZelRenderedLayers_getTransformedPoint(ZelRenderedLayers renderedLayers, ZelList_ZelSceneObject ancestors,
                                           ZelSceneObject object, ZelPoint2d *outPoint, ZelPoint2d point);
/// A point on screen in the object's own frame.
bool ZelRenderedLayers_getInverseTransformedPoint(ZelRenderedLayers renderedLayers, ZelList_ZelSceneObject ancestors,
                                                  ZelSceneObject object, ZelPoint2d *outPoint, ZelPoint2d point);
/// A point on screen in the frame of the parent of the layer with that id; false when there is none.
bool ZelRenderedLayers_getInverseTransformedPointLayer(ZelRenderedLayers renderedLayers, uint64_t id,
                                                       ZelPoint2d *outPoint, ZelPoint2d point);
/// The text's size in Zel units; (0, 0) for a text that does not scale with the scene while the
/// viewport's size is unknown.
ZelPoint2d ZelRenderedLayers_getTextSize(ZelRenderedLayers renderedLayers, ZelText text, bool scaleWithScene,
                                         bool includeTrailingWhiteSpace, double verticalScale, double rotation,
                                         float wrapWidth, ZelFont font);

// Hit tests: a point hits a layer when it lies in the layer's quad or in any descendant's, and in
// the viewport.

bool ZelRenderedLayers_isPointInLayer(ZelRenderedLayers renderedLayers, ZelText layerName, ZelPoint2d point);
bool ZelRenderedLayers_isPointInLayerId(ZelRenderedLayers renderedLayers, uint64_t layerId, ZelPoint2d point);
/// Whether any interaction lies in the layer (hovering), and whether one of those is pressed, a
/// release or a click.
void ZelRenderedLayers_getEventsInLayer(ZelRenderedLayers renderedLayers, uint64_t layerId, bool *hovering,
                                        bool *pressed, bool *released, bool *clicked);

// The type's operations.

/// A new record with what the object's keys give; NULL for no JSON.
ZelRenderedLayers ZelRenderedLayers_makeFromJson(struct json_object *js);
/// An object of what the record knows; NULL (no JSON) for no record.
struct json_object *ZelRenderedLayers_getJson(ZelRenderedLayers renderedLayers);
char *ZelRenderedLayers_getSummary(ZelRenderedLayers renderedLayers);
char *ZelRenderedLayers_getString(ZelRenderedLayers renderedLayers);
void ZelRenderedLayers_retain(ZelRenderedLayers renderedLayers);
void ZelRenderedLayers_release(ZelRenderedLayers renderedLayers);
/// The heap's destructor.
void ZelRenderedLayers_free(void *renderedLayers);
