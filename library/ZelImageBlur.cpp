/*
 * Blurs images on the GPU through two fragment shaders owned by a blur object: a weighted-tap
 * shader for gaussian, linear, box, directional, zoom and radial blurs, and a disc shader. A
 * weight table computed on the CPU, a one-row 32-bit luminance image, sets how far weighted taps
 * reach and how far expanded output grows on each side. Separable blurs render twice: across into
 * an intermediate image, then down from it. Directional, radial and disc blurs render once. The
 * shaders are shared between calls, so each call sets its uniforms before rendering, and each
 * result takes the source's wrap mode.
 */
#include "library/ZelImageBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "floor/ZelModule.h"
#include "library/ZelImageBlurInternal.h"
#include "library/ZelImageRenderer.h"
#include "type/ZelShader.h"

ZEL_MODULE(ZelImageBlur,
           "{\"title\":\"ZelImageBlur\",\"description\":\"Blurs images: gaussian, linear, box, disc, directional "
           "and radial.\",\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":[\"ZelImageRenderer\","
           "\"ZelShader\"]}")


namespace {

// Caps each weight table at 16384 entries. This bounds the table texture's width, the shader's tap
// loop and how far expanded output grows.
constexpr uint64_t maximumWeightCount = 16384;

#define ZEL_BLUR_HEADER                                                                                         \
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" \n#include \"ZelGlslRandom.glsl\" \n#include "              \
    "\"ZelGlslHsl.glsl\" "

/// Reads the source at a coordinate of the grown output; outside the source (when there is an
/// inset) transparent black.
#define ZEL_BLUR_SAMPLE_INSET                                                                                   \
    "vec4 sampleInset(vec2 uv) { if (inset > 0.) if (uv.x < 0. || uv.y < 0. || uv.x > 1. || uv.y > 1.) return " \
    "vec4(0.); return ZelGlsl_sample(texture, uv); } "

/// Taps along `direction` (both ways by symmetry), or around `center` when radial, weighted by the
/// table; the sum is divided by the weights used.
const char *const blurFragmentSource =
    ZEL_BLUR_HEADER
    "varying vec2 fragmentTextureCoordinate; uniform sampler2D texture; uniform sampler2D gaussianWeights; uniform "
    "float aspectRatio; uniform sampler2D mask; uniform bool hasMask; uniform float width; uniform float height; "
    "uniform float inset; uniform int gaussianWeightCount; uniform float quality; uniform bool radial; uniform int "
    "symmetry; uniform bool zoom; uniform vec2 center; uniform vec2 direction; float gaussianWeight(int x) { return "
    "texture2D(gaussianWeights, vec2((x + .5)/float(gaussianWeightCount), .5)).r; } " ZEL_BLUR_SAMPLE_INSET
    "void main(void) { vec2 uv = fragmentTextureCoordinate; uv.x = (uv.x - inset/width) * width/(width "
    "-inset*2.); uv.y = (uv.y - inset/height) * height/(height-inset*2.); vec2 dir = direction; if (zoom) dir *= "
    "uv - center; float scale = 1.; if (hasMask) { vec4 maskColor = ZelGlsl_sample(mask, uv); scale = "
    "ZelGlsl_rgbToHsl(maskColor.rgb).z; dir *= scale; } int iterations = int(ceil(float(gaussianWeightCount) * "
    "quality)); vec2 fuzz = vec2(0.); if (quality < .75) { fuzz = ZelGlsl_random2D2D(uv); if (symmetry == 0) fuzz "
    "*= .5; if (symmetry == 1) fuzz *= -.5; else if (symmetry == 2) fuzz -= vec2(.5, .5); fuzz *= dir * "
    "float(gaussianWeightCount) * 2. / float(1 + iterations); } float mixSum = gaussianWeight(0); vec4 colorSum = "
    "sampleInset(uv + fuzz) * mixSum; if (radial) { vec2 n = uv - center; n.y /= aspectRatio; float dist = "
    "distance(uv, center) * direction.x * scale; for (int i = 1; i < iterations; i++) { int is = int(float(i) / "
    "quality); float gw = gaussianWeight(is); if (symmetry == 0 || symmetry == 2) { float c = "
    "cos(float(is)*dist); float s = sin(float(is)*dist); vec2 v = vec2(n.x*c - n.y*s, n.x*s + n.y*c); v.y *= "
    "aspectRatio; colorSum += sampleInset(v + center + fuzz) * gw; mixSum += gw; } if (symmetry == 1 || symmetry "
    "== 2) { float c = cos(-float(is)*dist); float s = sin(-float(is)*dist); vec2 v = vec2(n.x*c - n.y*s, n.x*s + "
    "n.y*c); v.y *= aspectRatio; colorSum += sampleInset(v + center + fuzz) * gw; mixSum += gw; } } } else { for "
    "(int i = 1; i < iterations; i++) { int is = int(float(i) / quality); float gw = gaussianWeight(is); if "
    "(symmetry == 0 || symmetry == 2) { colorSum += sampleInset(uv + dir * float(is) + fuzz) * gw; mixSum += gw; "
    "} if (symmetry == 1 || symmetry == 2) { colorSum += sampleInset(uv - dir * float(is) + fuzz) * gw; mixSum += "
    "gw; } } } gl_FragColor = colorSum / mixSum; }";

/// A square of taps mirrored into the four quadrants, weighted by a disc whose edge is softened
/// over one output pixel (written with ordered edges: smoothstep leaves reversed ones undefined).
const char *const discBlurFragmentSource =
    ZEL_BLUR_HEADER
    "varying vec2 fragmentTextureCoordinate; uniform sampler2D texture; uniform sampler2D gaussianWeights; uniform "
    "float aspectRatio; uniform sampler2D mask; uniform bool hasMask; uniform float width; uniform float height; "
    "uniform float inset; uniform float radius; uniform float quality; " ZEL_BLUR_SAMPLE_INSET
    "void main(void) { vec2 uv = fragmentTextureCoordinate; float delta = fwidth(uv.x) * width/2.; uv.x = (uv.x - "
    "inset/width) * width/(width -inset*2.); uv.y = (uv.y - inset/height) * height/(height-inset*2.); float "
    "maskedRadius = radius; if (hasMask) { vec4 maskColor = ZelGlsl_sample(mask, uv); float maskAmount = "
    "ZelGlsl_rgbToHsl(maskColor.rgb).z; maskedRadius *= maskAmount; } vec2 fuzz = vec2(0.); if (quality < .75) "
    "fuzz = (ZelGlsl_random2D2D(uv) - vec2(.5,.5)) * (.75 - quality) * maskedRadius / vec2(width, height) / .75; "
    "int pixelRadius = int(ceil(maskedRadius*quality)); vec4 colorSum = vec4(0.); float mixSum = 0.; for (int x = "
    "0; x <= pixelRadius; ++x) for (int y = 0; y <= pixelRadius; ++y) { float dist = length(vec2(x,y) / quality); "
    "float f = delta > 0. ? 1. - smoothstep(maskedRadius - delta, maskedRadius + delta, dist) : step(dist, "
    "maskedRadius); float sx = (float(x) / quality)/width; float sy = (float(y) / quality)/height; vec4 s = "
    "vec4(0.); s += sampleInset(uv + vec2( sx, sy) + fuzz); mixSum += f; if (x > 0) { s += sampleInset(uv + "
    "vec2(-sx, sy) + fuzz); mixSum += f; } if (y > 0) { s += sampleInset(uv + vec2( sx,-sy) + fuzz); mixSum += f; "
    "} if (x > 0 && y > 0) { s += sampleInset(uv + vec2(-sx,-sy) + fuzz); mixSum += f; } colorSum += s * f; } "
    "gl_FragColor = colorSum / mixSum; }";

// Runs when the registered blur is freed: it releases the reference each shader got in makeShader,
// then deletes the object.
void freeBlur(ZelImageBlur blur)
{
    ZelShader_release(blur->blurShader);
    ZelShader_release(blur->discBlurShader);
    delete blur;
}

// The retain gives the blur object its own reference, which freeBlur releases; only a fragment
// source is supplied.
ZelShader makeShader(const char *name, const char *fragmentSource)
{
    ZelShader shader = ZelShader_make(name);
    ZelShader_retain(shader);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, fragmentSource);
    return shader;
}

double clampTo(double value, double low, double high)
{
    // The first test is written negated so NaN falls to low. For example, clampTo(NaN, 0, 1) is 0
    // and clampTo(1.5, 0, 1) is 1.
    return !(value > low) ? low : value > high ? high : value;
}

/// What every pass of the blur shader is given, with the pass's own source, inset and direction.
struct Pass
{
    ZelImage source;
    double inset;
    ZelPoint2d direction;
};

/// The output of a blur: the image grown by the table's reach on every side when expanding.
struct Output
{
    // Pixels added on each side: the table's length minus one when expanding, else 0.
    double inset;
    uint64_t width, height;
};

Output outputFor(ZelImage image, ZelImage weights, bool expandBounds)
{
    // Example: an 11-entry table on a 100x80 image with expandBounds gives an inset of 10 and a
    // 120x100 output; without expandBounds the output stays 100x80.
    double inset = expandBounds && weights ? double(weights->pixelsWide - 1) : 0;
    return Output{inset, image->pixelsWide + 2 * uint64_t(inset), image->pixelsHigh + 2 * uint64_t(inset)};
}

/// Sets what every blur-shader pass shares; the source goes first, so the result takes its scale.
void setCommonUniforms(ZelShader shader, ZelImage source, ZelImage mask, ZelImage weights, const Output &output,
                       double quality, bool expandBounds)
{
    ZelShader_setUniform_ZelImage(shader, "texture", source);
    ZelShader_setUniform_ZelReal(shader, "inset", output.inset);
    ZelShader_setUniform_ZelReal(shader, "width", double(output.width));
    ZelShader_setUniform_ZelReal(shader, "height", double(output.height));
    ZelShader_setUniform_ZelImage(shader, "mask", mask);
    ZelShader_setUniform_ZelBoolean(shader, "hasMask", mask != nullptr);
    ZelShader_setUniform_ZelImage(shader, "gaussianWeights", weights);
    // The shader reads entry x at the texel centre, (x + 0.5) / count, and loops ceil(count ×
    // quality) times, the centre being the first. With count 20 and quality 0.5 there are 10
    // iterations, reading entries 2, 4 and so on up to 18.
    ZelShader_setUniform_ZelInteger(shader, "gaussianWeightCount", weights ? int64_t(weights->pixelsWide) : 0);
    // Quality is held between 0 and 1. At 0 the loop runs no iterations and only the centre tap is
    // read; below 0.75 the taps are shifted by a random jitter per fragment.
    ZelShader_setUniform_ZelReal(shader, "quality", clampTo(quality, 0, 1));
    // Reset on every call so a previous radial, zoom or one-sided pass does not carry over: plain
    // taps on both sides.
    ZelShader_setUniform_ZelBoolean(shader, "radial", false);
    ZelShader_setUniform_ZelInteger(shader, "symmetry", 2);
    ZelShader_setUniform_ZelBoolean(shader, "zoom", false);
    // With expanded bounds the margins sample as transparent black, so the shader is marked
    // transparent.
    ZelShader_setTransparent(shader, expandBounds);
}

ZelImage render(ZelShader shader, const Output &output, ZelImage image)
{
    // The source image supplies only its color depth; the size is the output's.
    return ZelImageRenderer_render(shader, unsigned(output.width), unsigned(output.height),
                                   ZelImage_getColorDepth(image));
}

/// The result takes the image's wrap mode.
ZelImage finish(ZelImage result, ZelImage image)
{
    if (result)
        ZelImage_setWrapMode(result, ZelImage_getWrapMode(image));
    return result;
}

/// The weight table for the blur, held for the call; NULL when none could be made.
ZelImage heldWeights(int64_t shape, double radiusInPixels)
{
    // Retained so the table lives through the render; every caller releases it once rendering is
    // done.
    ZelImage weights = ZelImageBlur_calculateWeights(shape, radiusInPixels);
    ZelImage_retain(weights);
    return weights;
}

bool blursNothing(ZelImage image, ZelReal radius)
{
    // Written negated so that a NaN radius, like a null image, also counts as no blur.
    return !image || !(radius >= 0.0001);
}

}  // namespace

