/*
 * Measures layer trees and re-anchors layers. ZelLayer_getBoundingRectangle starts each layer with
 * a rectangle: text objects are measured in pixels and turned into Zel units, shader layers get a
 * square of the shader's object scale, and any other layer starts with no extent. It then folds in
 * its children's rectangles through the layer's own matrix. A centre of NaN means "nothing with
 * extent" all the way up the recursion. ZelLayer_setAnchor measures a copy of the layer with its
 * transform cleared, shifts the copy by the anchor point, and wraps it in a group that carries the
 * old placement.
 */
#include "library/ZelLayerBounds.h"

#include <cmath>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "library/ZelImageText.h"
#include "library/ZelSceneText.h"
#include "type/ZelMesh.h"
#include "type/ZelShader.h"
#include "type/ZelTransform.h"
#include "type/list/ZelList_ZelSceneObject.h"

namespace {

// Callers test only `center.x` with isnan, so the size of this value is never read.
const ZelRectangle noRectangle{{NAN, NAN}, {0, 0}};

void matrixOf(ZelSceneObject object, float *matrix)
{
    ZelTransform_getMatrix(ZelSceneObject_getTransform(object), matrix);
}

/// The text's own rectangle (without children and shader), or NaN when the viewport has no width.
ZelRectangle textRectangle(ZelSceneObject object, int64_t viewportWidth, float backingScaleFactor)
{
    ZelText text = ZelSceneObject_getText(object);
    ZelFont font = ZelSceneObject_getTextFont(object);
    // Text that scales with the scene is measured against the default window width at the backing
    // scale, not against the real viewport.
    if (ZelSceneObject_shouldTextScaleWithScene(object))
        viewportWidth = int64_t(float(ZelGraphicsWindowDefaultWidth) * backingScaleFactor);
    if (viewportWidth > 0)
    {
        ZelRectangle r = ZelImage_getTextRectangle(text, font, backingScaleFactor, 1, 0,
                                                   ZelSceneObject_getTextWrapWidth(object), false);
        // The viewport width spans 2 Zel units, so pixels scale by 2 / width. For example,
        // 200-pixel-wide text in an 800-pixel viewport is 0.5 units wide.
        r.size.x = float(r.size.x * 2. / double(viewportWidth));
        r.size.y = float(r.size.y * 2. / double(viewportWidth));
        // With a mesh, the anchor moves the centre by the anchor offset times the rectangle's size
        // in each axis.
        if (ZelSceneObject_getMesh(object))
        {
            ZelPoint2d offset = ZelAnchor_getOffset(ZelSceneText_getAnchor(object));
            r.center.x += offset.x * r.size.x;
            r.center.y += offset.y * r.size.y;
        }
        float matrix[16];
        matrixOf(object, matrix);
        return ZelTransform_transformRectangle(matrix, r);
    }
    // With no viewport width, the text is measured unwrapped against the default window width. It
    // is placed at the object's translation alone, without the rest of its transform.
    ZelRectangle r = ZelImage_getTextRectangle(text, font, backingScaleFactor, 1, 0, INFINITY, false);
    ZelPoint3d at = ZelSceneObject_getTranslation(object);
    return ZelRectangle_make(at.x, at.y, float(r.size.x * 2. / ZelGraphicsWindowDefaultWidth),
                             float(r.size.y * 2. / ZelGraphicsWindowDefaultWidth));
}

}  // namespace

