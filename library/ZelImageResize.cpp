/*
 * Resizes an image by drawing it through one of two small fragment shaders held by a resize
 * object, one for 2D textures and one for rectangle textures. placementFor turns the sizing mode
 * into an output size plus a scale and offset that the shader applies to texture coordinates.
 * ZelImageResize_resize stores these as uniforms on the chosen shader, renders through the image
 * renderer and then clears the texture uniform. Because the uniforms live on the object's shaders,
 * two calls sharing one object at once would overwrite each other's settings.
 */
#include "library/ZelImageResize.h"

#include <cstdlib>

#include "floor/ZelModule.h"
#include "library/ZelImageResizeInternal.h"
#include "library/ZelImageRenderer.h"
#include "type/ZelShader.h"

ZEL_MODULE(ZelImageResize,
           "{\"title\":\"ZelImageResize\",\"description\":\"Resizes images: stretch, fit, fill or proportional.\","
           "\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":[\"ZelImageRenderer\",\"ZelShader\"]}")


namespace {

// The image is sampled at (texture coordinate - offset) × scale; outside it, transparent black.
const char *const resize2DFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" varying vec2 fragmentTextureCoordinate; uniform sampler2D "
    "texture; uniform vec2 scale; uniform vec2 offset; bool outOfBounds(vec2 coord) { return coord.x < 0 || "
    "coord.x > 1 || coord.y < 0 || coord.y > 1; } void main(void) { vec2 uv = (fragmentTextureCoordinate - "
    "offset) * scale; gl_FragColor = outOfBounds(uv) ? vec4(0.,0.,0.,0.) : ZelGlsl_sample(texture, uv); }";

// Same placement as the 2D shader, but a rectangle sampler takes pixel coordinates, so the 0–1
// coordinate is multiplied by the "textureSize" uniform set in ZelImageResize_resize.
const char *const resizeRectFragmentSource =
    "#version 120\n\n#include \"ZelGlslAlpha.glsl\" varying vec2 fragmentTextureCoordinate; uniform sampler2DRect "
    "texture; uniform vec2 scale; uniform vec2 offset; uniform vec2 textureSize; bool outOfBounds(vec2 coord) { "
    "return coord.x < 0 || coord.x > 1 || coord.y < 0 || coord.y > 1; } void main(void) { vec2 uv = "
    "(fragmentTextureCoordinate - offset) * scale; gl_FragColor = outOfBounds(uv) ? vec4(0.,0.,0.,0.) : "
    "ZelGlsl_sampleRect(texture, uv * textureSize); }";

// Heap destructor registered in ZelImageResize_make; it gives back the one reference makeShader
// took on each shader.
void freeResize(ZelImageResize resize)
{
    ZelShader_release(resize->shader2D);
    ZelShader_release(resize->shaderRect);
    delete resize;
}

// Only the individual-triangles slot gets a source, and only a fragment source. The retain gives
// the resize object its own reference, which freeResize releases.
ZelShader makeShader(const char *name, const char *fragmentSource)
{
    ZelShader shader = ZelShader_make(name);
    ZelShader_retain(shader);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, fragmentSource);
    return shader;
}

/// What a sizing mode draws: the output size and how the image is placed in it.
struct Placement
{
    uint64_t width, height;
    ZelPoint2d scale, offset;
};

// Fit example: 1920×1080 into 320×320 gives sx≈0.1667 and sy≈0.2963, so scaleBy(true). That makes
// scale.y = 320/180 ≈ 1.778 and offset.y = (320−180)·0.5/320 = 0.21875, so the image fills rows
// 0.21875 to 0.78125 of the output.
Placement placementFor(ZelImage image, int64_t sizingMode, uint64_t W, uint64_t H)
{
    const uint64_t w = image->pixelsWide, h = image->pixelsHigh;
    const float sx = float(W) / float(w), sy = float(H) / float(h);
    Placement p{W, H, ZelPoint2d{1, 1}, ZelPoint2d{0, 0}};
    // Fit keeps the whole image along the side that is scaled less; fill covers along the other.
    auto scaleBy = [&](bool byWidth) {
        if (byWidth)
        {
            p.scale = ZelPoint2d{1, float(H) / (sx * float(h))};
            p.offset = ZelPoint2d{0, (float(H) - sx * float(h)) * 0.5f / float(H)};
        }
        else
        {
            p.scale = ZelPoint2d{float(W) / (sy * float(w)), 1};
            p.offset = ZelPoint2d{(float(W) - sy * float(w)) * 0.5f / float(W), 0};
        }
    };
    // Stretch and any unknown mode keep scale 1 and offset 0 at W×H, so the whole image maps onto
    // the output.
    switch (sizingMode)
    {
    case ZelImageResize_Fit:
        scaleBy(sy > sx);
        break;
    case ZelImageResize_Fill:
        scaleBy(sx > sy);
        break;
    // Example: 1920×1080 into 320×320 first clamps width to 320 and height to 320·1080/1920 = 180,
    // giving 320×180. An image already inside the box keeps its size, and integer truncation to 0
    // is raised to 1.
    case ZelImageResize_Proportional:
    {
        // Whole pixels, computed exactly.
        uint64_t width = w, height = h;
        if (width > W)
        {
            height = W * height / width;
            width = W;
        }
        if (height > H)
        {
            width = H * width / height;
            height = H;
        }
        p.width = width ? width : 1;
        p.height = height ? height : 1;
        break;
    }
    default:
        break;
    }
    return p;
}

}  // namespace