ZelImageBlur ZelImageBlur_make(void)
{
    auto blur = new _ZelImageBlur{makeShader("Blur Shader", blurFragmentSource),
                                  makeShader("Disc Blur Shader", discBlurFragmentSource)};
    ZelRegister(blur, [](void *b) { freeBlur(static_cast<ZelImageBlur>(b)); }, "bi");
    return blur;
}

ZelImage ZelImageBlur_calculateWeights(int64_t shape, ZelReal radius)
{
    std::vector<float> weights;
    switch (shape)
    {
    case ZelImageBlur_Linear:
    {
        // Linear: the weights fall in a straight line over ceil(1.4 × radius + 1) entries. For
        // radius 5, s is 8, giving eight weights from 1, 0.875 down to 0.125.
        double s = radius * 1.4 + 1;
        uint64_t n = uint64_t(clampTo(std::ceil(s), 0, double(maximumWeightCount)));
        for (uint64_t i = 0; i < n; ++i)
            weights.push_back(float(1 - double(i) / s));
        break;
    }
    case ZelImageBlur_Box:
    case ZelImageBlur_Disc:
    {
        // Box and disc: equal weights over ceil(radius + 1) entries, with the last one taking the
        // radius's fraction. Radius 2.5 gives 1, 1, 1, 0.5, and radius 3 gives four ones. A radius
        // at or below -1 leaves the table empty.
        uint64_t n = uint64_t(clampTo(std::ceil(radius + 1), 0, double(maximumWeightCount)));
        double fraction = radius - std::floor(radius);
        for (uint64_t i = 0; i < n; ++i)
            weights.push_back(i + 1 < n || fraction == 0 ? 1.f : float(fraction));
        break;
    }
    default:
    {
        // Gaussian with a sigma of 0.6 × radius: weight(i) is the normal distribution's mass over
        // [i − 0.5, i + 0.5]. Summed over both sides of the centre, the weights come close to 1.
        double k = 1 / (radius * 0.6 * std::sqrt(2.));
        auto weight = [k](double i) { return (std::erf(k * (i + 0.5)) - std::erf(k * (i - 0.5))) / 2; };
        // The table ends at the first weight too small to show (1/2550). When even the centre is
        // that small (a radius of some 1700 pixels or more) every weight is, and that rule would
        // leave the centre alone: no blur. Such a table ends where the weights fall to 1/2550 of
        // the centre's instead.
        double centre = weight(0);
        // Example: radius 10 gives a centre weight near 0.066, above 1/2550, so the fixed
        // threshold applies.
        double smallest = centre > 1. / 2550 ? 1. / 2550 : centre / 2550;
        // Each weight is pushed before the test, so the table ends with the first weight at or
        // below the threshold, or at the 16384-entry cap.
        for (double previous = 1; previous > smallest && weights.size() < maximumWeightCount;)
        {
            previous = weight(double(weights.size()));
            weights.push_back(float(previous));
        }
        break;
    }
    }
    // An empty table, from a linear or box count clamped to 0, gives null.
    if (weights.empty())
        return nullptr;
    // The buffer is handed to the image, whose callback frees it; a failed allocation gives no
    // table.
    auto *table = static_cast<float *>(malloc(weights.size() * sizeof(float)));
    if (!table)
        return nullptr;
    std::copy(weights.begin(), weights.end(), table);
    return ZelImage_makeFromBuffer(table, GL_LUMINANCE, weights.size(), 1, ZelImageColorDepth_32,
                                   [](void *pixels) { free(pixels); });
}