ZelRectangle ZelLayer_getBoundingRectangle(ZelLayer layer, int64_t viewportWidth, uint64_t viewportHeight,
                                           float backingScaleFactor)
{
    ZelRectangle r = noRectangle;
    if (!layer)
        return r;
    // Only text objects start with an extent; every other layer starts from `noRectangle`.
    if (ZelSceneObject_getType(layer) == ZelSceneObjectSubType_Text)
        r = textRectangle(layer, viewportWidth, backingScaleFactor);

    float matrix[16];
    ZelShader shader = ZelSceneObject_getShader(layer);
    // A shader replaces any text rectangle with a square of side `ZelShader_getObjectScale`,
    // centred on the origin and taken through the matrix.
    if (shader)
    {
        ZelImage image = ZelShader_getUniform_ZelImage(shader, "texture");
        // A real-size textured layer uses a billboard matrix built from the image's pixel size,
        // the translation and the viewport. Any other layer uses its own transform.
        if (image && ZelSceneObject_isRealSize(layer))
        {
            ZelPoint2d first{0, 0};
            uint32_t vertexCount = 0;
            float *positions = nullptr;
            ZelMesh_getCPUBuffers(ZelSceneObject_getMesh(layer), &vertexCount, &positions, nullptr, nullptr, nullptr,
                                  nullptr, nullptr);
            // The first vertex's x and y go to the billboard. It stays at (0, 0) when the mesh has
            // no CPU positions.
            if (vertexCount && positions)
                first = ZelPoint2d{positions[0], positions[1]};
            ZelPoint3d at = ZelSceneObject_getTranslation(layer);
            ZelTransform_getBillboardMatrix(int64_t(image->pixelsWide), int64_t(image->pixelsHigh), image->scaleFactor,
                                            ZelSceneObject_shouldPreservePhysicalSize(layer), at.x, at.y,
                                            viewportWidth, int64_t(viewportHeight), backingScaleFactor, first, matrix);
        }
        else
            matrixOf(layer, matrix);
        float side = ZelShader_getObjectScale(shader);
        r = ZelTransform_transformRectangle(matrix, ZelRectangle_make(0, 0, side, side));
    }
    else
        matrixOf(layer, matrix);

    // Each child's rectangle is in this layer's coordinates, so it is taken through `matrix` into
    // the parent's. Children without extent are skipped, and the first child with extent replaces
    // a NaN rectangle.
    ZelListForeach_ZelSceneObject(ZelSceneObject_getChildObjects(layer), [&](ZelSceneObject child) {
        ZelRectangle c = ZelLayer_getBoundingRectangle(child, viewportWidth, viewportHeight, backingScaleFactor);
        c = ZelTransform_transformRectangle(matrix, c);
        if (std::isnan(c.center.x))
            return true;
        r = std::isnan(r.center.x) ? c : ZelRectangle_union(r, c);
        return true;
    });
    return r;
}

ZelLayer ZelLayer_setAnchor(ZelLayer layer, ZelAnchor anchor, int64_t viewportWidth, uint64_t viewportHeight,
                            float backingScaleFactor)
{
    if (!layer)
        return nullptr;
    // Anchor 5 decodes to horizontal 1 and vertical 1, which moves the copy by the centre and the
    // group back by the same centre. The layer is therefore returned as it is, with no copy.
    if (anchor == 5)
        return layer;

    // The caller's layer may be shared (a port's value, another group's child): move a copy.
    ZelLayer child = ZelSceneObject_copy(layer);
    ZelTransform placement = ZelSceneObject_getTransform(child);
    // With the transform cleared, the bounds are measured in the copy's own coordinates, not where
    // it was placed.
    ZelSceneObject_setTransform(child, ZelTransform_makeIdentity());
    ZelRectangle r = ZelLayer_getBoundingRectangle(child, viewportWidth, viewportHeight, backingScaleFactor);
    // When nothing has extent, a zero rectangle at the origin makes the anchoring a no-op.
    if (std::isnan(r.center.x))
        r = ZelRectangle_make(0, 0, 0, 0);

    ZelPoint2d offset = r.center;
    // The low two bits pick the horizontal side and the next two the vertical side. For example, a
    // rectangle with centre (1, 1) and size (4, 2) under anchor 0 gives offset (1 + 2, 1 − 1) =
    // (3, 0).
    int64_t horizontal = anchor & 3, vertical = (anchor >> 2) & 3;
    if (horizontal == 0)
        offset.x += r.size.x * 0.5f;
    else if (horizontal == 2)
        offset.x -= r.size.x * 0.5f;
    if (vertical == 0)
        offset.y -= r.size.y * 0.5f;
    else if (vertical == 2)
        offset.y += r.size.y * 0.5f;
    ZelSceneObject_translate(child, ZelPoint3d{offset.x, offset.y, 0});

    // Only the translation changes, dropping by the centre and losing its z. Rotation and scale of
    // the old placement stay on the group.
    placement.translation = ZelPoint3d{placement.translation.x - r.center.x, placement.translation.y - r.center.y, 0};
    ZelList_ZelSceneObject children = ZelListCreate_ZelSceneObject();
    ZelLayer group = ZelSceneObject_makeGroup(children, placement);
    ZelText name = ZelSceneObject_getName(layer);
    ZelSceneObject_setName(group, name);
    // A NULL name formats as an empty string, giving " (Child)".
    ZelSceneObject_setName(child, ZelText_makeWithoutCopying(ZelText_format("%s (Child)", name ? name : "")));
    ZelListAppendValue_ZelSceneObject(children, child);
    return group;
}
