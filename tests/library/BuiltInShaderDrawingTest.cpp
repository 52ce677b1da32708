// The lit built-in shaders drawn by the scene renderer: a cube and a quad in front of the default
// camera, lit by an ambient light alone (no highlights), show their colour or image.
#include <cstdlib>
#include <functional>
#include <vector>

#include "ZelSceneTestSupport.h"
#include "library/ZelSceneRenderer.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelCubemap.h"
#include "type/ZelShaderShaders.h"

using BuiltInShaderDrawing = GlTest;

namespace {

/// A retained 2 × 2 image of one opaque colour (BGRA bytes).
ZelImage solidImage(uint8_t b, uint8_t g, uint8_t r)
{
    auto *pixels = static_cast<uint8_t *>(malloc(16));
    for (int i = 0; i < 4; ++i)
    {
        pixels[4 * i] = b;
        pixels[4 * i + 1] = g;
        pixels[4 * i + 2] = r;
        pixels[4 * i + 3] = 255;
    }
    ZelImage image =
        ZelImage_makeFromBuffer(pixels, GL_BGRA, 2, 2, ZelImageColorDepth_8, [](void *p) { free(p); });
    ZelImage_retain(image);
    return image;
}

/// The centre pixel (r, g, b, a) of the object lit by a white ambient light at full brightness.
std::vector<int> centreOf(ZelSceneObject object)
{
    HeldObject scene(groupOf({object, ZelSceneObject_makeAmbientLight(ZelColor{1, 1, 1, 1}, 1)}));
    ZelSceneRenderer renderer = ZelSceneRenderer_make(1);
    ZelRetain(renderer);
    ZelSceneRenderer_regenerateProjectionMatrix(renderer, 16, 16);
    ZelSceneRenderer_setRootSceneObject(renderer, scene);
    ZelImage image = nullptr;
    ZelSceneRenderer_renderToImage(renderer, &image, ZelImageColorDepth_8, ZelMultisample_Off, nullptr, false);
    ZelImage_retain(image);
    std::vector<int> rgba;
    if (const unsigned char *p = image ? ZelImage_getBuffer(image, GL_BGRA) : nullptr)
    {
        p += 4 * (8 * 16 + 8);
        rgba = {p[2], p[1], p[0], p[3]};
    }
    ZelImage_release(image);
    ZelRelease(renderer);
    return rgba;
}

}  // namespace

TEST_F(BuiltInShaderDrawing, LitColorsAndImagesShowUnderAmbientLight)
{
    ZelImage green = solidImage(0, 255, 0), blue = solidImage(255, 0, 0);
    const ZelTransform ahead = translation(0, 0, -1);
    ZelCubemap cubemap = ZelCubemap_makeFromImages(blue, green, green, green, green, green);
    ZelCubemap_retain(cubemap);
    struct Case
    {
        const char *what;
        std::function<ZelSceneObject()> make;
        std::vector<int> rgba;
    };
    const Case cases[] = {
        {"colour cube", [&] { return ZelSceneObject_makeCube_ZelColor(ahead, ZelColor{1, 0, 0, 1}); }, {255, 0, 0, 255}},
        {"image cube", [&] { return ZelSceneObject_makeCube_ZelImage(ahead, green); }, {0, 255, 0, 255}},
        {"cubemap cube, front side", [&] { return ZelSceneObject_makeCube_ZelCubemap(ahead, cubemap); },
         {0, 0, 255, 255}},
        {"lit image quad",
         [&] {
             return ZelSceneObject_makeLitImage(green, ZelPoint3d{0, 0, -1}, ZelPoint3d{}, 1, 0, 1,
                                                ZelColor{1, 1, 1, 1}, 0.9);
         },
         {0, 255, 0, 255}},
    };
    for (const Case &c : cases)
    {
        std::vector<int> got = centreOf(c.make());
        ASSERT_EQ(got.size(), 4u) << c.what;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[size_t(i)], c.rgba[size_t(i)], 3) << c.what << " channel " << i;
    }
    ZelCubemap_release(cubemap);
    ZelImage_release(green);
    ZelImage_release(blue);
}
