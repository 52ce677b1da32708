// The calibration shader as the composition holds it, against a reference of the same
// computation in double precision: every pixel of a rendering by the shader-image node, for
// several geometries and back fades, is the pattern's colour at the fisheye point that the
// reference finds (or opaque black where the reference finds none), dimmed as the reference's
// back fade says.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "ZelTestSupport.h"
#include "ZelWarpReference.h"
#include "ZelWarpShaderTestSupport.h"
#include "node/zel.image/zel.image.h"
#include "tests/framework/gl/GlTest.h"

using namespace ZelWarpReference;

TEST(WarpShaderReference, TracesTheCentreRayAndFadesTheBackAsStated)
{
    // The projector at the origin along +x, throw 1; the mirror at (1, 0, -0.2), radius 0.3;
    // the dome of radius 5.
    const ZelWarpShaderParameters parameters;
    std::optional<Trace> centre = trace(parameters, 320, 240, 640, 480);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->mirror.x, 0.7764, 5e-5);
    EXPECT_NEAR(centre->mirror.z, 0, 5e-5);
    EXPECT_NEAR(centre->reflected.x, -0.1111, 5e-5);
    EXPECT_NEAR(centre->reflected.z, 0.9938, 5e-5);
    EXPECT_NEAR(centre->dome.x, 0.2179, 5e-5);
    EXPECT_NEAR(centre->dome.z, 4.9952, 5e-5);
    EXPECT_NEAR(centre->u, 0.5000, 5e-5);
    EXPECT_NEAR(centre->v, 0.5139, 5e-5);
    for (auto [x, y] : {std::pair{0.5, 0.5}, {639.5, 0.5}, {0.5, 479.5}, {639.5, 479.5}})
        EXPECT_FALSE(trace(parameters, x, y, 640, 480)) << "a corner misses the mirror";

    struct Fade
    {
        int type;
        double x, brightness;
    };
    for (const Fade &fade : {Fade{4, 4.5, 0.8}, {9, 4.0, 0.4}, {1, 5.0, 0}, {1, 7.0, 0}, {1, 4.6875, 1},
                             {0, 4.9, 1}, {10, 4.9, 1}, {5, 4.75, 0}, {7, 3.75, 1}})
        EXPECT_NEAR(backFade(fade.type, 5, fade.x), fade.brightness, 1e-12) << fade.type << " at " << fade.x;
}

using WarpShader = GlTest;

TEST_F(WarpShader, EveryPixelIsThePatternWhereTheReferenceFindsTheDome)
{
    const unsigned n = 64;
    ZelImage pattern = ZelWarpShader_coordinatePattern(n);

    ZelWarpShaderParameters plain, fadedOut, fadedNear, tilted, turned;
    fadedOut.backfade = 9;
    fadedNear.backfade = 4;
    tilted.projectorTilt = 12.4, tilted.domeTilt = 30, tilted.lensShift = 0.1, tilted.throwRatio = 1.5;
    turned.projectorDirection = -1, turned.projectorX = 1.1, turned.mirrorX = 0, turned.mirrorZ = 0.2,
    turned.domeflip = -1, turned.yzcut = 3, turned.xycut = 0.5;
    struct Case
    {
        const char *name;
        ZelWarpShaderParameters parameters;
        size_t minimumLit;  // pixels the reference finds on the dome, at least
    };
    const unsigned w = 161, h = 121;
    for (const Case &c : {Case{"plain", plain, 2000}, {"back fade 9", fadedOut, 2000}, {"back fade 4", fadedNear, 2000},
                          {"tilted", tilted, 500}, {"turned", turned, 100}})
    {
        SCOPED_TRACE(c.name);
        std::string source = ZelWarpShader_applicationSource(c.parameters);
        ZelText text = ZelText_make(source.c_str());
        ZelText_retain(text);
        ZelLogCapture log;
        zel_image_make_shadertoy2_Instance *instance = zel_image_make_shadertoy2__nodeInstanceInit(text);
        ZelRetain(instance);
        ZelImage image = nullptr;
        zel_image_make_shadertoy2__nodeInstanceEvent(&instance, text, false, 0, pattern, nullptr, nullptr, nullptr, w,
                                                     h, ZelImageColorDepth_32, ZelPoint2d{0, 0}, false, false, false,
                                                     &image);
        ZelImage_retain(image);
        EXPECT_TRUE(log.messages().empty()) << testing::PrintToString(log.messages());
        ASSERT_NE(image, nullptr);
        const float *rgba = reinterpret_cast<const float *>(ZelImage_getBuffer(image, GL_RGBA32F_ARB));
        ASSERT_NE(rgba, nullptr);

        size_t lit = 0, faded = 0, mismatched = 0;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x)
            {
                const float *p = rgba + (size_t(y) * w + x) * 4;
                const std::array<double, 4> got{p[2], p[1], p[0], p[3]};
                std::optional<Trace> t = trace(c.parameters, x + 0.5, y + 0.5, w, h);
                std::array<double, 4> want{0, 0, 0, 1};
                if (t)
                {
                    // A linearly filtered gradient gives back the coordinate, inside the outer
                    // half texels.
                    const double lo = 0.5 / n, hi = 1 - 0.5 / n;
                    want = {std::clamp(t->u, lo, hi) * t->brightness, std::clamp(t->v, lo, hi) * t->brightness, 0,
                            1};
                    ++lit;
                    faded += t->brightness < 0.999;
                }
                bool same = true;
                for (int k = 0; k < 4; ++k)
                    same = same && std::fabs(got[k] - want[k]) < 2e-3;
                // Pixels on an edge (the mirror's rim, a cut, the horizon) may fall either way in
                // single precision.
                mismatched += !same;
            }
        EXPECT_GE(lit, c.minimumLit);
        EXPECT_LE(mismatched, lit / 100 + 10) << "of " << lit << " pixels on the dome";
        if (c.parameters.backfade)
        {
            EXPECT_GT(faded, lit / 50) << "the back fade darkens part of the image";
        }

        ZelImage_release(image);
        zel_image_make_shadertoy2__nodeInstanceFini(&instance);
        ZelRelease(instance);
        ZelText_release(text);
    }
    ZelImage_release(pattern);
}
