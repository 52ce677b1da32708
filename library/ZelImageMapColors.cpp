/*
 * Recolours an image on the GPU. The colour list becomes a one-row texture with one premultiplied
 * texel per colour. The fragment shader samples that strip at each pixel's brightness and mixes
 * the result with the pixel by the amount. The image renderer draws it all into a new image of the
 * source's size and colour depth.
 */
#include "library/ZelImageMapColors.h"

#include <cmath>
#include <cstdlib>

#include "floor/ZelModule.h"
#include "library/ZelImageRenderer.h"
#include "type/ZelShader.h"

ZEL_MODULE(ZelImageMapColors,
           "{\"title\":\"ZelImageMapColors\",\"description\":\"Recolours an image through a gradient.\","
           "\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":[\"ZelImageRenderer\"]}")

namespace {

// The strip's first and last texels sit at brightness 0 and 1. A transparent pixel has no
// colour to take the brightness of: it stays transparent black. The strip's colour takes the
// pixel's alpha, so the mix stays premultiplied as the pixel is.
const char *const mapColorsFragmentSource =
    "#version 120\nuniform float gradientCount; uniform sampler2D image; uniform sampler2D gradientStrip; uniform "
    "float amount; varying vec2 fragmentTextureCoordinate; float brightness(vec3 col) { return 0.299*col.r + "
    "0.587*col.g + 0.114*col.b; } void main(void) { vec4 orig = texture2D(image, fragmentTextureCoordinate); if "
    "(orig.a <= 0.) { gl_FragColor = vec4(0.); return; } float lum = brightness(orig.rgb/orig.a); float "
    "gradientWidth = (1./gradientCount)/2.; lum = lum * (1.-gradientWidth*2.) + gradientWidth; vec4 color = "
    "texture2D(gradientStrip, vec2(clamp(lum, gradientWidth, 1.-gradientWidth), .5)); gl_FragColor = mix(orig, "
    "color * orig.a, amount); }";

// Turns a 0–1 channel into a byte by truncating value × 255, so 0.5 gives 127. Negatives and NaN
// (which fails the > 0 test) give 0, and anything above 1 gives 255.
uint8_t byteOf(double value)
{
    double truncated = std::trunc(value * 255);
    return uint8_t(!(truncated > 0) ? 0 : truncated > 255 ? 255 : truncated);
}

}  // namespace

ZelImage ZelImage_mapColors(ZelImage image, ZelList_ZelColor colors, ZelReal amount)
{
    uint64_t count = ZelListGetCount_ZelColor(colors);
    // With no image or no colours the input comes back as it is, not as a copy.
    if (!image || !count)
        return image;

    // One premultiplied texel per colour, in list order.
    auto *strip = static_cast<uint8_t *>(malloc(size_t(count) * 4));
    // Unlike the empty cases, a failed allocation returns NULL rather than the image.
    if (!strip)
    {
        ZelLogHere("Error: Couldn't allocate a strip of %llu colors.", (unsigned long long)count);
        return nullptr;
    }
    const ZelColor *list = ZelListGetData_ZelColor(colors);
    for (uint64_t i = 0; i < count; ++i)
    {
        const ZelColor &c = list[i];
        uint8_t *texel = strip + 4 * i;
        // Stored as blue, green, red, alpha to match GL_BGRA, with each colour channel scaled by
        // alpha: red 1 at alpha 0.5 gives 127.
        texel[0] = byteOf(double(c.a) * c.b);
        texel[1] = byteOf(double(c.a) * c.g);
        texel[2] = byteOf(double(c.a) * c.r);
        texel[3] = byteOf(c.a);
    }
    // The lambda frees the strip, so it is not freed here.
    ZelImage gradientStrip = ZelImage_makeFromBuffer(strip, GL_BGRA, count, 1, ZelImageColorDepth_8,
                                                     [](void *pixels) { free(pixels); });

    ZelShader shader = ZelShader_make("Map Image Colors Shader");
    ZelShader_retain(shader);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, mapColorsFragmentSource);
    ZelShader_setUniform_ZelImage(shader, "image", image);
    ZelShader_setUniform_ZelImage(shader, "gradientStrip", gradientStrip);
    // The shader takes half a texel as (1/count)/2. With 4 colours that is 0.125, so brightness 0
    // samples at 0.125 and 1 at 0.875, the centres of the first and last texels.
    ZelShader_setUniform_ZelReal(shader, "gradientCount", double(count));
    ZelShader_setUniform_ZelReal(shader, "amount", amount);
    ZelImage mapped = ZelImageRenderer_render(shader, unsigned(image->pixelsWide), unsigned(image->pixelsHigh),
                                              ZelImage_getColorDepth(image));
    ZelShader_release(shader);
    return mapped;
}
