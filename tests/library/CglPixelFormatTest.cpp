/*
 * Checks the text given to CGL pixel-format attribute numbers and renderer ids, and the log that
 * compares two platform pixel formats. Numbers without a name come back as "unknown (n)". The
 * comparison writes a heading, then one line for each differing attribute or failed read, and
 * "\t(none)" when no attribute differs. ZelLogCapture collects these lines while it exists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "library/ZelCglPixelFormat.h"

TEST(CglPixelFormat, AttributeTexts)
{
    struct Case
    {
        int attribute;
        const char *text;
    } cases[] = {{1, "kCGLPFAAllRenderers"},
                 {12, "kCGLPFADepthSize"},
                 {99, "kCGLPFAOpenGLProfile"},
                 {101, "kCGLPFASupportsAutomaticGraphicsSwitching"},
                 {128, "kCGLPFAVirtualScreenCount"},
                 {2, "unknown (2)"},
                 {-7, "unknown (-7)"}};
    for (const Case &c : cases)
        EXPECT_EQ(ZelTest_take(ZelCglPixelFormat_getAttributeText(c.attribute)), c.text) << c.attribute;
}

// A renderer id is masked before lookup, so the low byte, bit 15 and the top byte are ignored; an
// unknown id is printed after masking, which shows 0x12345 as 0x2300.
TEST(CglPixelFormat, RendererTextsUseTheMatchingMask)
{
    struct Case
    {
        int id;
        const char *text;
    } cases[] = {{0x24500, "Intel HD 5000 (Iris)"},
                 {0x24508, "Intel HD 5000 (Iris)"},  // low byte masked away
                 {0x24500 | 0x8000, "Intel HD 5000 (Iris)"},  // bit 15 too
                 {0x1024500, "Intel HD 5000 (Iris)"},  // and the top byte
                 {0x20400, "Apple Software Renderer (GenericFloat)"},
                 {0x27f00, "Apple Silicon"},
                 {0x40000, "Mesa 3DFX"},
                 {0x21a05, "ATI Radeon HD 2xxx/4xxx"},
                 {0x12345, "unknown (0x2300)"}};
    for (const Case &c : cases)
        EXPECT_EQ(ZelTest_take(ZelCglRenderer_getText(c.id)), c.text) << std::hex << c.id;
}

// Formats made with the same arguments compare equal. A true first argument gives a depth size of
// 24 instead of 0, and that is the only difference logged.
TEST(CglPixelFormat, LogDiffNamesEveryDifferingAttribute)
{
    ZelGlPixelFormat plain = ZelGlContext_makePlatformPixelFormat(false, false, -1);
    ZelGlPixelFormat same = ZelGlContext_makePlatformPixelFormat(false, false, -1);
    ZelGlPixelFormat deep = ZelGlContext_makePlatformPixelFormat(true, false, -1);
    {
        // Each capture is scoped to its block, so the three comparisons' messages stay apart.
        ZelLogCapture log;
        ZelCglPixelFormat_logDiff(plain, same);
        EXPECT_EQ(log.messages(), (std::vector<std::string>{"CGLPixelFormat differences:", "\t(none)"}));
    }
    {
        ZelLogCapture log;
        ZelCglPixelFormat_logDiff(plain, deep);
        EXPECT_EQ(log.messages(), (std::vector<std::string>{"CGLPixelFormat differences:",
                                                            "\t              kCGLPFADepthSize: 0 vs 24"}));
    }
    {
        ZelLogCapture log;
        // A null second format makes each of the 40 attribute reads fail, from kCGLPFAAllRenderers
        // to kCGLPFAFullScreen, and a failed read is not logged as a difference.
        ZelCglPixelFormat_logDiff(plain, nullptr);
        std::vector<std::string> messages = log.messages();
        // The heading, one failed read per attribute, and no difference.
        EXPECT_EQ(messages.size(), 42u);
        if (messages.size() == 42u)
        {
            EXPECT_EQ(messages[1], "\tError retrieving PFA kCGLPFAAllRenderers: invalid pixel format");
            EXPECT_EQ(messages[40], "\tError retrieving PFA kCGLPFAFullScreen: invalid pixel format");
            EXPECT_EQ(messages[41], "\t(none)");
        }
    }
    // The test owns the three formats and releases them here.
    ZelRelease(plain);
    ZelRelease(same);
    ZelRelease(deep);
}
