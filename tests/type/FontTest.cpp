/*
 * Checks the font value: reading JSON with missing keys, writing every key in a fixed order,
 * summaries, equality with a tolerance against a strict order, and retain and release acting on
 * the name text only. fontFromJson reads through readJsonText, which lets go of the parsed JSON
 * after reading; named builds fonts that differ only in name and size.
 */
#include <json-c/json.h>

#include <cmath>
#include <string>

#include "GeometryTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelFont.h"

namespace {

ZelFont fontFromJson(const char *json)
{
    return readJsonText(json, ZelFont_makeFromJson);
}

ZelFont named(const char *name, ZelReal pointSize)
{
    // Fixed fields: no underline, the all-ones colour, left alignment and both spacings 1.
    return ZelFont_make(ZelText_make(name), pointSize, false, ZelColor{1, 1, 1, 1}, ZelHorizontalAlignment_Left, 1, 1);
}

}  // namespace

TEST(Font, AbsentKeysGiveLeftAlignedZeroPointFontUnlikeTheDefault)
{
    // Absent JSON, an array and a bare string read like {}: no name, 0 points, the all-ones
    // colour, left alignment and spacings of 1, which differs from the default font.
    for (const char *json : {"{}", static_cast<const char *>(nullptr), "[18]", "\"Helvetica\""})
    {
        SCOPED_TRACE(json ? json : "NULL");
        ZelFont font = fontFromJson(json);
        EXPECT_EQ(font.fontName, nullptr);
        EXPECT_EQ(font.pointSize, 0);
        EXPECT_EQ(font.underline, 0u);
        EXPECT_TRUE(ZelColor_areEqual(font.color, ZelColor{1, 1, 1, 1}));
        EXPECT_EQ(font.alignment, ZelHorizontalAlignment_Left);
        EXPECT_EQ(font.characterSpacing, 1);
        EXPECT_EQ(font.lineSpacing, 1);
        EXPECT_FALSE(ZelFont_areEqual(font, ZelFont_makeDefault()));
    }
    // Anything but "center" and "right" is left.
    EXPECT_EQ(fontFromJson("{\"alignment\":\"middle\"}").alignment, ZelHorizontalAlignment_Left);
    EXPECT_EQ(fontFromJson("{\"alignment\":\"right\"}").alignment, ZelHorizontalAlignment_Right);
}

TEST(Font, JsonWritesEveryKeyInOrderAndReadsBackTheSameFont)
{
    ZelFont defaultFont = ZelFont_makeDefault();
    std::string text = ZelTest_take(ZelFont_getString(defaultFont));
    EXPECT_EQ(text.rfind("{\"fontName\":null,\"pointSize\":18", 0), 0u) << text;
    // Each key must appear at or after the one before it, which pins the written order.
    size_t previous = 0;
    for (const char *key : {"\"fontName\"", "\"pointSize\"", "\"underline\"", "\"color\"", "\"alignment\"",
                            "\"characterSpacing\"", "\"lineSpacing\""})
    {
        size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GE(at, previous) << key;
        previous = at;
    }
    EXPECT_NE(text.find("\"alignment\":\"center\""), std::string::npos);
    // The default writes a null name, 18 points and center alignment, and reading that text back
    // gives an equal font.
    EXPECT_TRUE(ZelFont_areEqual(fontFromJson(text.c_str()), defaultFont));

    // A name is kept as given, installed or not.
    ZelFont avenir = ZelFont_make(ZelText_make("Avenir-Medium"), 24, true, ZelColor{1, 0, 0, 0.5f},
                                  ZelHorizontalAlignment_Right, 1.5, 2);
    // Retaining both fonts holds their names while the written text is read back and compared.
    ZelFont_retain(avenir);
    std::string avenirText = ZelTest_take(ZelFont_getString(avenir));
    ZelFont back = fontFromJson(avenirText.c_str());
    ZelFont_retain(back);
    EXPECT_STREQ(back.fontName, "Avenir-Medium");
    EXPECT_TRUE(ZelFont_areEqual(back, avenir));
    ZelFont_release(back);
    ZelFont_release(avenir);
}

TEST(Font, SummaryNamesTheFontAndListsTheRest)
{
    EXPECT_EQ(ZelTest_take(ZelFont_getSummary(ZelFont_makeDefault())).rfind("No font 18pt<ul><li>color ", 0), 0u);
    ZelFont font = ZelFont_make(ZelText_make("DejaVu Sans"), 12.5, true, ZelColor{0, 0, 0, 1},
                                ZelHorizontalAlignment_Right, 1.25, 2);
    ZelFont_retain(font);
    std::string summary = ZelTest_take(ZelFont_getSummary(font));
    EXPECT_EQ(summary.rfind("DejaVu Sans 12.5pt<ul><li>color ", 0), 0u) << summary;
    // Underline, alignment and both spacings follow the colour item, with spacings in shortest
    // form such as 1.25 and 2.
    EXPECT_NE(summary.find("</li><li>underlined</li><li>Right-aligned</li><li>character spacing: 1.25</li>"
                           "<li>line spacing: 2</li></ul>"),
              std::string::npos)
        << summary;
    ZelFont_release(font);
}

TEST(Font, EqualityHasToleranceButOrderHasNone)
{
    ZelFont a = named("A", 12), b = named("A", 12.000001), c = named("B", 1);
    ZelFont_retain(a), ZelFont_retain(b), ZelFont_retain(c);
    // 12 and 12.000001 are equal within the tolerance, yet the smaller one still orders first.
    EXPECT_TRUE(ZelFont_areEqual(a, b));
    EXPECT_TRUE(ZelFont_isLessThan(a, b));
    EXPECT_FALSE(ZelFont_isLessThan(b, a));
    // The name decides before the size.
    EXPECT_TRUE(ZelFont_isLessThan(b, c));
    EXPECT_FALSE(ZelFont_isLessThan(c, a));
    EXPECT_FALSE(ZelFont_isLessThan(a, a));
    // A later field decides only when the earlier ones are equal.
    ZelFont centred = a;
    centred.alignment = ZelHorizontalAlignment_Center;
    EXPECT_TRUE(ZelFont_isLessThan(a, centred));
    EXPECT_FALSE(ZelFont_areEqual(a, centred));
    ZelFont_release(a), ZelFont_release(b), ZelFont_release(c);
}

TEST(Font, RetainAndReleaseHoldTheNameOnly)
{
    ZelFont font = named("Courier", 10);
    ZelFont_retain(font);
    ZelFont_retain(font);
    // Each retain counts on the name text alone; after two releases the heap no longer registers
    // it.
    EXPECT_EQ(ZelHeap_getReferenceCount(font.fontName), 2);
    ZelFont_release(font);
    ZelFont_release(font);
    EXPECT_FALSE(ZelHeap_isRegistered(font.fontName));
    ZelFont_retain(ZelFont_makeDefault());  // no name: nothing to hold
    ZelFont_release(ZelFont_makeDefault());
}