ZelImageResize ZelImageResize_make(void)
{
    auto resize = new _ZelImageResize{makeShader("Resize Image Shader", resize2DFragmentSource),
                                      makeShader("Resize Image Shader (Rect)", resizeRectFragmentSource)};
    ZelRegister(resize, [](void *r) { freeResize(static_cast<ZelImageResize>(r)); }, "ir");
    return resize;
}

ZelImage ZelImageResize_resize(ZelImage image, ZelImageResize resize, int64_t sizingMode, int64_t width,
                               int64_t height)
{
    // Zero or negative sizes are refused here, before they could become an output size.
    if (!image || !resize || width <= 0 || height <= 0)
        return nullptr;
    ZelShader shader;
    if (image->glTextureTarget == GL_TEXTURE_2D)
        shader = resize->shader2D;
    else if (image->glTextureTarget == GL_TEXTURE_RECTANGLE)
    {
        shader = resize->shaderRect;
        ZelShader_setUniform_ZelPoint2d(shader, "textureSize",
                                        ZelPoint2d{float(image->pixelsWide), float(image->pixelsHigh)});
    }
    else
    {
        char *name = ZelGl_stringForConstant(GLenum(image->glTextureTarget));
        ZelLogHere("Error: Unknown texture target %s.", name ? name : "");
        free(name);
        return nullptr;
    }
    // The width and height are known positive at this point, so the casts to uint64_t keep their
    // values.
    Placement p = placementFor(image, sizingMode, uint64_t(width), uint64_t(height));
    // Proportional can only shrink the image, but stretch, fit and fill output the requested size
    // as it is, so this is where an oversized request is caught.
    if (p.width > UINT16_MAX || p.height > UINT16_MAX)
    {
        ZelLogHere("Error: %llux%llu pixels is larger than a texture can be.", (unsigned long long)p.width,
                   (unsigned long long)p.height);
        return nullptr;
    }
    ZelShader_setUniform_ZelImage(shader, "texture", image);
    ZelShader_setUniform_ZelPoint2d(shader, "scale", p.scale);
    ZelShader_setUniform_ZelPoint2d(shader, "offset", p.offset);
    // Only fit can sample outside the image and leave transparent bars, so only fit marks the
    // shader transparent.
    ZelShader_setTransparent(shader, sizingMode == ZelImageResize_Fit);
    // The output keeps the source image's colour depth.
    ZelImage result =
        ZelImageRenderer_render(shader, unsigned(p.width), unsigned(p.height), ZelImage_getColorDepth(image));
    // The resize object does not keep the image alive after the call.
    ZelShader_setUniform_ZelImage(shader, "texture", nullptr);
    return result;
}
