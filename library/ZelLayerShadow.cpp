/*
 * Builds a drop-shadowed image layer as a group. The image is mapped to the shadow colour and
 * blurred into a larger image. That shadow is placed at an offset of `shadowDistance` along
 * `shadowAngle` in the layer's own rotated and scaled frame, and is listed before the image layer.
 * Both public functions go through makeShadowed, the real-size one with rotation 0 and width 1.
 * Each temporary list and image is retained for as long as it is used here and released before
 * returning.
 */
#include "library/ZelLayerShadow.h"

#include <cmath>

#include "floor/ZelModule.h"
#include "library/ZelImageBlur.h"
#include "library/ZelImageMapColors.h"
#include "type/ZelShader.h"
#include "type/ZelTransform.h"
#include "type/list/ZelList_ZelColor.h"
#include "type/list/ZelList_ZelLayer.h"

ZEL_MODULE_LOG_NAME()

namespace {

/// The image in the shadow colour (its alpha kept), blurred with a gaussian of `blur` points and
/// grown so that the blur fits.
ZelImage makeShadowImage(ZelImage image, ZelColor color, double blur)
{
    // The colour list is retained only across the mapping call and released right after it.
    ZelList_ZelColor colors = ZelListCreate_ZelColor();
    ZelList_ZelColor_retain(colors);
    ZelListAppendValue_ZelColor(colors, color);
    ZelImage mapped = ZelImage_mapColors(image, colors, 1);
    ZelList_ZelColor_release(colors);
    if (!mapped)
        return nullptr;
    ZelImage_retain(mapped);
    ZelImageBlur blurrer = ZelImageBlur_make();
    ZelRetain(blurrer);
    ZelImage shadow = ZelImageBlur_blur(blurrer, mapped, nullptr, ZelImageBlur_Gaussian, true, blur, 1);
    // A radius of 0 gives the mapped image itself: keep it alive for the caller.
    ZelImage_retain(shadow);
    ZelRelease(blurrer);
    // The mapped image is released here. The retain taken on `shadow` belongs to the caller, which
    // releases it once the shadow layer is made.
    ZelImage_release(mapped);
    return shadow;
}

ZelLayer makeShadowed(ZelText name, ZelImage image, ZelPoint2d center, ZelReal rotation, ZelReal width, ZelReal alpha,
                      bool realSize, bool preservePhysicalSize, ZelColor shadowColor, ZelReal shadowBlur,
                      ZelReal shadowAngle, ZelReal shadowDistance)
{
    if (!image)
        return nullptr;
    // Degrees become radians, rounded through float. `width` scales both axes, so shadow offsets
    // are measured in layer widths.
    ZelTransform2d placement = ZelTransform2d_make(center, double(float(rotation * M_PI / 180)),
                                                   ZelPoint2d{float(width), float(width)});
    float matrix[16];
    ZelTransform_getMatrix(ZelTransform_makeFrom2d(placement), matrix);

    // The origin taken through a matrix made only of the centre, rotation and scale is the centre
    // itself, which is where the image layer goes.
    ZelPoint3d origin = ZelTransform_transformPoint(matrix, ZelPoint3d{0, 0, 0});
    ZelLayer imageLayer = ZelLayer_make(name, image, ZelPoint2d{origin.x, origin.y}, rotation, width, 0, alpha);
    ZelSceneObject_setRealSize(imageLayer, realSize);
    ZelSceneObject_setPreservePhysicalSize(imageLayer, preservePhysicalSize);

    ZelList_ZelLayer layers = ZelListCreate_ZelLayer();
    ZelList_ZelLayer_retain(layers);
    ZelImage shadowImage = makeShadowImage(image, shadowColor, shadowBlur);  // retained
    if (shadowImage)
    {
        // The offset (d cos a, d sin a) is scaled by width, rotated with the layer and moved to
        // its centre. For example, distance 0.1, angle 0, width 2, rotation 0 and centre (0, 0)
        // give (0.2, 0).
        float angle = float(shadowAngle * M_PI / 180);
        ZelPoint3d at = ZelTransform_transformPoint(
            matrix, ZelPoint3d{float(shadowDistance * std::cos(angle)), float(shadowDistance * std::sin(angle)), 0});
        // The blurred image is wider than the source, so the width grows by the pixel ratio to
        // keep the same scale. For example, a 100-pixel image grown to 120 pixels at width 2 gives
        // 2.4.
        double shadowWidth = width * double(shadowImage->pixelsWide) / double(image->pixelsWide);
        ZelLayer shadowLayer =
            ZelLayer_make(nullptr, shadowImage, ZelPoint2d{at.x, at.y}, rotation, shadowWidth, 0, alpha);
        ZelSceneObject_setRealSize(shadowLayer, realSize);
        ZelSceneObject_setPreservePhysicalSize(shadowLayer, preservePhysicalSize);
        ZelListAppendValue_ZelLayer(layers, shadowLayer);
        // This balances the retain taken in makeShadowImage.
        ZelImage_release(shadowImage);
    }
    else
        ZelLogHere("Error: couldn't draw the shadow of a %llux%llu image; the layer has none.",
                   (unsigned long long)image->pixelsWide, (unsigned long long)image->pixelsHigh);
    // The image layer is appended after any shadow, so in list order the shadow comes first.
    ZelListAppendValue_ZelLayer(layers, imageLayer);
    ZelLayer group = ZelLayer_makeGroup(layers, ZelTransform2d_makeIdentity());
    ZelList_ZelLayer_release(layers);
    return group;
}

}  // namespace

ZelLayer ZelLayer_makeWithShadow(ZelText name, ZelImage image, ZelPoint2d center, ZelReal rotation, ZelReal width,
                                 ZelReal alpha, ZelColor shadowColor, ZelReal shadowBlur, ZelReal shadowAngle,
                                 ZelReal shadowDistance)
{
    return makeShadowed(name, image, center, rotation, width, alpha, false, false, shadowColor, shadowBlur,
                        shadowAngle, shadowDistance);
}

ZelLayer ZelLayer_makeRealSizeWithShadow(ZelText name, ZelImage image, ZelPoint2d center, ZelReal alpha,
                                         ZelBoolean preservePhysicalSize, ZelColor shadowColor, ZelReal shadowBlur,
                                         ZelReal shadowAngle, ZelReal shadowDistance)
{
    return makeShadowed(name, image, center, 0, 1, alpha, true, preservePhysicalSize, shadowColor, shadowBlur,
                        shadowAngle, shadowDistance);
}