ZelImage ZelImageBlur_blur(ZelImageBlur blur, ZelImage image, ZelImage mask, int64_t shape, bool expandBounds,
                           ZelReal radius, ZelReal quality)
{
    // The checks run in order: a null image gives null, nothing to blur gives the same image back,
    // and a null blur object gives null.
    if (!image)
        return nullptr;
    if (blursNothing(image, radius))
        return image;
    if (!blur)
        return nullptr;
    // Radius is in points, and the image's scale factor turns it into pixels: radius 3 on a
    // scale-2 image makes a 6-pixel table.
    double radiusInPixels = double(image->scaleFactor) * radius;
    ZelImage weights = heldWeights(shape, radiusInPixels);
    if (!weights)
        return nullptr;
    Output output = outputFor(image, weights, expandBounds);
    ZelImage result = nullptr;

    // The disc shader reads no weight table. The disc table still sets the inset,
    // ceil(radiusInPixels) pixels: 6 for 6, and 7 for 6.5.
    if (shape == ZelImageBlur_Disc)
    {
        ZelShader shader = blur->discBlurShader;
        ZelShader_setUniform_ZelImage(shader, "texture", image);
        ZelShader_setUniform_ZelReal(shader, "inset", output.inset);
        ZelShader_setUniform_ZelReal(shader, "width", double(output.width));
        ZelShader_setUniform_ZelReal(shader, "height", double(output.height));
        ZelShader_setUniform_ZelImage(shader, "mask", mask);
        ZelShader_setUniform_ZelBoolean(shader, "hasMask", mask != nullptr);
        ZelShader_setUniform_ZelReal(shader, "radius", radiusInPixels);
        // The disc shader divides by quality for every tap, the centre included, so quality is
        // kept at 0.01 or above.
        ZelShader_setUniform_ZelReal(shader, "quality", clampTo(quality, 0.01, 1));
        ZelShader_setTransparent(shader, expandBounds);
        result = render(shader, output, image);
    }
    else
    {
        ZelShader shader = blur->blurShader;
        setCommonUniforms(shader, image, mask, weights, output, quality, expandBounds);
        // First pass, across: one direction step is one source pixel in texture coordinates,
        // sampled on both sides.
        ZelShader_setUniform_ZelPoint2d(shader, "direction", ZelPoint2d{float(1. / double(image->pixelsWide)), 0});
        ZelImage across = render(shader, output, image);
        ZelImage_retain(across);
        if (across)
        {
            // The second pass reads the first, which already has the grown size.
            ZelShader_setUniform_ZelImage(shader, "texture", across);
            // The second pass, down, samples the intermediate edge to edge (inset 0). It steps one
            // pixel of the grown height.
            ZelShader_setUniform_ZelReal(shader, "inset", 0);
            ZelShader_setUniform_ZelPoint2d(shader, "direction", ZelPoint2d{0, float(1. / double(output.height))});
            result = render(shader, output, image);
            // Let go of the first pass here, not with the next call's uniforms.
            ZelShader_setUniform_ZelImage(shader, "texture", nullptr);
        }
        ZelImage_release(across);
    }
    // Released on every path after the table was made. If either pass failed, the result stays
    // null.
    ZelImage_release(weights);
    return finish(result, image);
}

