/*
 * A record of a scene-object tree together with the viewport's pixel size, backing scale, window
 * and pointer interactions, with geometry computed on that tree. The helpers compose 4x4 matrices
 * downward from the root: ancestorMatrix multiplies the ancestors, thenObject appends one object,
 * and quadOf turns an object's first four mesh vertices into an on-screen quad. Hit tests
 * (isPointInFound, hitsTree, isInQuad) and bounding boxes (collectQuads into Box) build on those
 * quads. Setters retain the new value before releasing the old one. update copies a newer record
 * in and re-reads the window's content size. The hasWindow and hasRenderingDimensions flags tell
 * values that were set apart from zeroed ones.
 */
#include "library/ZelRenderedLayers.h"

#include <json-c/json.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "library/ZelImageText.h"
#include "library/ZelSceneText.h"
#include "type/ZelMesh.h"
#include "type/ZelReal.h"
#include "type/ZelShader.h"
#include "type/ZelTransform.h"
#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelRenderedLayers, "{\"title\":\"Window\",\"description\":\"A set of layers, transformed to their final "
                              "positions for rendering\",\"version\":\"1.0.0\"}")

namespace {

using Matrix = float[16];

void identity(float *m)
{
    // Indices 0, 5, 10 and 15 are the diagonal of the 16-element matrix, so only they get 1.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.f : 0.f;
}

void matrixOf(ZelSceneObject object, float *m)
{
    ZelTransform_getMatrix(ZelSceneObject_getTransform(object), m);
}

/// out = m × the object's matrix (the object's transform applies first).
void thenObject(const float *m, ZelSceneObject object, float *out)
{
    Matrix own;
    matrixOf(object, own);
    ZelTransform_multiplyMatrices4x4(own, m, out);
}

/// The ancestors' matrices multiplied root first.
void ancestorMatrix(ZelList_ZelSceneObject ancestors, float *m)
{
    identity(m);
    // Each step multiplies the running product by the next ancestor. The product goes to next and
    // is copied back, so m is not overwritten while it is still an input. Returning true lets the
    // loop visit every ancestor.
    ZelListForeach_ZelSceneObject(ancestors, [m](ZelSceneObject ancestor) {
        Matrix next;
        thenObject(m, ancestor, next);
        memcpy(m, next, sizeof(next));
        return true;
    });
}

bool isText(ZelSceneObject object)
{
    return ZelSceneObject_getType(object) == ZelSceneObjectSubType_Text;
}

ZelPoint2d apply(const float *m, ZelPoint2d p)
{
    // The point is lifted to z = 0 and the transformed z is dropped, so only the plane's x and y
    // survive.
    ZelPoint3d q = ZelTransform_transformPoint(m, ZelPoint3d{p.x, p.y, 0});
    return ZelPoint2d{q.x, q.y};
}

/// The object's on-screen quad under `m` (its ancestors' matrices): four corners and a centre.
bool quadOf(ZelRenderedLayers rl, ZelSceneObject object, const float *m, ZelPoint2d *corners, ZelPoint2d *center)
{
    ZelMesh mesh = ZelSceneObject_getMesh(object);
    if (!mesh)
        return false;
    uint32_t vertexCount = 0;
    float *positions = nullptr;
    ZelMesh_getCPUBuffers(mesh, &vertexCount, &positions, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Positions are packed three floats per vertex (x, y, z, as the i * 3 stride reads them), and
    // only the first four vertices make the quad.
    if (vertexCount < 4 || !positions)
        return false;
    ZelShader shader = ZelSceneObject_getShader(object);
    bool text = isText(object);
    // An object is measurable only with a shader, or as a text object that actually has text.
    if (!shader && !(text && ZelSceneObject_getText(object)))
        return false;

    ZelPoint2d local[4];
    // The shader's object scale enlarges the mesh of ordinary objects; text meshes are used
    // unscaled.
    float scale = (!text && shader) ? ZelShader_getObjectScale(shader) : 1.f;
    for (int i = 0; i < 4; ++i)
        local[i] = ZelPoint2d{positions[i * 3] * scale, positions[i * 3 + 1] * scale};

    Matrix placed;
    thenObject(m, object, placed);
    // Real-size objects and texts transform only their origin. Their extent comes from pixel
    // measurements, so the matrix moves them but does not bend their corners, except that
    // scene-scaled text borrows s, v and r from the decomposed matrix.
    if (ZelSceneObject_isRealSize(object) || text)
    {
        ZelPoint2d c = apply(placed, ZelPoint2d{0, 0});
        double sx, sy;
        if (text)
        {
            double v = 1, r = 0, s = 1;
            bool scaleWithScene = ZelSceneObject_shouldTextScaleWithScene(object);
            if (scaleWithScene)
            {
                ZelTransform t = ZelTransform_makeFromMatrix4x4(placed);
                s = t.scale.x;
                // v is the vertical-to-horizontal scale ratio: a placed scale of (2, 3) gives s =
                // 2 and v = 1.5.
                v = t.scale.y / t.scale.x;
                r = ZelTransform_getEuler(t).z;
            }
            float wrap = ZelSceneObject_getTextWrapWidth(object);
            ZelPoint2d size = ZelRenderedLayers_getTextSize(rl, ZelSceneObject_getText(object), scaleWithScene, true, v,
                                                            r, wrap, ZelSceneObject_getTextFont(object));
            // Text that scales with the scene is laid out against the default window width times
            // the backing scale; other text uses the viewport's real pixel width.
            int32_t viewportWidth = scaleWithScene
                                        ? int32_t(float(ZelGraphicsWindowDefaultWidth) * rl->backingScaleFactor)
                                        : int32_t(rl->pixelsWide);
            ZelPoint2d offset = ZelSceneText_getAnchorOffset(object, viewportWidth, int32_t(rl->backingScaleFactor),
                                                             float(v), float(r), wrap);
            c.x += offset.x;
            c.y += offset.y;
            sx = s * size.x;
            sy = s * size.y;
        }
        else
        {
            ZelImage image = ZelShader_getUniform_ZelImage(shader, "texture");
            if (!image || !rl->pixelsWide)
                return false;
            // The viewport is 2 units wide across pixelsWide, so a 200-pixel image in an 800-pixel
            // viewport gives sx = 0.5. A 100-pixel-high image then gets sy = 0.5 * 100 / 200 =
            // 0.25, keeping its aspect.
            sx = double(image->pixelsWide) * 2 / double(rl->pixelsWide);
            sy = sx * double(image->pixelsHigh) / double(image->pixelsWide);
            if (ZelSceneObject_shouldPreservePhysicalSize(object))
            {
                // The ratio of backing scale to image scale keeps the image's physical size: a 1x
                // image on a 2x backing doubles both extents.
                sx *= rl->backingScaleFactor / image->scaleFactor;
                sy *= rl->backingScaleFactor / image->scaleFactor;
            }
        }
        for (int i = 0; i < 4; ++i)
            corners[i] = ZelPoint2d{float(local[i].x * sx + c.x), float(local[i].y * sy + c.y)};
        *center = c;
        return true;
    }
    for (int i = 0; i < 4; ++i)
        corners[i] = apply(placed, local[i]);
    *center = apply(placed, ZelPoint2d{0, 0});
    return true;
}

bool isInTriangle(ZelPoint2d p0, ZelPoint2d p1, ZelPoint2d p2, ZelPoint2d p)
{
    // Barycentric test: area is the signed triangle area, and s and t are p's weights toward p1
    // and p2. The point is inside when both weights are non-negative and they sum to at most 1. A
    // triangle of exactly zero area makes inverse infinite; s and t then come out infinite or NaN,
    // and the test fails for every point.
    float area = 0.5f * (-p1.y * p2.x + p0.y * (p2.x - p1.x) + p0.x * (p1.y - p2.y) + p1.x * p2.y);
    double inverse = 1. / (2. * double(area));
    float s = float((p0.y * p2.x - p0.x * p2.y + (p2.y - p0.y) * p.x + (p0.x - p2.x) * p.y) * inverse);
    float t = float((p0.x * p1.y - p0.y * p1.x + (p0.y - p1.y) * p.x + (p1.x - p0.x) * p.y) * inverse);
    return s >= 0 && t >= 0 && s + t <= 1;
}

bool isInQuad(const ZelPoint2d *c, ZelPoint2d p)
{
    // Splits the quad along the diagonal from corner 1 to corner 2, so corners 0 and 3 must be
    // opposite, as in the min/min, max/min, min/max, max/max order used for boxes.
    return isInTriangle(c[0], c[1], c[2], p) || isInTriangle(c[3], c[2], c[1], p);
}

// Depth-first: the object's own quad first, then each child under the object's placed matrix.
// Returning !hit stops the child loop at the first hit.
bool hitsTree(ZelRenderedLayers rl, ZelSceneObject object, const float *m, ZelPoint2d point)
{
    if (!object)
        return false;
    ZelPoint2d corners[4], center;
    if (quadOf(rl, object, m, corners, &center) && isInQuad(corners, point))
        return true;
    Matrix placed;
    thenObject(m, object, placed);
    bool hit = false;
    ZelListForeach_ZelSceneObject(ZelSceneObject_getChildObjects(object), [&](ZelSceneObject child) {
        hit = hitsTree(rl, child, placed, point);
        return !hit;
    });
    return hit;
}

bool isPointInFound(ZelRenderedLayers rl, ZelPoint2d point,
                    const std::function<bool(ZelList_ZelSceneObject, ZelSceneObject *)> &find)
{
    // A record without a known viewport has nothing on screen.
    if (!rl || !rl->pixelsWide)
        return false;
    // The viewport spans -1 to 1 across and minus to plus height/width vertically: 800 by 600
    // pixels allows y within 0.75 either way. Points outside are rejected before any search.
    float a = float(double(rl->pixelsHigh) / double(rl->pixelsWide));
    if (point.x < -1 || point.x > 1 || point.y < -a || point.y > a)
        return false;
    ZelList_ZelSceneObject ancestors = ZelListCreate_ZelSceneObject();
    // find fills this list with the found object's ancestors. It is retained for the search and
    // released after, whether or not anything was found.
    ZelList_ZelSceneObject_retain(ancestors);
    ZelSceneObject found = nullptr;
    bool hit = false;
    if (find(ancestors, &found))
    {
        Matrix m;
        ancestorMatrix(ancestors, m);
        hit = hitsTree(rl, found, m, point);
    }
    ZelList_ZelSceneObject_release(ancestors);
    return hit;
}

/// Maps the point (and the corners, when given) by the object's matrix (when `includeOwn`) and
/// then by each ancestor's, parent first. Billboards (real-size objects and texts that do not
/// scale with the scene) keep their corners: only the point moves.
void applyTransforms(ZelList_ZelSceneObject ancestors, ZelSceneObject object, ZelPoint2d *point, ZelPoint2d *corners,
                     bool includeOwn)
{
    // Billboards keep their measured corners, so only the point follows the matrices.
    bool billboard = ZelSceneObject_isRealSize(object) ||
                     (isText(object) && !ZelSceneObject_shouldTextScaleWithScene(object));
    auto step = [&](ZelSceneObject by) {
        Matrix m;
        matrixOf(by, m);
        *point = apply(m, *point);
        if (corners && !billboard)
            for (int i = 0; i < 4; ++i)
                corners[i] = apply(m, corners[i]);
    };
    if (includeOwn)
        step(object);
    // List positions are 1-based. Counting down walks from the parent toward the root, and an
    // empty list skips the loop because i starts at 0.
    for (uint64_t i = ZelListGetCount_ZelSceneObject(ancestors); i >= 1; --i)
        step(ZelListGetValue_ZelSceneObject(ancestors, i));
}

struct Box
{
    // Starts as NaN with any false. The first add copies the quad's extent in directly rather than
    // joining it to the NaN box.
    float minX = NAN, minY = NAN, maxX = NAN, maxY = NAN;
    bool any = false;
    void add(const ZelPoint2d *c)
    {
        float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
        bool nan = false;
        for (int i = 0; i < 4; ++i)
        {
            nan |= std::isnan(c[i].x) || std::isnan(c[i].y);
            x0 = std::min(x0, c[i].x);
            x1 = std::max(x1, c[i].x);
            y0 = std::min(y0, c[i].y);
            y1 = std::max(y1, c[i].y);
        }
        // A single NaN coordinate voids the whole quad's extent, not just that corner.
        if (nan)
            x0 = x1 = y0 = y1 = NAN;
        if (!any)
        {
            minX = x0, maxX = x1, minY = y0, maxY = y1;
            any = true;
            return;
        }
        // The union of two boxes; NaN stays NaN.
        ZelRectangle u = ZelRectangle_union(
            ZelRectangle_make((minX + maxX) / 2, (minY + maxY) / 2, maxX - minX, maxY - minY),
            ZelRectangle_make((x0 + x1) / 2, (y0 + y1) / 2, x1 - x0, y1 - y0));
        minX = u.center.x - u.size.x / 2, maxX = u.center.x + u.size.x / 2;
        minY = u.center.y - u.size.y / 2, maxY = u.center.y + u.size.y / 2;
    }
};

void collectQuads(ZelRenderedLayers rl, ZelSceneObject object, const float *m, bool includeChildren, Box &box)
{
    if (!object)
        return;
    ZelPoint2d corners[4], center;
    if (quadOf(rl, object, m, corners, &center))
        box.add(corners);
    if (!includeChildren)
        return;
    Matrix placed;
    thenObject(m, object, placed);
    ZelListForeach_ZelSceneObject(ZelSceneObject_getChildObjects(object), [&](ZelSceneObject child) {
        // Below the top object, children are always included, whatever includeChildren says for
        // the top.
        collectQuads(rl, child, placed, true, box);
        return true;
    });
}

}  // namespace

// Making and accessors. ---------------------------------------------------------------------------

ZelRenderedLayers ZelRenderedLayers_makeEmpty(void)
{
    // calloc leaves every pointer NULL and both has-flags false; only the backing scale gets a
    // non-zero default, 1. ZelRegister hands the record to the heap with ZelRenderedLayers_free as
    // its destructor.
    ZelRenderedLayers rl = static_cast<ZelRenderedLayers>(calloc(1, sizeof(_ZelRenderedLayers)));
    rl->backingScaleFactor = 1;
    ZelRegister(rl, ZelRenderedLayers_free, "rl");
    return rl;
}

ZelRenderedLayers ZelRenderedLayers_make(ZelSceneObject rootSceneObject, uint64_t pixelsWide, uint64_t pixelsHigh,
                                         float backingScaleFactor, ZelList_ZelInteraction interactions)
{
    ZelRenderedLayers rl = ZelRenderedLayers_makeEmpty();
    ZelRenderedLayers_setRootSceneObject(rl, rootSceneObject);
    ZelRenderedLayers_setRenderingDimensions(rl, pixelsWide, pixelsHigh, backingScaleFactor);
    ZelRenderedLayers_setInteractions(rl, interactions);
    return rl;
}

ZelRenderedLayers ZelRenderedLayers_makeWithWindow(ZelSceneObject rootSceneObject, uint64_t pixelsWide,
                                                   uint64_t pixelsHigh, float backingScaleFactor,
                                                   ZelWindowReference window,
                                                   ZelList_ZelInteraction interactions)
{
    ZelRenderedLayers rl = ZelRenderedLayers_make(rootSceneObject, pixelsWide, pixelsHigh, backingScaleFactor,
                                                  interactions);
    ZelRenderedLayers_setWindow(rl, window);
    return rl;
}

void ZelRenderedLayers_free(void *p)
{
    ZelRenderedLayers rl = static_cast<ZelRenderedLayers>(p);
    ZelSceneObject_release(rl->rootSceneObject);
    ZelList_ZelInteraction_release(rl->interactions);
    ZelWindowReference_release(rl->window);
    free(rl);
}

void ZelRenderedLayers_setWindow(ZelRenderedLayers rl, ZelWindowReference window)
{
    if (!rl)
        return;
    // Retaining before releasing keeps a value alive when it is set to itself.
    ZelWindowReference_retain(window);
    ZelWindowReference_release(rl->window);
    rl->window = window;
    // Marked as set even when window is NULL, so a NULL window still counts as given.
    rl->hasWindow = true;
}

void ZelRenderedLayers_setInteractions(ZelRenderedLayers rl, ZelList_ZelInteraction interactions)
{
    if (!rl)
        return;
    ZelList_ZelInteraction_retain(interactions);
    ZelList_ZelInteraction_release(rl->interactions);
    rl->interactions = interactions;
}

void ZelRenderedLayers_setRootSceneObject(ZelRenderedLayers rl, ZelSceneObject rootSceneObject)
{
    if (!rl)
        return;
    ZelSceneObject_retain(rootSceneObject);
    ZelSceneObject_release(rl->rootSceneObject);
    rl->rootSceneObject = rootSceneObject;
}

ZelList_ZelInteraction ZelRenderedLayers_getInteractions(ZelRenderedLayers rl)
{
    return rl ? rl->interactions : nullptr;
}

ZelSceneObject ZelRenderedLayers_getRootSceneObject(ZelRenderedLayers rl)
{
    return rl ? rl->rootSceneObject : nullptr;
}

bool ZelRenderedLayers_getRenderingDimensions(ZelRenderedLayers rl, uint64_t *pixelsWide, uint64_t *pixelsHigh,
                                              float *backingScaleFactor)
{
    if (!rl || !rl->hasRenderingDimensions)
        return false;
    *pixelsWide = rl->pixelsWide;
    *pixelsHigh = rl->pixelsHigh;
    *backingScaleFactor = rl->backingScaleFactor;
    return true;
}

void ZelRenderedLayers_setRenderingDimensions(ZelRenderedLayers rl, uint64_t pixelsWide, uint64_t pixelsHigh,
                                              float backingScaleFactor)
{
    if (!rl)
        return;
    rl->pixelsWide = pixelsWide;
    rl->pixelsHigh = pixelsHigh;
    rl->backingScaleFactor = backingScaleFactor;
    rl->hasRenderingDimensions = true;
}

bool ZelRenderedLayers_getWindow(ZelRenderedLayers rl, ZelWindowReference *window)
{
    if (!rl || !rl->hasWindow)
        return false;
    *window = rl->window;
    return true;
}

bool ZelRenderedLayers_windowChanged(ZelRenderedLayers current, ZelRenderedLayers newer)
{
    if (!newer || !newer->hasWindow)
        return false;
    // A change is reported for any window when there is no current record, and otherwise only when
    // the references differ.
    return !current || current->window != newer->window;
}

void ZelRenderedLayers_update(ZelRenderedLayers rl, ZelRenderedLayers newer, bool *changed)
{
    *changed = false;
    if (!rl || !newer)
        return;
    // Interactions are always replaced, even by NULL. The root and the window are taken only when
    // the newer record has them.
    ZelRenderedLayers_setInteractions(rl, newer->interactions);
    if (newer->rootSceneObject)
        ZelRenderedLayers_setRootSceneObject(rl, newer->rootSceneObject);
    if (newer->hasWindow)
        ZelRenderedLayers_setWindow(rl, newer->window);
    if (!rl->hasWindow)
        return;
    int64_t w = 0, h = 0;
    float scale = 0;
    // The window's content size is authoritative: an 800 by 600 window at scale 2, stored as 800
    // by 600 at scale 1, sets changed and overwrites the dimensions.
    ZelWindowReference_getContentSize(rl->window, &w, &h, &scale);
    // Exact comparisons: a NaN scale counts as a change.
    if (!rl->hasRenderingDimensions || uint64_t(w) != rl->pixelsWide || uint64_t(h) != rl->pixelsHigh ||
        !(scale == rl->backingScaleFactor))
        *changed = true;
    ZelRenderedLayers_setRenderingDimensions(rl, uint64_t(w), uint64_t(h), scale);
}

// Finding layers. ---------------------------------------------------------------------------------

bool ZelRenderedLayers_findLayer(ZelRenderedLayers rl, ZelText name, ZelList_ZelSceneObject ancestors,
                                 ZelSceneObject *foundObject)
{
    return rl && ZelSceneObject_find(rl->rootSceneObject, name, ancestors, foundObject);
}

bool ZelRenderedLayers_findLayerId(ZelRenderedLayers rl, uint64_t id, ZelList_ZelSceneObject ancestors,
                                   ZelSceneObject *foundObject)
{
    return rl && ZelSceneObject_findById(rl->rootSceneObject, id, ancestors, foundObject);
}

// Geometry. ---------------------------------------------------------------------------------------

bool ZelRenderedLayers_getTransformedLayer(ZelRenderedLayers rl, ZelList_ZelSceneObject ancestors,
                                           ZelSceneObject object, ZelPoint2d *center, ZelPoint2d *corners,
                                           bool includeChildren)
{
    // NaN corners are what the caller sees when the function returns false.
    for (int i = 0; i < 4; ++i)
        corners[i] = ZelPoint2d{NAN, NAN};
    if (!rl || !object)
        return false;
    // Starting from identity, collectQuads still applies the object's own matrix, so the box lies
    // in the parent's frame. That is why applyTransforms below adds only the ancestors.
    Matrix m;
    identity(m);
    Box box;
    collectQuads(rl, object, m, includeChildren, box);
    if (!box.any)
        return false;
    ZelPoint2d c[4] = {{box.minX, box.minY}, {box.maxX, box.minY}, {box.minX, box.maxY}, {box.maxX, box.maxY}};
    // The centre reported is the box's middle, not the centre of any one quad.
    ZelPoint2d middle{(c[0].x + c[1].x + c[2].x + c[3].x) / 4, (c[0].y + c[1].y + c[2].y + c[3].y) / 4};
    applyTransforms(ancestors, object, &middle, c, false);
    for (int i = 0; i < 4; ++i)
        corners[i] = c[i];
    *center = middle;
    return true;
}

bool ZelRenderedLayers_getTransformedPoint([[maybe_unused]] ZelRenderedLayers rl, ZelList_ZelSceneObject ancestors,
                                           ZelSceneObject object, ZelPoint2d *outPoint, ZelPoint2d point)
{
    ZelShader shader = ZelSceneObject_getShader(object);
    if (!shader)
        return false;
    // Scales by the shader's object scale first, as quadOf does for meshes, then applies the
    // object's own matrix and then its ancestors'.
    ZelPoint2d p{point.x * ZelShader_getObjectScale(shader), point.y * ZelShader_getObjectScale(shader)};
    applyTransforms(ancestors, object, &p, nullptr, true);
    *outPoint = p;
    return true;
}

bool ZelRenderedLayers_getInverseTransformedPoint([[maybe_unused]] ZelRenderedLayers rl, ZelList_ZelSceneObject ancestors,
                                                  ZelSceneObject object, ZelPoint2d *outPoint, ZelPoint2d point)
{
    Matrix composed, inverse;
    ancestorMatrix(ancestors, composed);
    Matrix withObject;
    thenObject(composed, object, withObject);
    ZelTransform_invertMatrix4x4(withObject, inverse);
    ZelPoint2d p = apply(inverse, point);
    ZelShader shader = ZelSceneObject_getShader(object);
    // Undoes the object scale only when it is non-zero; a zero scale leaves the point as the
    // inverse matrix gave it.
    if (shader && ZelShader_getObjectScale(shader) != 0)
    {
        p.x /= ZelShader_getObjectScale(shader);
        p.y /= ZelShader_getObjectScale(shader);
    }
    *outPoint = p;
    return true;
}

bool ZelRenderedLayers_getInverseTransformedPointLayer(ZelRenderedLayers rl, uint64_t id, ZelPoint2d *outPoint,
                                                       ZelPoint2d point)
{
    ZelList_ZelSceneObject ancestors = ZelListCreate_ZelSceneObject();
    ZelList_ZelSceneObject_retain(ancestors);
    ZelSceneObject found = nullptr;
    bool ok = ZelRenderedLayers_findLayerId(rl, id, ancestors, &found);
    if (ok)
    {
        // Inverts only the ancestors' matrices, not the found layer's own, so the point lands in
        // the layer's parent frame.
        Matrix composed, inverse;
        ancestorMatrix(ancestors, composed);
        ZelTransform_invertMatrix4x4(composed, inverse);
        *outPoint = apply(inverse, point);
    }
    ZelList_ZelSceneObject_release(ancestors);
    return ok;
}

ZelPoint2d ZelRenderedLayers_getTextSize(ZelRenderedLayers rl, ZelText text, bool scaleWithScene,
                                         bool includeTrailingWhiteSpace, double verticalScale, double rotation,
                                         float wrapWidth, ZelFont font)
{
    // Pixel-relative text needs the viewport size, since pixelsWide is the divisor below.
    if (!rl || (!scaleWithScene && (!rl->pixelsWide || !rl->pixelsHigh)))
        return ZelPoint2d{0, 0};
    ZelRectangle r = ZelImage_getTextRectangle(text, font, rl->backingScaleFactor, verticalScale, rotation, wrapWidth,
                                               includeTrailingWhiteSpace);
    // Converts pixel extents to viewport units, 2 per width: a 100-pixel-wide rectangle in an
    // 800-pixel viewport gives 100 * 2 / 800 = 0.25.
    double factor = scaleWithScene ? 2. / (double(rl->backingScaleFactor) * ZelGraphicsWindowDefaultWidth)
                                   : 2. / double(rl->pixelsWide);
    return ZelPoint2d{float(r.size.x * factor), float(r.size.y * factor)};
}

// Hit tests. --------------------------------------------------------------------------------------

bool ZelRenderedLayers_isPointInLayer(ZelRenderedLayers rl, ZelText layerName, ZelPoint2d point)
{
    return isPointInFound(rl, point, [&](ZelList_ZelSceneObject ancestors, ZelSceneObject *found) {
        return ZelRenderedLayers_findLayer(rl, layerName, ancestors, found);
    });
}

bool ZelRenderedLayers_isPointInLayerId(ZelRenderedLayers rl, uint64_t layerId, ZelPoint2d point)
{
    return isPointInFound(rl, point, [&](ZelList_ZelSceneObject ancestors, ZelSceneObject *found) {
        return ZelRenderedLayers_findLayerId(rl, layerId, ancestors, found);
    });
}

void ZelRenderedLayers_getEventsInLayer(ZelRenderedLayers rl, uint64_t layerId, bool *hovering, bool *pressed,
                                        bool *released, bool *clicked)
{
    *hovering = *pressed = *released = *clicked = false;
    if (!rl)
        return;
    uint64_t count = ZelListGetCount_ZelInteraction(rl->interactions);
    // Flags accumulate over all interactions inside the layer. Each interaction repeats the layer
    // search and hit test. pressed needs only isPressed, not a press event.
    for (uint64_t i = 1; i <= count; ++i)
    {
        ZelInteraction interaction = ZelListGetValue_ZelInteraction(rl->interactions, i);
        if (!ZelRenderedLayers_isPointInLayerId(rl, layerId, interaction.position))
            continue;
        *hovering = true;
        if (interaction.isPressed)
            *pressed = true;
        if (interaction.type == ZelInteractionType_Release)
            *released = true;
        if (interaction.type == ZelInteractionType_Click)
            *clicked = true;
    }
}

// The type's operations. --------------------------------------------------------------------------

ZelRenderedLayers ZelRenderedLayers_makeFromJson(struct json_object *js)
{
    // Always a record: no JSON, or JSON that is not an object, gives an empty one.
    ZelRenderedLayers rl = ZelRenderedLayers_makeEmpty();
    json_object *o = nullptr;
    if (json_object_object_get_ex(js, "rootSceneObject", &o))
        ZelRenderedLayers_setRootSceneObject(rl, ZelSceneObject_makeFromJson(o));
    if (json_object_object_get_ex(js, "pixelsWide", &o))
        rl->pixelsWide = uint64_t(json_object_get_int64(o));
    if (json_object_object_get_ex(js, "pixelsHigh", &o))
        rl->pixelsHigh = uint64_t(json_object_get_int64(o));
    // Dimensions count as given only when both are non-zero. The scale, read afterwards, stays at
    // 1 when absent.
    rl->hasRenderingDimensions = rl->pixelsWide && rl->pixelsHigh;
    if (json_object_object_get_ex(js, "backingScaleFactor", &o))
        rl->backingScaleFactor = float(ZelReal_makeFromJson(o));
    if (json_object_object_get_ex(js, "interactions", &o))
        ZelRenderedLayers_setInteractions(rl, ZelList_ZelInteraction_makeFromJson(o));
    if (json_object_object_get_ex(js, "window", &o))
        ZelRenderedLayers_setWindow(rl, ZelWindowReference_makeFromJson(o));
    return rl;
}

struct json_object *ZelRenderedLayers_getJson(ZelRenderedLayers rl)
{
    if (!rl)
        return nullptr;
    json_object *js = json_object_new_object();
    // An unpopulated root is left out of the JSON.
    if (ZelSceneObject_isPopulated(rl->rootSceneObject))
        json_object_object_add(js, "rootSceneObject", ZelSceneObject_getJson(rl->rootSceneObject));
    // The scale is written only along with the dimensions, matching how makeFromJson reads them.
    if (rl->hasRenderingDimensions)
    {
        json_object_object_add(js, "pixelsWide", json_object_new_int64(int64_t(rl->pixelsWide)));
        json_object_object_add(js, "pixelsHigh", json_object_new_int64(int64_t(rl->pixelsHigh)));
        json_object_object_add(js, "backingScaleFactor", ZelReal_getJson(rl->backingScaleFactor));
    }
    if (rl->hasWindow)
        json_object_object_add(js, "window", ZelWindowReference_getJson(rl->window));
    if (rl->interactions)
        json_object_object_add(js, "interactions", ZelList_ZelInteraction_getJson(rl->interactions));
    return js;
}

char *ZelRenderedLayers_getSummary(ZelRenderedLayers rl)
{
    if (!rl)
        return strdup("");
    std::string windowPart, sizePart, rootPart;
    if (rl->hasWindow)
    {
        char *summary = ZelWindowReference_getSummary(rl->window);
        windowPart = "<p>" + std::string(summary ? summary : "") + "</p>";
        free(summary);
    }
    if (rl->hasRenderingDimensions)
    {
        // The casts make the values match %lu; the sign between the numbers is the multiplication
        // sign.
        char *size = ZelText_format("<p>Size: %lu\u00d7%lu @ %gx</p>", (unsigned long)rl->pixelsWide,
                                    (unsigned long)rl->pixelsHigh, double(rl->backingScaleFactor));
        sizePart = size;
        free(size);
    }
    if (ZelSceneObject_isPopulated(rl->rootSceneObject))
    {
        char *summary = ZelSceneObject_getSummary(rl->rootSceneObject);
        rootPart = "<p>" + std::string(summary ? summary : "") + "</p>";
        free(summary);
    }
    // Only the parts whose data are set appear, each in its own paragraph; a NULL record gives an
    // empty string.
    return strdup((windowPart + sizePart + rootPart).c_str());
}

char *ZelRenderedLayers_getString(ZelRenderedLayers rl)
{
    // The string form is the JSON form, so it carries exactly what ZelRenderedLayers_getJson
    // writes.
    return ZelTypeModule_getStringFromJson(ZelRenderedLayers_getJson(rl));
}

void ZelRenderedLayers_retain(ZelRenderedLayers rl)
{
    ZelRetain(rl);
}

void ZelRenderedLayers_release(ZelRenderedLayers rl)
{
    ZelRelease(rl);
}
