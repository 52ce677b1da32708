#include "library/ZelLayerShadow.h"

#include <cmath>

#include "framework/ZelModule.h"
#include "library/ZelImageRenderer.h"
#include "type/ZelShader.h"
#include "type/ZelTransform.h"
#include "type/list/ZelList_ZelLayer.h"

ZEL_MODULE_LOG_NAME()

namespace {

// One pass of the shadow: a gaussian along `direction` (a step of one source texel), reading the
// source inset by `inset` pixels on every side (so the blur can spread past the image's edges),
// and, when `tint` is set, replacing each texel's colour by the shadow colour times its alpha.
// The weights are those of a gaussian of radius r pixels: w(i) = (erf(k (i + ½)) − erf(k (i − ½))) / 2
// with k = 1 / (0.6 √2 r), as many as stay above 1/2550.
const char *const shadowPassFragment =
    "#version 120\n"
    "varying vec2 fragmentTextureCoordinate;\n"
    "uniform sampler2D source;\n"
    "uniform float inset;\n"
    "uniform float width;\n"
    "uniform float height;\n"
    "uniform vec2 direction;\n"
    "uniform int weightCount;\n"
    "uniform float k;\n"
    "uniform bool tint;\n"
    "uniform vec4 shadowColor;\n"
    "float erfApprox(float x)\n"
    "{\n"
    "    float s = sign(x);\n"
    "    x = abs(x);\n"
    "    float t = 1. / (1. + 0.3275911 * x);\n"
    "    float y = 1. - (((((1.061405429 * t - 1.453152027) * t) + 1.421413741) * t - 0.284496736) * t\n"
    "                   + 0.254829592) * t * exp(-x * x);\n"
    "    return s * y;\n"
    "}\n"
    "float weight(int i) { float x = float(i); return (erfApprox(k * (x + .5)) - erfApprox(k * (x - .5))) * .5; }\n"
    "vec4 fetch(vec2 uv)\n"
    "{\n"
    "    if (uv.x < 0. || uv.y < 0. || uv.x > 1. || uv.y > 1.)\n"
    "        return vec4(0.);\n"
    "    vec4 c = texture2D(source, uv);\n"
    "    return tint ? shadowColor * c.a : c;\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    vec2 uv = fragmentTextureCoordinate;\n"
    "    uv.x = (uv.x - inset / width) * width / (width - inset * 2.);\n"
    "    uv.y = (uv.y - inset / height) * height / (height - inset * 2.);\n"
    "    float w0 = weight(0);\n"
    "    vec4 sum = fetch(uv) * w0;\n"
    "    float total = w0;\n"
    "    for (int i = 1; i < 16384; ++i)\n"
    "    {\n"
    "        if (i >= weightCount)\n"
    "            break;\n"
    "        float w = weight(i);\n"
    "        sum += (fetch(uv + direction * float(i)) + fetch(uv - direction * float(i))) * w;\n"
    "        total += 2. * w;\n"
    "    }\n"
    "    gl_FragColor = sum / total;\n"
    "}\n";

ZelImage renderPass(ZelImage source, double inset, uint64_t width, uint64_t height, ZelPoint2d direction,
                    int64_t weightCount, double k, bool tint, ZelColor color)
{
    ZelShader shader = ZelShader_make("Layer Shadow");
    ZelShader_retain(shader);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, shadowPassFragment);
    ZelShader_setTransparent(shader, true);
    ZelShader_setUniform_ZelImage(shader, "source", source);
    ZelShader_setUniform_ZelReal(shader, "inset", inset);
    ZelShader_setUniform_ZelReal(shader, "width", double(width));
    ZelShader_setUniform_ZelReal(shader, "height", double(height));
    ZelShader_setUniform_ZelPoint2d(shader, "direction", direction);
    ZelShader_setUniform_ZelInteger(shader, "weightCount", weightCount);
    ZelShader_setUniform_ZelReal(shader, "k", k);
    ZelShader_setUniform_ZelBoolean(shader, "tint", tint);
    ZelShader_setUniform_ZelColor(shader, "shadowColor", color);
    ZelImage image = ZelImageRenderer_render(shader, unsigned(width), unsigned(height), ZelImageColorDepth_8);
    ZelShader_release(shader);
    return image;
}