ZelImage ZelImageBlur_blurDirectionally(ZelImageBlur blur, ZelImage image, ZelImage mask, int64_t shape,
                                        bool symmetric, bool expandBounds, ZelReal radius, ZelReal quality,
                                        ZelReal angle)
{
    if (!image)
        return nullptr;
    if (blursNothing(image, radius))
        return image;
    if (!blur)
        return nullptr;
    ZelImage weights = heldWeights(shape, double(image->scaleFactor) * radius);
    if (!weights)
        return nullptr;
    Output output = outputFor(image, weights, expandBounds);
    ZelShader shader = blur->blurShader;
    setCommonUniforms(shader, image, mask, weights, output, quality, expandBounds);
    // Symmetric taps go both ways; otherwise the shader samples only uv − direction × step,
    // against the direction.
    ZelShader_setUniform_ZelInteger(shader, "symmetry", symmetric ? 2 : 1);
    // The angle is in degrees. Each component is scaled by that axis's pixel size, so 0° steps one
    // pixel across and 90° one pixel along the height only.
    double radians = angle * M_PI / 180;
    ZelShader_setUniform_ZelPoint2d(shader, "direction",
                                    ZelPoint2d{float(std::cos(radians) / double(image->pixelsWide)),
                                               float(std::sin(radians) / double(image->pixelsHigh))});
    // A single pass; with expandBounds the output still grows on all four sides, though the blur
    // runs one way.
    ZelImage result = render(shader, output, image);
    ZelImage_release(weights);
    return finish(result, image);
}

