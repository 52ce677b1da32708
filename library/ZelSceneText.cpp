/*
 * Builds a text scene object drawn as a unit quad whose placement encodes the anchor. It also
 * reads that anchor back from the quad's first vertex, and computes how far to shift the object so
 * that the anchored point of the rendered, scaled and rotated text stays at the origin.
 * ZelSceneText_make writes the encoding, ZelSceneText_getAnchor decodes it, and
 * ZelSceneText_getAnchorOffset combines the decoded anchor with the text image's corners.
 */
#include "library/ZelSceneText.h"

#include <algorithm>
#include <cmath>

#include "floor/ZelModule.h"
#include "library/ZelImageText.h"
#include "type/ZelMesh.h"

ZEL_MODULE(ZelSceneText, "{\"title\":\"ZelSceneText\",\"dependencies\":[\"ZelImageText\",\"ZelSceneObject\","
                         "\"ZelFont\",\"ZelMesh\"]}")

ZelSceneObject ZelSceneText_make(ZelText text, ZelFont font, ZelBoolean scaleWithScene, ZelReal wrapWidth,
                                 ZelAnchor anchor)
{
    ZelSceneObject object = ZelSceneObject_makeText(text, font, scaleWithScene, float(wrapWidth));

    float *positions, *textureCoordinates;
    uint32_t *elements;
    ZelMesh_allocateCPUBuffers(4, &positions, nullptr, &textureCoordinates, nullptr, 6, &elements);
    // The low two bits pick the horizontal part and the next two bits the vertical part; a 3 in
    // either gets the centre shift of 0. For anchor 6 (horizontal 2, vertical 1), dx is -0.5 and
    // dy is 0, so x spans -1..0 and y spans -0.5..0.5.
    int64_t horizontal = anchor & 3, vertical = (anchor >> 2) & 3;
    float dx = horizontal == 0 ? 0.5f : horizontal == 2 ? -0.5f : 0.f;
    float dy = vertical == 0 ? -0.5f : vertical == 2 ? 0.5f : 0.f;
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    const float texture[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        positions[i * 3 + 0] = corners[i][0] + dx;
        positions[i * 3 + 1] = corners[i][1] + dy;
        positions[i * 3 + 2] = 0;
        textureCoordinates[i * 2 + 0] = texture[i][0];
        textureCoordinates[i * 2 + 1] = texture[i][1];
    }
    // Two triangles, 2-0-1 and 1-3-2, cover the quad.
    const uint32_t order[6] = {2, 0, 1, 1, 3, 2};
    std::copy(order, order + 6, elements);
    ZelMesh mesh = ZelMesh_makeFromCPUBuffers(4, positions, nullptr, textureCoordinates, nullptr, 6, elements,
                                              ZelMesh_IndividualTriangles);
    ZelSceneObject_setMesh(object, mesh);
    return object;
}

ZelAnchor ZelSceneText_getAnchor(ZelSceneObject object)
{
    ZelMesh mesh = ZelSceneObject_getMesh(object);
    if (!mesh)
        return 5;
    uint32_t vertexCount = 0;
    float *positions = nullptr;
    ZelMesh_getCPUBuffers(mesh, &vertexCount, &positions, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!vertexCount || !positions)
        return 5;
    float x = positions[0], y = positions[1];
    // The first corner sits at (-0.5 + dx, -0.5 + dy). An x of 0, -0.5 or -1 decodes to 0, 1 or 2,
    // and a y of -1, -0.5 or 0 decodes to 0, 4 or 8. The result is therefore one of nine values,
    // and a stored 3 reads back as centre.
    ZelAnchor horizontal = ZelReal_areEqual(x, 0) ? 0 : ZelReal_areEqual(x, -0.5) ? 1 : 2;
    ZelAnchor vertical = ZelReal_areEqual(y, -1) ? 0 : ZelReal_areEqual(y, -0.5) ? 4 : 8;
    return horizontal | vertical;
}

ZelPoint2d ZelSceneText_getAnchorOffset(ZelSceneObject object, int32_t viewportWidth, int32_t backingScaleFactor,
                                        float verticalScale, float rotation, float)
{
    ZelAnchor anchor = ZelSceneText_getAnchor(object);
    if (anchor == 5)
        return ZelPoint2d{0, 0};
    ZelImageTextData data = ZelImage_getTextImageData(ZelSceneObject_getText(object), ZelSceneObject_getTextFont(object),
                                                      backingScaleFactor, verticalScale, rotation, false);
    if (!data)
        return ZelPoint2d{0, 0};
    ZelImageTextData_retain(data);
    // Scales the image corners from pixels to Zel units and flips their sign: with a viewport 800
    // wide, s is -0.0025, so a corner at x 100 becomes -0.25.
    float s = float(-2. / viewportWidth);
    ZelPoint2d c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = ZelPoint2d{data->corners[i].x * s, data->corners[i].y * s};
    ZelImageTextData_release(data);

    // Width and height are the larger span of the corner pairs 0–2 and 1–3, so they still hold
    // when the rotation changes which corners are extreme.
    float w = std::max(std::fabs(c[2].x - c[0].x), std::fabs(c[3].x - c[1].x));
    float h = std::max(std::fabs(c[2].y - c[0].y), std::fabs(c[3].y - c[1].y));
    auto plus = [](float a, float b) { return float(double(a) + double(b) / 2); };  // a + b / 2
    switch (anchor)
    {
    case 0:
        return ZelPoint2d{c[0].x, -c[0].y};
    case 1:
        return ZelPoint2d{plus((c[0].x + c[1].x) / 2, w), -(c[0].y + c[1].y) / 2};
    case 2:
        return ZelPoint2d{c[1].x + w, -c[1].y};
    case 4:
        return ZelPoint2d{(c[0].x + c[3].x) / 2, -plus((c[0].y + c[3].y) / 2, h)};
    case 6:
        return ZelPoint2d{(c[1].x + c[2].x) / 2 + w, -plus((c[1].y + c[2].y) / 2, h)};
    case 8:
        return ZelPoint2d{c[3].x, -(c[3].y + h)};
    case 9:
        return ZelPoint2d{plus((c[2].x + c[3].x) / 2, w), -((c[2].y + c[3].y) / 2 + h)};
    // Only anchor 10 (right-bottom) reaches this case: anchor 5 returned early, and the decoder
    // yields no other value.
    default:
        return ZelPoint2d{c[2].x + w, -(c[2].y + h)};
    }
}
