#pragma once
// What the text, scene-text, layer and rendered-layer tests share: the fixture (GL on the
// surfaceless platform, fonts pinned to DejaVu, the text cache emptied after each test), a font
// that holds its name, and pixels of an image as displayed.
#include <cstdint>
#include <vector>

#include "ZelFontTestSupport.h"
#include "library/ZelImageText.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelFont.h"

class TextTest : public GlTest
{
protected:
    void SetUp() override
    {
        ZelTest_pinFonts();
        GlTest::SetUp();
    }
    void TearDown() override
    {
        ZelImageTextCache_removeAll();
        for (ZelText t : texts)
            ZelText_release(t);
    }
    /// A text held until the test ends.
    ZelText text(const char *string)
    {
        ZelText t = ZelText_make(string);
        ZelText_retain(t);
        texts.push_back(t);
        return t;
    }

private:
    std::vector<ZelText> texts;
};

/// A font that holds a reference on its name for its lifetime.
class HeldFont
{
public:
    HeldFont(const char *name, double pointSize, ZelHorizontalAlignment alignment = ZelHorizontalAlignment_Left,
             double lineSpacing = 1, ZelColor color = ZelColor{1, 1, 1, 1})
        : font(ZelFont_make(name ? ZelText_make(name) : nullptr, pointSize, false, color, alignment, 1, lineSpacing))
    {
        ZelFont_retain(font);
    }
    HeldFont(const HeldFont &) = delete;
    HeldFont &operator=(const HeldFont &) = delete;
    ~HeldFont() { ZelFont_release(font); }
    operator ZelFont() const { return font; }

    ZelFont font;
};

/// The alpha byte of a pixel counted from the image's top-left corner as displayed (the image's
/// rows go bottom first).
inline int alphaAt(ZelImage image, uint64_t x, uint64_t yFromTop)
{
    const unsigned char *rgba = ZelImage_getBuffer(image, GL_RGBA);
    uint64_t row = image->pixelsHigh - 1 - yFromTop;
    return rgba[(row * image->pixelsWide + x) * 4 + 3];
}
