/*
 * Checks how ZelWindowProperty records are read from and written to JSON and summarized, and how
 * the texts they hold, titles and screen names, are counted while properties sit in
 * ZelWindowDescription lists. A description is a list of properties: the same pointer is used as
 * ZelList_ZelWindowProperty throughout, and a NULL description stands for none. The helpers read
 * JSON, put the parse tree at once and return what was read, so any text a property keeps must
 * outlive that tree. appliedTitle replays a description in order, so the last title wins.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelWindowDescription.h"
#include "type/ZelWindowProperty.h"
#include "type/list/ZelList_ZelWindowProperty.h"

namespace {

// An empty text stands for absent JSON and gives NULL, which json_object_put accepts.
json_object *parse(const char *jsonText)
{
    return *jsonText ? json_tokener_parse(jsonText) : nullptr;
}

ZelWindowProperty readProperty(const char *jsonText)
{
    json_object *js = parse(jsonText);
    ZelWindowProperty property = ZelWindowProperty_makeFromJson(js);
    json_object_put(js);
    return property;
}

ZelWindowDescription readDescription(const char *jsonText)
{
    json_object *js = parse(jsonText);
    ZelWindowDescription description = ZelWindowDescription_makeFromJson(js);
    json_object_put(js);
    return description;
}

/// A title property as the title node makes one: a blank property given the kind and text.
ZelWindowProperty titleProperty(ZelText title)
{
    // makeFromJson(NULL) gives a blank property (type None, unit Points); the title is assigned
    // without a retain, and setProperty takes the description's own reference, as the count of 2
    // in DescriptionKeepsItsTitleAlive shows.
    ZelWindowProperty p = ZelWindowProperty_makeFromJson(nullptr);
    p.type = ZelWindowPropertyType_Title;
    p.title = title;
    return p;
}

/// The title a window ends with after applying the properties in order ("(none)" when no
/// property sets one).
std::string appliedTitle(ZelWindowDescription description)
{
    std::string title = "(none)";
    ZelList_ZelWindowProperty properties = ZelWindowDescription_getWindowProperties(description);
    // List indexes run from 1 to the count inclusive.
    for (uint64_t i = 1; i <= ZelListGetCount_ZelWindowProperty(properties); ++i)
    {
        ZelWindowProperty p = ZelListGetValue_ZelWindowProperty(properties, i);
        if (p.type == ZelWindowPropertyType_Title)
            title = p.title ? p.title : "";
    }
    return title;
}

}  // namespace

TEST(WindowProperty, JsonForms)
{
    // The type follows the keys that name it, and other keys are dropped on writing, as width
    // beside title; a title that is not a string becomes null. Unit is read for every type but
    // written only for size and position, and a missing height writes as 0.
    struct Case
    {
        const char *json;
        ZelWindowPropertyType type;
        ZelCoordinateUnit unit;
        const char *written;
    } cases[] = {
        {"{\"title\":\"A\",\"width\":5}", ZelWindowPropertyType_Title, ZelCoordinateUnit_Points, "{\"title\":\"A\"}"},
        {"{\"title\":5}", ZelWindowPropertyType_Title, ZelCoordinateUnit_Points, "{\"title\":null}"},
        {"{\"unit\":\"pixels\",\"title\":\"A\"}", ZelWindowPropertyType_Title, ZelCoordinateUnit_Pixels,
         "{\"title\":\"A\"}"},
        {"{\"width\":800}", ZelWindowPropertyType_Size, ZelCoordinateUnit_Points,
         "{\"width\":800,\"height\":0,\"unit\":\"points\"}"},
        {"{\"unit\":\"pixels\",\"height\":600,\"width\":800}", ZelWindowPropertyType_Size, ZelCoordinateUnit_Pixels,
         "{\"width\":800,\"height\":600,\"unit\":\"pixels\"}"},
        {"{\"top\":-4,\"left\":10,\"unit\":\"zel\"}", ZelWindowPropertyType_Position, ZelCoordinateUnit_Zel,
         "{\"left\":10,\"top\":-4,\"unit\":\"zel\"}"},
        {"{\"fullScreen\":true}", ZelWindowPropertyType_FullScreen, ZelCoordinateUnit_Points,
         "{\"fullScreen\":true,\"screen\":{\"type\":\"active\"}}"},
        {"{\"fullScreen\":false,\"screen\":{\"type\":\"secondary\"}}", ZelWindowPropertyType_FullScreen,
         ZelCoordinateUnit_Points, "{\"fullScreen\":false,\"screen\":{\"type\":\"secondary\"}}"},
        {"{\"aspectRatio\":1.5}", ZelWindowPropertyType_AspectRatio, ZelCoordinateUnit_Points,
         "{\"aspectRatio\":1.5}"},
        {"{\"aspectRatioReset\":false}", ZelWindowPropertyType_AspectRatioReset, ZelCoordinateUnit_Points,
         "{\"aspectRatioReset\":true}"},
        {"{\"resizable\":\"no\"}", ZelWindowPropertyType_Resizable, ZelCoordinateUnit_Points, "{\"resizable\":false}"},
        {"{\"cursor\":\"hand-open\"}", ZelWindowPropertyType_Cursor, ZelCoordinateUnit_Points,
         "{\"cursor\":\"hand-open\"}"},
        {"{\"level\":-1}", ZelWindowPropertyType_Level, ZelCoordinateUnit_Points, "{\"level\":4294967295}"},
        {"{\"level\":2}", ZelWindowPropertyType_Level, ZelCoordinateUnit_Points, "{\"level\":2}"},
        {"{\"unit\":\"pixels\"}", ZelWindowPropertyType_None, ZelCoordinateUnit_Pixels, "{}"},
        {"{}", ZelWindowPropertyType_None, ZelCoordinateUnit_Points, "{}"},
        {"null", ZelWindowPropertyType_None, ZelCoordinateUnit_Points, "{}"},
        {"", ZelWindowPropertyType_None, ZelCoordinateUnit_Points, "{}"},
        {"[{\"title\":\"A\"}]", ZelWindowPropertyType_None, ZelCoordinateUnit_Points, "{}"},
    };
    // fullScreen without a screen defaults to the active screen; aspectRatioReset writes true
    // whatever its value; resizable "no" reads as false; a unit alone, an empty object, null,
    // absent JSON or an array all give type None.
    for (const Case &c : cases)
    {
        ZelWindowProperty p = readProperty(c.json);
        EXPECT_EQ(p.type, c.type) << c.json;
        EXPECT_EQ(p.unit, c.unit) << c.json;
        EXPECT_EQ(ZelTest_take(ZelWindowProperty_getString(p)), c.written) << c.json;
        // Released after each case because a property may hold a title or screen name.
        ZelWindowProperty_release(p);
    }

    ZelWindowProperty level = readProperty("{\"level\":-1}");
    // -1 kept in 32 bits is 2^32 − 1 = 4294967295, which has no level label.
    EXPECT_EQ(uint32_t(level.level), 4294967295u);
    EXPECT_STREQ(ZelWindowLevel_getLabel(level.level), "Unknown");

    // An interaction nests its own object and writes its type back out.
    ZelWindowProperty interaction =
        readProperty("{\"interaction\":{\"isPressed\":true,\"type\":\"click\",\"clickCount\":2}}");
    EXPECT_EQ(interaction.type, ZelWindowPropertyType_Interaction);
    EXPECT_TRUE(interaction.interaction.isPressed);
    EXPECT_EQ(interaction.interaction.clickCount, 2);
    EXPECT_NE(ZelTest_take(ZelWindowProperty_getString(interaction)).find("\"type\":\"click\""), std::string::npos);
}

TEST(WindowProperty, Summaries)
{
    // Full-screen summaries are two div lines, the mode then the screen; units are named with a
    // capital; sizes read WxH; a null title shows as empty quotes; level 2 is Floating and 0
    // Background.
    struct Case
    {
        const char *json;
        const char *summary;
    } cases[] = {
        {"{\"title\":\"Parameter control\"}", "Change Window Title: \"Parameter control\""},
        {"{\"title\":null}", "Change Window Title: \"\""},
        {"{\"fullScreen\":true,\"screen\":{\"type\":\"secondary\"}}",
         "<div>Change to Fullscreen</div>\n<div>A secondary screen.</div>"},
        {"{\"fullScreen\":false,\"screen\":{\"type\":\"primary\"}}",
         "<div>Change to Windowed</div>\n<div>The primary screen (with the menu bar).</div>"},
        {"{\"left\":10,\"top\":20,\"unit\":\"pixels\"}", "Change Window Position: (10, 20) Pixels"},
        {"{\"width\":800,\"height\":800}", "Change Window Size: 800x800 Points"},
        {"{\"aspectRatio\":1.25}", "Change Window Aspect Ratio: 1.25"},
        {"{\"aspectRatioReset\":1}", "Reset Window Aspect Ratio"},
        {"{\"resizable\":true}", "Enable Window Resizing"},
        {"{\"resizable\":false}", "Disable Window Resizing"},
        {"{\"cursor\":\"circle\"}", "Change mouse cursor to Circle"},
        {"{\"level\":2}", "Change Window Level: Floating"},
        {"{\"level\":0}", "Change Window Level: Background"},
        {"{}", "Unknown window property"},
    };
    for (const Case &c : cases)
    {
        ZelWindowProperty p = readProperty(c.json);
        EXPECT_EQ(ZelTest_take(ZelWindowProperty_getSummary(p)), c.summary) << c.json;
        ZelWindowProperty_release(p);
    }
}

TEST(WindowProperty, DescriptionKeepsItsTitleAlive)
{
    // The title node's input port holds the text; the node appends a title property to a
    // copy of its input description and hands the copy on.
    ZelText title = ZelText_make("Parameter control");
    ZelRetain(title);
    ZelWindowDescription description = ZelWindowDescription_copy(nullptr);
    ZelWindowDescription_retain(description);
    ZelWindowDescription_setProperty(description, titleProperty(title));
    // 2 = this test's retain plus the one setProperty takes for the description.
    EXPECT_EQ(ZelHeap_getReferenceCount(title), 2);

    // The port moves on to another text before the window reads the description.
    ZelRelease(title);
    EXPECT_EQ(ZelHeap_getReferenceCount(title), 1);
    // The description's reference alone keeps the title readable.
    EXPECT_EQ(appliedTitle(description), "Parameter control");

    // Filtering and copying hold their own references; giving the lists back frees the text.
    uint64_t live = ZelHeap_getLiveCount();
    // live counts objects before these two lists exist; releasing them, the description and the
    // title leaves live + 2 − 4 = live − 2.
    ZelList_ZelWindowProperty titles =
        ZelWindowProperty_getPropertiesWithType(description, ZelWindowPropertyType_Title);
    ZelWindowDescription copy = ZelWindowDescription_copy(description);
    EXPECT_EQ(ZelHeap_getReferenceCount(title), 3);
    ZelList_ZelWindowProperty_release(titles);
    ZelWindowDescription_release(copy);
    ZelWindowDescription_release(description);
    EXPECT_EQ(ZelHeap_getLiveCount(), live - 2);  // the description and its title
}

TEST(WindowProperty, GrowingFillsWithTitlesWithoutText)
{
    // The grown slots are all-zero records: title properties without text, which hold no
    // reference, write as {"title":null} and read back as the same.
    ZelWindowDescription description = readDescription("[{\"title\":\"Parameter control\"}]");
    ZelWindowDescription_retain(description);
    ZelText title = ZelListGetValue_ZelWindowProperty(description, 1).title;
    ZelWindowProperty size = readProperty("{\"width\":800,\"height\":800}");
    // Index 4 on a one-item list with growing allowed adds slots 2 and 3 as fillers; the first
    // item's title keeps its single reference.
    ZelListSetValue_ZelWindowProperty(description, size, 4, true);
    ASSERT_EQ(ZelListGetCount_ZelWindowProperty(description), 4u);
    EXPECT_EQ(ZelHeap_getReferenceCount(title), 1);
    for (uint64_t i : {2, 3})
    {
        ZelWindowProperty filler = ZelListGetValue_ZelWindowProperty(description, i);
        EXPECT_EQ(filler.type, ZelWindowPropertyType_Title);
        EXPECT_EQ(filler.unit, ZelCoordinateUnit_Points);
        EXPECT_EQ(filler.title, nullptr);
    }
    ZelWindowDescription_release(description);

    ZelList_ZelWindowProperty empty = ZelListCreate_ZelWindowProperty();
    ZelList_ZelWindowProperty_retain(empty);
    // Setting index 3 on an empty list makes two fillers before the size property, as the written
    // text shows.
    ZelListSetValue_ZelWindowProperty(empty, size, 3, true);
    const std::string written =
        "[{\"title\":null},{\"title\":null},{\"width\":800,\"height\":800,\"unit\":\"points\"}]";
    EXPECT_EQ(ZelTest_take(ZelList_ZelWindowProperty_getString(empty)), written);
    // Reading the fillers back yields title properties again, so the round trip writes the same
    // text.
    ZelList_ZelWindowProperty back = readDescription(written.c_str());
    ZelList_ZelWindowProperty_retain(back);
    EXPECT_EQ(ZelTest_take(ZelList_ZelWindowProperty_getString(back)), written);
    EXPECT_EQ(ZelListGetValue_ZelWindowProperty(back, 1).type, ZelWindowPropertyType_Title);
    ZelList_ZelWindowProperty_release(back);
    ZelList_ZelWindowProperty_release(empty);
}

TEST(WindowProperty, ListCountsCountedMembers)
{
    ZelList_ZelWindowProperty list = readDescription(
        "[{\"fullScreen\":true,\"screen\":{\"type\":\"match-name\",\"name\":\"DELL\"}},{\"width\":5},"
        "{\"fullScreen\":true,\"screen\":{\"type\":\"secondary\"}}]");
    ZelList_ZelWindowProperty_retain(list);
    // Each screen name is held once, by its property in the list.
    ZelText first = ZelListGetValue_ZelWindowProperty(list, 1).screen.name;
    ZelText second = ZelListGetValue_ZelWindowProperty(list, 3).screen.name;
    EXPECT_EQ(ZelHeap_getReferenceCount(first), 1);
    EXPECT_EQ(ZelHeap_getReferenceCount(second), 1);

    uint64_t live = ZelHeap_getLiveCount();
    ZelListRemoveValue_ZelWindowProperty(list, 2);  // the size property holds nothing
    EXPECT_EQ(ZelHeap_getLiveCount(), live);
    // Setting a slot to its own value leaves the count at 1, so the name is neither freed nor
    // counted twice.
    ZelListSetValue_ZelWindowProperty(list, ZelListGetValue_ZelWindowProperty(list, 1), 1, false);
    EXPECT_EQ(ZelHeap_getReferenceCount(first), 1);  // set to itself: kept
    ZelListRemoveValue_ZelWindowProperty(list, 1);
    // Removing the first property frees its screen name: live − 1.
    EXPECT_EQ(ZelHeap_getLiveCount(), live - 1);
    EXPECT_EQ(ZelHeap_getReferenceCount(second), 1);
    ZelList_ZelWindowProperty_release(list);
    EXPECT_EQ(ZelHeap_getLiveCount(), live - 3);  // the list and the second name too

    // Reading from a NULL list gives a blank property rather than failing.
    ZelWindowProperty unset = ZelListGetValue_ZelWindowProperty(nullptr, 1);
    EXPECT_EQ(unset.type, ZelWindowPropertyType_None);
    EXPECT_EQ(unset.unit, ZelCoordinateUnit_Points);
}

TEST(WindowDescription, BuildingAndReading)
{
    ZelWindowDescription ab = readDescription("[{\"title\":\"A\"},{\"title\":\"B\"}]");
    EXPECT_EQ(ZelListGetCount_ZelWindowProperty(ab), 2u);
    EXPECT_EQ(appliedTitle(ab), "B");

    // An empty array gives an empty list, not NULL, while JSON null gives a NULL description that
    // writes as null, summarizes as Empty list and ignores setProperty.
    ZelWindowDescription empty = readDescription("[]");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ZelTest_take(ZelWindowDescription_getString(empty)), "[]");
    ZelWindowDescription none = readDescription("null");
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ZelTest_take(ZelWindowDescription_getString(none)), "null");
    EXPECT_EQ(ZelTest_take(ZelWindowDescription_getSummary(none)), "Empty list");
    ZelWindowDescription_setProperty(none, readProperty("{\"width\":1}"));  // ignored

    // Appending to a copy leaves the source as it was.
    ZelWindowDescription_retain(ab);
    // copy gives a separate list, so appending leaves ab at 2 and makes copy 3; level 1 summarizes
    // as Normal.
    ZelWindowDescription copy = ZelWindowDescription_copy(ab);
    ZelWindowDescription_setProperty(copy, readProperty("{\"level\":1}"));
    EXPECT_EQ(ZelListGetCount_ZelWindowProperty(ab), 2u);
    EXPECT_EQ(ZelListGetCount_ZelWindowProperty(copy), 3u);
    EXPECT_EQ(ZelTest_take(ZelWindowDescription_getSummary(copy)),
              "List containing 3 items: <ul>\n<li>Change Window Title: \"A\"</li>\n<li>Change Window Title: "
              "\"B\"</li>\n<li>Change Window Level: Normal</li></ul>");

    // Copying NULL makes a new empty list, and getWindowProperties returns the description itself.
    ZelWindowDescription fromNothing = ZelWindowDescription_copy(nullptr);
    ZelWindowDescription_setProperty(fromNothing, readProperty("{\"title\":\"C\"}"));
    EXPECT_EQ(ZelListGetCount_ZelWindowProperty(fromNothing), 1u);
    EXPECT_EQ(ZelWindowDescription_getWindowProperties(fromNothing), fromNothing);

    // Filtering NULL gives an empty list, not NULL.
    ZelList_ZelWindowProperty noTitles = ZelWindowProperty_getPropertiesWithType(nullptr, ZelWindowPropertyType_Title);
    ASSERT_NE(noTitles, nullptr);
    EXPECT_EQ(ZelListGetCount_ZelWindowProperty(noTitles), 0u);
    // Descriptions and property lists share a type, so noTitles is released the same way as the
    // descriptions.
    for (ZelWindowDescription d : {ab, empty, copy, fromNothing, noTitles})
        ZelWindowDescription_release(d);
}
