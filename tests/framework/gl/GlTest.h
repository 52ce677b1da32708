#pragma once
// GL tests run on the surfaceless EGL platform, so they need no X server (a test process that
// already made its contexts on X11 keeps them; the tests work on either).
#include <gtest/gtest.h>

#include "ZelTestSupport.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelGlPool.h"

class GlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ZelGlContext_setPlatform(ZelGlContext_PlatformSurfaceless);
        if (ZelGlContext_getPlatform() == ZelGlContext_PlatformAutomatic)
            GTEST_SKIP() << "no OpenGL context could be made";
    }
};
