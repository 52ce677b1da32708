/*
 * Checks the graphics enumerations (blend mode, image format, colour depth, wrap modes and
 * multisample) in the same way: reading keys, writing keys and labels for codes inside and past
 * their tables, allowed lists, the default a null list returns, and each allowed code's JSON round
 * trip. It also checks list operations on these types, and how a colour depth and a base format
 * give an OpenGL internal format, with an error logged when the base is unknown.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "ZelEnumerationTestSupport.h"
#include "ZelTestSupport.h"
#include "type/ZelBlendMode.h"
#include "type/ZelImageColorDepth.h"
#include "type/ZelImageFormat.h"
#include "type/ZelImageWrapMode.h"
#include "type/ZelMultisample.h"
#include "type/ZelWrapMode.h"
#include "type/list/ZelList_ZelBlendMode.h"
#include "type/list/ZelList_ZelImageColorDepth.h"
#include "type/list/ZelList_ZelImageFormat.h"
#include "type/list/ZelList_ZelImageWrapMode.h"
#include "type/list/ZelList_ZelMultisample.h"
#include "type/list/ZelList_ZelWrapMode.h"

namespace {

}  // namespace

TEST(GraphicsEnumerations, ReadingAndWriting)
{
    struct Read
    {
        // A plain function pointer: each non-capturing lambda below converts to it.
        int64_t (*read)(const char *);
        const char *json;
        int64_t expected;
    } reads[] = {
        {[](const char *j) { return int64_t(readJson(ZelBlendMode_makeFromJson, j)); }, "\"lighter-component\"", 7},
        {[](const char *j) { return int64_t(readJson(ZelBlendMode_makeFromJson, j)); }, "\"darker-component\"", 2},
        {[](const char *j) { return int64_t(readJson(ZelBlendMode_makeFromJson, j)); }, "\"power\"", 26},
        {[](const char *j) { return int64_t(readJson(ZelBlendMode_makeFromJson, j)); }, "\"Screen\"", 0},
        {[](const char *j) { return int64_t(readJson(ZelImageFormat_makeFromJson, j)); }, "\"png\"", 0},
        {[](const char *j) { return int64_t(readJson(ZelImageFormat_makeFromJson, j)); }, "\"WEBP\"", 8},
        {[](const char *j) { return int64_t(readJson(ZelMultisample_makeFromJson, j)); }, "\"16\"", 0},
        {[](const char *j) { return int64_t(readJson(ZelMultisample_makeFromJson, j)); }, "4", 0},
        {[](const char *j) { return int64_t(readJson(ZelMultisample_makeFromJson, j)); }, "\"4\"", 4},
        {[](const char *j) { return int64_t(readJson(ZelImageColorDepth_makeFromJson, j)); }, "\"32bpc\"", 2},
        {[](const char *j) { return int64_t(readJson(ZelImageColorDepth_makeFromJson, j)); }, "\"8bpc\"", 0},
        {[](const char *j) { return int64_t(readJson(ZelImageWrapMode_makeFromJson, j)); }, "\"mirror\"", 3},
        {[](const char *j) { return int64_t(readJson(ZelWrapMode_makeFromJson, j)); }, "\"saturate\"", 1},
        {[](const char *j) { return int64_t(readJson(ZelWrapMode_makeFromJson, j)); }, "", 0},
    };
    // Most keys match case-sensitively, so "Screen" gives 0, yet "WEBP" reads as the webp code 8.
    // Multisample reads only a string key: "4" gives 4, the number 4 gives 0, and "16", not an
    // allowed count, gives 0.
    for (const Read &c : reads)
        EXPECT_EQ(c.read(c.json), c.expected) << c.json;

    struct Write
    {
        std::string written, expected;
    } writes[] = {
        {ZelTest_take(ZelBlendMode_getString(ZelBlendMode_LighterComponents)), "\"lighter-components\""},
        {ZelTest_take(ZelBlendMode_getSummary(ZelBlendMode_Exclusion)), "Exclusion \u2014 b+f-2\u2022b\u2022f"},
        {ZelTest_take(ZelBlendMode_getString(ZelBlendMode(27))), "\"\""},
        {ZelTest_take(ZelMultisample_getString(ZelMultisample(16))), "\"off\""},
        {ZelTest_take(ZelMultisample_getSummary(ZelMultisample(3))), "Off"},
        {ZelTest_take(ZelMultisample_getSummary(ZelMultisample_8)), "8x"},
        {ZelTest_take(ZelImageColorDepth_getSummary(ZelImageColorDepth_16)), "16 bits per channel"},
        {ZelTest_take(ZelImageColorDepth_getSummary(ZelImageColorDepth(5))), "0 bits per channel"},
        {ZelTest_take(ZelImageColorDepth_getString(ZelImageColorDepth(5))), "\"\""},
        {ZelTest_take(ZelImageWrapMode_getSummary(ZelImageWrapMode_Clamp)), "Clamp Edge"},
        {ZelTest_take(ZelImageFormat_getSummary(ZelImageFormat(9))), ""},
        {ZelTest_take(ZelImageFormat_getExtension(ZelImageFormat_Targa)), "tga"},
        {ZelTest_take(ZelImageFormat_getExtension(ZelImageFormat(9))), ""},
    };
    // Codes past a table behave differently per type: blend mode 27 and colour depth 5 write an
    // empty key, multisample 16 writes "off", colour depth 5 is summarised as 0 bits, and image
    // format 9 has an empty label and extension.
    for (const Write &c : writes)
        EXPECT_EQ(c.written, c.expected);

    // Jpeg accepts two extensions, jpg first; the returned array is put after use.
    json_object *extensions = ZelImageFormat_getValidFileExtensions(ZelImageFormat_Jpeg);
    EXPECT_STREQ(json_object_to_json_string_ext(extensions, 0), "[\"jpg\",\"jpeg\"]");
    json_object_put(extensions);
}

TEST(GraphicsEnumerations, AllowedValuesAndDefaults)
{
    std::vector<int64_t> blendModes = LIST_CODES(ZelBlendMode, ZelBlendMode_getAllowedValues());
    ASSERT_EQ(blendModes.size(), 27u);
    // Every blend mode code from 0 through 26 is allowed, in order.
    for (int64_t i = 0; i < 27; ++i)
        EXPECT_EQ(blendModes[size_t(i)], i);
    EXPECT_EQ(LIST_CODES(ZelMultisample, ZelMultisample_getAllowedValues()), (std::vector<int64_t>{0, 2, 4, 8}));
    EXPECT_EQ(LIST_CODES(ZelImageFormat, ZelImageFormat_getAllowedValues()).size(), 9u);
    EXPECT_EQ(LIST_CODES(ZelImageColorDepth, ZelImageColorDepth_getAllowedValues()), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(LIST_CODES(ZelImageWrapMode, ZelImageWrapMode_getAllowedValues()), (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(LIST_CODES(ZelWrapMode, ZelWrapMode_getAllowedValues()), (std::vector<int64_t>{0, 1}));

    // A null list gives 0 for every one of these types.
    EXPECT_EQ(ZelListGetValue_ZelBlendMode(nullptr, 1), 0u);
    EXPECT_EQ(ZelListGetValue_ZelImageColorDepth(nullptr, 1), 0u);
    EXPECT_EQ(ZelListGetValue_ZelImageFormat(nullptr, 1), 0u);
    EXPECT_EQ(ZelListGetValue_ZelImageWrapMode(nullptr, 1), 0u);
    EXPECT_EQ(ZelListGetValue_ZelMultisample(nullptr, 1), 0u);
    EXPECT_EQ(ZelListGetValue_ZelWrapMode(nullptr, 1), 0u);

    ZelList_ZelBlendMode all = ZelBlendMode_getAllowedValues();
    std::string json = ZelTest_take(ZelList_ZelBlendMode_getString(all));
    std::string summary = ZelTest_take(ZelList_ZelBlendMode_getSummary(all));
    ZelList_ZelBlendMode_release(all);
    EXPECT_EQ(json.rfind("[\"normal\",\"multiply\",\"darker-components\",", 0), 0u) << json;
    EXPECT_NE(json.find(",\"luminosity\",\"power\"]"), std::string::npos) << json;
    // The summary counts all 27 items but lists only the leading ones, ending with an ellipsis
    // item right after Exclusion.
    EXPECT_EQ(summary.rfind("List containing 27 items: <ul>\n<li>Normal \u2014 Alpha</li>", 0), 0u) << summary;
    EXPECT_NE(summary.find("<li>Exclusion \u2014 b+f-2\u2022b\u2022f</li>\n<li>\u2026</li></ul>"), std::string::npos)
        << summary;
}

TEST(GraphicsEnumerations, OrderedListsSortAndRemoveDuplicates)
{
    const ZelImageFormat webp = ZelImageFormat_Webp, png = ZelImageFormat_Png, gif = ZelImageFormat_Gif;
    const ZelImageFormat unsorted[] = {webp, png, gif, png};
    ZelList_ZelImageFormat formats = ZelListCreateWithValueArray_ZelImageFormat(unsorted, 4);
    ZelList_ZelImageFormat_retain(formats);
    // Removing duplicates gives a new list that keeps first occurrences in order (webp, png, gif);
    // the original keeps all four, as the in-place sort then shows with both pngs.
    EXPECT_EQ(LIST_CODES(ZelImageFormat, ZelListRemoveDuplicates_ZelImageFormat(formats)),
              (std::vector<int64_t>{8, 0, 6}));
    ZelListSort_ZelImageFormat(formats);
    EXPECT_EQ(LIST_CODES(ZelImageFormat, formats), (std::vector<int64_t>{0, 0, 6, 8}));
    ZelList_ZelImageFormat_release(formats);

    ZelList_ZelImageFormat empty = ZelListCreate_ZelImageFormat();
    // An empty list gives no subset and no de-duplicated list, yet copying it gives a distinct
    // empty list.
    EXPECT_EQ(ZelListSubset_ZelImageFormat(empty, 1, 3), nullptr);
    EXPECT_EQ(ZelListRemoveDuplicates_ZelImageFormat(empty), nullptr);
    ZelList_ZelImageFormat copy = ZelListCopy_ZelImageFormat(empty);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, empty);
    EXPECT_EQ(ZelListGetCount_ZelImageFormat(copy), 0u);
    ZelList_ZelImageFormat_release(copy);
    ZelList_ZelImageFormat_release(empty);

    ZelList_ZelMultisample samples = ZelListCreateWithCount_ZelMultisample(1, ZelMultisample_8);
    // Setting index 4 of a one-item list with the last argument true grows the list, filling
    // indexes 1 to 3 with 0.
    ZelListSetValue_ZelMultisample(samples, ZelMultisample_4, 4, true);
    EXPECT_EQ(LIST_CODES(ZelMultisample, samples), (std::vector<int64_t>{8, 0, 0, 4}));

    json_object *js = json_tokener_parse("[\"2\", 8, \"8\"]");
    // In a JSON list the number 8 reads as 0, while the strings read as their counts.
    EXPECT_EQ(LIST_CODES(ZelMultisample, ZelList_ZelMultisample_makeFromJson(js)), (std::vector<int64_t>{2, 0, 8}));
    json_object_put(js);

    ZelList_ZelWrapMode wraps = ZelListCreateWithCount_ZelWrapMode(1, ZelWrapMode(5));
    // Wrap mode 5 is past its table: it writes an empty key, and its empty label shows as a
    // non-breaking space.
    EXPECT_EQ(ZelTest_take(ZelList_ZelWrapMode_getString(wraps)), "[\"\"]");
    EXPECT_EQ(ZelTest_take(ZelList_ZelWrapMode_getSummary(wraps)), "List containing 1 item: <ul>\n<li>&nbsp;</li></ul>");
    ZelList_ZelWrapMode_release(wraps);
}

/// Every allowed value reads back from the JSON that it writes.
#define EXPECT_ROUND_TRIP(T)                                                     \
    for (int64_t code : LIST_CODES(T, T##_getAllowedValues()))                   \
    {                                                                            \
        json_object *js = T##_getJson(T(code));                                  \
        EXPECT_EQ(int64_t(T##_makeFromJson(js)), code) << #T << " " << code;     \
        json_object_put(js);                                                     \
    }

TEST(GraphicsEnumerations, EveryValueRoundTrips)
{
    EXPECT_ROUND_TRIP(ZelBlendMode);
    EXPECT_ROUND_TRIP(ZelImageColorDepth);
    EXPECT_ROUND_TRIP(ZelImageFormat);
    EXPECT_ROUND_TRIP(ZelImageWrapMode);
    EXPECT_ROUND_TRIP(ZelMultisample);
    EXPECT_ROUND_TRIP(ZelWrapMode);
}

TEST(GraphicsEnumerations, ColorDepthGivesTheInternalFormat)
{
    struct Case
    {
        GLuint base;
        uint32_t depth;
        GLuint expected;
    } cases[] = {
        {GL_BGR, 0, GL_RGB},
        {GL_YCBCR_422_APPLE, 1, GL_RGB16F_ARB},
        {GL_RGB, 2, GL_RGB32F_ARB},
        {GL_BGRA, 1, GL_RGBA16F_ARB},
        {GL_RGBA, 7, GL_RGBA},  // any other depth is 8 bits
        {GL_LUMINANCE, 0, GL_LUMINANCE8},
        {GL_LUMINANCE, 2, GL_LUMINANCE32F_ARB},
        {GL_LUMINANCE_ALPHA, 0, GL_LUMINANCE8_ALPHA8},
        {GL_LUMINANCE_ALPHA, 1, GL_LUMINANCE_ALPHA16F_ARB},
    };
    // Collects log messages, so the known bases can be shown to log nothing.
    ZelLogCapture log;
    // Depth 0 gives 8 bits, 1 a 16-bit float and 2 a 32-bit float. BGR and the Apple YCbCr base
    // map to the RGB family, BGRA to RGBA, and luminance bases to luminance forms; the 8-bit RGB
    // result is unsized, while luminance gets a sized 8-bit format.
    for (const Case &c : cases)
        EXPECT_EQ(ZelImageColorDepth_getGlInternalFormat(c.base, ZelImageColorDepth(c.depth)), c.expected)
            << std::hex << c.base << " " << c.depth;
    EXPECT_TRUE(log.messages().empty());

    // An unknown base such as GL_RED falls back to GL_RGB and logs an error naming it.
    EXPECT_EQ(ZelImageColorDepth_getGlInternalFormat(GL_RED, ZelImageColorDepth_32), GLuint(GL_RGB));
    EXPECT_TRUE(log.contains("Error: Unknown baseFormat 1903 (GL_RED)"));
}
