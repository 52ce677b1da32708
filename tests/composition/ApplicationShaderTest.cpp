// The application's own warp shader, as the top composition holds it, drawn by the shader-image
// node: it compiles as written, and traces the centre pixel through the mirror to the dome.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "ZelTestSupport.h"
#include "ZelWarpShaderTestSupport.h"
#include "node/zel.image/zel.image.h"
#include "tests/framework/gl/GlTest.h"

using ApplicationShader = GlTest;

TEST_F(ApplicationShader, CompilesAsWrittenAndSamplesThroughTheMirror)
{
    ASSERT_FALSE(ZelWarpShader_applicationText("MakeList9", "1").empty());
    ASSERT_NE(ZelWarpShader_applicationText("MakeList2", "1").find("mainImage"), std::string::npos);

    const unsigned n = 64;
    ZelImage pattern = ZelWarpShader_coordinatePattern(n);

    // The projector at the origin along +x, the mirror at (1, 0, -0.2) of radius 0.3, a dome of
    // radius 5; an odd size puts a pixel centre on the image's centre.
    std::string source = ZelWarpShader_applicationSource(ZelWarpShaderParameters());
    ZelText text = ZelText_make(source.c_str());
    ZelText_retain(text);
    ZelLogCapture log;
    zel_image_make_shadertoy2_Instance *instance = zel_image_make_shadertoy2__nodeInstanceInit(text);
    ZelRetain(instance);
    ZelImage image = nullptr;
    zel_image_make_shadertoy2__nodeInstanceEvent(&instance, text, false, 0, pattern, nullptr, nullptr, nullptr, 641,
                                                 481, ZelImageColorDepth_32, ZelPoint2d{0, 0}, false, false, false,
                                                 &image);
    ZelImage_retain(image);
    EXPECT_TRUE(log.messages().empty()) << testing::PrintToString(log.messages());
    ASSERT_NE(image, nullptr);
    auto at = [&](uint64_t x, uint64_t y) {
        auto *p = reinterpret_cast<const float *>(ZelImage_getBuffer(image, GL_RGBA32F_ARB)) + (y * 641 + x) * 4;
        return std::array<float, 4>{p[2], p[1], p[0], p[3]};
    };
    EXPECT_NEAR(at(320, 240)[0], 0.5000f, 0.001f);
    EXPECT_NEAR(at(320, 240)[1], 0.5139f, 0.001f);
    EXPECT_EQ(at(0, 0), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(at(640, 480), (std::array<float, 4>{0, 0, 0, 1}));

    ZelImage_release(image);
    zel_image_make_shadertoy2__nodeInstanceFini(&instance);
    ZelRelease(instance);
    ZelText_release(text);
    ZelImage_release(pattern);
}
