/*
 * Rotates an image by a number of degrees by drawing it as a rotated layer in a scene renderer and
 * rendering that scene to a new image. Init makes and retains the renderer kept in the instance
 * context, each event replaces the renderer's root layer and renders it, and Fini releases it.
 * With expanded bounds, the output takes the size of the rotated bounding box from the dimensions
 * helper. The layer is then shrunk so the image keeps its pixel width inside that larger frame.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "node/zel.image/zel.image.h"
#include "type/ZelMultisample.h"
#include "type/ZelPoint3d.h"
#include "type/ZelSceneObject.h"

ZEL_NODE_MODULE(zel_image_rotate, "node/zel.image/zel.image.rotate",
                "{ \"title\" : \"Rotate Image\", \"keywords\" : [ \"spin\", \"90\", \"180\", \"flip\" ], "
                "\"version\" : \"1.0.2\", \"dependencies\" : [ \"ZelLayer\", \"ZelSceneRenderer\" ], \"node\" : { "
                "\"exampleCompositions\" : [ \"RotateImage.zel\" ] } }")

ZEL_NODE_CLASS(zel_image_rotate, "zel.image.rotate",
               ZelNodeFunction_nodeInstanceInit | ZelNodeFunction_nodeInstanceEvent | ZelNodeFunction_nodeInstanceFini,
               ZEL_IN("image", "ZelImage"), ZEL_IN("rotation", "ZelReal"), ZEL_IN("expandBounds", "ZelBoolean"),
               ZEL_OUT("rotatedImage", "ZelImage"))

void ZelImageRotate_getRotatedImageDimensions(int32_t width, int32_t height, int32_t *rotatedWidth,
                                              int32_t *rotatedHeight, float angle)
{
    // Three corners are rotated about the origin, and the box spans all four. Example: a 100×100
    // image at 45° (c = s ≈ 0.7071) maps to x from 0 to 141.4 and y from −70.7 to 70.7, giving
    // 141×141, since the spans are truncated toward zero, not rounded.
    const float corners[3][2] = {{float(width), 0}, {float(width), float(height)}, {0, float(height)}};
    double c = cos(double(angle)), s = sin(double(angle));
    // The origin is the fourth corner; NaN never replaces a bound (fmin and fmax keep the number).
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const auto &corner : corners)
    {
        float x = float(c * corner[0] + s * corner[1]);
        float y = float(c * corner[1] - s * corner[0]);
        minX = std::fmin(minX, x);
        maxX = std::fmax(maxX, x);
        minY = std::fmin(minY, y);
        maxY = std::fmax(maxY, y);
    }
    *rotatedWidth = int32_t(maxX - minX);
    *rotatedHeight = int32_t(maxY - minY);
}

zel_image_rotate_Context *zel_image_rotate__nodeInstanceInit(void)
{
    auto *context = static_cast<zel_image_rotate_Context *>(calloc(1, sizeof(zel_image_rotate_Context)));
    ZelNodeRegisterInstance(context, "context");
    context->sceneRenderer = ZelSceneRenderer_make(1);
    ZelRetain(context->sceneRenderer);
    return context;
}

void zel_image_rotate__nodeInstanceEvent(zel_image_rotate_Context **instance, ZelImage image, ZelReal rotation,
                                         ZelBoolean expandBounds, ZelImage *rotatedImage)
{
    zel_image_rotate_Context *context = *instance;
    if (!image || !context)
    {
        *rotatedImage = nullptr;
        return;
    }

    int32_t w = int32_t(image->pixelsWide), h = int32_t(image->pixelsHigh);
    // Without expanded bounds the layer spans the full 2-unit viewport, so the output keeps the
    // input's pixel size.
    double layerWidth = 2;
    if (expandBounds)
    {
        const float radiansPerDegree = float(M_PI / 180);
        float angle = float(rotation * double(radiansPerDegree));
        int32_t rotatedWidth = 0, rotatedHeight = 0;
        ZelImageRotate_getRotatedImageDimensions(w, h, &rotatedWidth, &rotatedHeight, angle);
        // A 0×0 image gives a zero span, and so does a non-finite rotation, because the bounds
        // stay 0 when every coordinate is NaN; in either case no image is produced.
        if (rotatedWidth <= 0 || rotatedHeight <= 0)
        {
            *rotatedImage = nullptr;
            return;
        }
        // The viewport is 2 units across its new width: the image keeps its native pixel width,
        // and its height follows from its aspect.
        layerWidth = 2. * double(image->pixelsWide) / double(rotatedWidth);
        w = rotatedWidth;
        h = rotatedHeight;
    }

    // The layer gets rotation as given, not the radians computed for the helper.
    ZelSceneObject layer = ZelSceneObject_makeImage(image, ZelPoint3d{0, 0, 0}, ZelPoint3d{0, 0, float(rotation)},
                                                    layerWidth, 0, 1);
    ZelSceneObject_setName(layer, ZelText_make("Rotated Image"));
    ZelSceneRenderer_setRootSceneObject(context->sceneRenderer, layer);
    ZelSceneRenderer_regenerateProjectionMatrix(context->sceneRenderer, unsigned(w), unsigned(h));
    ZelImage rotated = nullptr;
    // Rendered at the input's colour depth with 4× multisampling; the scale factor is then copied
    // from the input.
    ZelSceneRenderer_renderToImage(context->sceneRenderer, &rotated, ZelImage_getColorDepth(image), ZelMultisample_4,
                                   nullptr, false);
    if (rotated)
        rotated->scaleFactor = image->scaleFactor;
    *rotatedImage = rotated;
}

void zel_image_rotate__nodeInstanceFini(zel_image_rotate_Context **instance)
{
    zel_image_rotate_Context *context = *instance;
    if (!context)
        return;
    ZelRelease(context->sceneRenderer);
    context->sceneRenderer = nullptr;
}