/// The image in the shadow colour (its alpha kept), blurred with a gaussian of `blur` points and
/// grown so that the blur fits: as many pixels on each side as the blur has weights less one.
ZelImage makeShadowImage(ZelImage image, ZelColor color, double blur)
{
    double radius = blur * image->scaleFactor;
    int64_t count = 1;
    double k = 1e6;
    if (radius >= 0.0001 && std::isfinite(radius))
    {
        k = 1 / (radius * 0.6 * std::sqrt(2.));
        double previous = 1;
        count = 0;
        while (previous > 1. / 2550 && count < 16384)
        {
            previous = (std::erf(k * (count + 0.5)) - std::erf(k * (count - 0.5))) / 2;
            ++count;
        }
    }
    uint64_t inset = uint64_t(count - 1);
    uint64_t width = image->pixelsWide + 2 * inset, height = image->pixelsHigh + 2 * inset;
    ZelImage across = renderPass(image, double(inset), width, height,
                                 ZelPoint2d{float(1. / double(image->pixelsWide)), 0}, count, k, true, color);
    if (!across)
        return nullptr;
    ZelImage_retain(across);
    ZelImage shadow = renderPass(across, 0, width, height, ZelPoint2d{0, float(1. / double(height))}, count, k, false,
                                 color);
    if (shadow)
        shadow->scaleFactor = image->scaleFactor;
    ZelImage_release(across);
    return shadow;
}

ZelLayer makeShadowed(ZelText name, ZelImage image, ZelPoint2d center, ZelReal rotation, ZelReal width, ZelReal alpha,
                      bool realSize, bool preservePhysicalSize, ZelColor shadowColor, ZelReal shadowBlur,
                      ZelReal shadowAngle, ZelReal shadowDistance)
{
    if (!image)
        return nullptr;
    ZelTransform2d placement = ZelTransform2d_make(center, double(float(rotation * M_PI / 180)),
                                                   ZelPoint2d{float(width), float(width)});
    float matrix[16];
    ZelTransform_getMatrix(ZelTransform_makeFrom2d(placement), matrix);

    ZelPoint3d origin = ZelTransform_transformPoint(matrix, ZelPoint3d{0, 0, 0});
    ZelLayer imageLayer = ZelLayer_make(name, image, ZelPoint2d{origin.x, origin.y}, rotation, width, 0, alpha);
    ZelSceneObject_setRealSize(imageLayer, realSize);
    ZelSceneObject_setPreservePhysicalSize(imageLayer, preservePhysicalSize);

    ZelList_ZelLayer layers = ZelListCreate_ZelLayer();
    ZelList_ZelLayer_retain(layers);
    ZelImage shadowImage = makeShadowImage(image, shadowColor, shadowBlur);
    if (shadowImage)
    {
        ZelImage_retain(shadowImage);
        float angle = float(shadowAngle * M_PI / 180);
        ZelPoint3d at = ZelTransform_transformPoint(
            matrix, ZelPoint3d{float(shadowDistance * std::cos(angle)), float(shadowDistance * std::sin(angle)), 0});
        double shadowWidth = width * double(shadowImage->pixelsWide) / double(image->pixelsWide);
        ZelLayer shadowLayer =
            ZelLayer_make(nullptr, shadowImage, ZelPoint2d{at.x, at.y}, rotation, shadowWidth, 0, alpha);
        ZelSceneObject_setRealSize(shadowLayer, realSize);
        ZelSceneObject_setPreservePhysicalSize(shadowLayer, preservePhysicalSize);
        ZelListAppendValue_ZelLayer(layers, shadowLayer);
        ZelImage_release(shadowImage);
    }
    else
        ZelLogHere("Error: couldn't draw the shadow of a %llux%llu image; the layer has none.",
                   (unsigned long long)image->pixelsWide, (unsigned long long)image->pixelsHigh);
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