ZelImage ZelImageBlur_blurRadially(ZelImageBlur blur, ZelImage image, ZelImage mask, int64_t shape,
                                   int64_t dispersion, int64_t symmetry, ZelPoint2d center, ZelReal radius,
                                   ZelReal quality, bool expandBounds)
{
    if (!image)
        return nullptr;
    if (blursNothing(image, radius))
        return image;
    if (!blur)
        return nullptr;
    // Radial dispersion rotates the taps around the centre with a doubled radius: radius 10 on a
    // scale-1 image makes a 20-pixel table. Any other dispersion gives the zoom blur.
    bool isRadial = dispersion == ZelImageBlur_Radial;
    double radiusInPixels = double(image->scaleFactor) * radius * (isRadial ? 2 : 1);
    ZelImage weights = heldWeights(shape, radiusInPixels);
    if (!weights)
        return nullptr;
    Output output = outputFor(image, weights, expandBounds);
    ZelShader shader = blur->blurShader;
    setCommonUniforms(shader, image, mask, weights, output, quality, expandBounds);
    ZelShader_setUniform_ZelBoolean(shader, "radial", isRadial);
    // Passed through unchecked: 0 taps one way, 1 the other way, and 2 both. Any other value
    // leaves only the centre tap.
    ZelShader_setUniform_ZelInteger(shader, "symmetry", symmetry);
    // Zoom is always on: the shader multiplies the step by the fragment's offset from the centre,
    // so the blur lengthens with distance and vanishes at the centre.
    ZelShader_setUniform_ZelBoolean(shader, "zoom", true);
    ZelShader_setUniform_ZelPoint2d(shader, "center", ZelShader_samplerCoordinatesFromZelCoordinates(center, image));
    float step = float(1. / double(image->pixelsWide));
    // For radial dispersion only the x component matters: the angle per tap is the distance from
    // the centre times this step times the mask's scale.
    ZelShader_setUniform_ZelPoint2d(shader, "direction", ZelPoint2d{step, step});
    ZelImage result = render(shader, output, image);
    ZelImage_release(weights);
    return finish(result, image);
}

ZelImage ZelImage_blur(ZelImage image, ZelReal radius)
{
    if (blursNothing(image, radius))
        return image;
    // A temporary blur object with its own two shaders, held for this call only: gaussian, no
    // mask, bounds not expanded, full quality.
    ZelImageBlur blur = ZelImageBlur_make();
    ZelRetain(blur);
    ZelImage result = ZelImageBlur_blur(blur, image, nullptr, ZelImageBlur_Gaussian, false, radius, 1);
    ZelRelease(blur);
    return result;
}
