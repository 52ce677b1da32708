// The drag event value: JSON, summary, comparison.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include "ZelTestSupport.h"
#include "type/ZelDragEvent.h"

namespace {

// Builds a URL list by appending each text; the helper takes no reference itself, so callers wrap
// the list in ZelTestHeld.
ZelList_ZelUrl urls(std::initializer_list<const char *> texts)
{
    ZelList_ZelUrl list = ZelListCreate_ZelUrl();
    for (const char *text : texts)
        ZelListAppendValue_ZelUrl(list, ZelText_make(text));
    return list;
}

}  // namespace

TEST(DragEvent, JsonKeepsPositionAndUrlsAndLeavesOutAMissingList)
{
    ZelTestHeld<ZelList_ZelUrl> list(urls({"file:///tmp/a.png", "file:///tmp/b%20c.txt"}));
    ZelDragEvent event = ZelDragEvent_make(ZelPoint2d_make(0.5f, -1), list);
    // The position is written as x and y with a fractional part even for whole numbers, and json-c
    // escapes each slash in the URLs.
    EXPECT_EQ(ZelTest_take(ZelDragEvent_getString(event)),
              R"({"position":{"x":0.5,"y":-1.0},"urls":["file:\/\/\/tmp\/a.png","file:\/\/\/tmp\/b%20c.txt"]})");

    json_object *js = ZelDragEvent_getJson(event);
    // The event read back is retained around the comparison and released before the JSON is put.
    ZelDragEvent back = ZelDragEvent_makeFromJson(js);
    ZelDragEvent_retain(back);
    EXPECT_TRUE(ZelDragEvent_areEqual(back, event));
    ZelDragEvent_release(back);
    json_object_put(js);

    // A null URL list leaves the urls key out entirely rather than writing null.
    ZelDragEvent noList = ZelDragEvent_make(ZelPoint2d_make(1, 2), nullptr);
    EXPECT_EQ(ZelTest_take(ZelDragEvent_getString(noList)), R"({"position":{"x":1.0,"y":2.0}})");

    json_object *empty = json_object_new_object();
    // An object with neither key gives position 0,0 and no list.
    ZelDragEvent fromEmpty = ZelDragEvent_makeFromJson(empty);
    json_object_put(empty);
    EXPECT_EQ(fromEmpty.position.x, 0);
    EXPECT_EQ(fromEmpty.position.y, 0);
    EXPECT_EQ(fromEmpty.urls, nullptr);
}

TEST(DragEvent, SummaryBeginsWithThePosition)
{
    ZelTestHeld<ZelList_ZelUrl> list(urls({"file:///tmp/a.png"}));
    std::string summary = ZelTest_take(ZelDragEvent_getSummary(ZelDragEvent_make(ZelPoint2d_make(0.5f, -1), list)));
    // rfind from position 0 matches only at the start, so this checks that the summary opens with
    // the bare position and a line break; the URL then appears unescaped.
    EXPECT_EQ(summary.rfind("0.5,-1<br>", 0), 0u) << summary;
    EXPECT_NE(summary.find("file:///tmp/a.png"), std::string::npos) << summary;
}

TEST(DragEvent, OrdersByPositionThenByUrls)
{
    ZelTestHeld<ZelList_ZelUrl> a(urls({"file:///a"})), b(urls({"file:///b"}));
    ZelPoint2d p = ZelPoint2d_make(0, 0), q = ZelPoint2d_make(1, 0);
    EXPECT_TRUE(ZelDragEvent_isLessThan(ZelDragEvent_make(p, a), ZelDragEvent_make(p, b)));
    EXPECT_FALSE(ZelDragEvent_isLessThan(ZelDragEvent_make(p, b), ZelDragEvent_make(p, a)));
    // The position decides before the lists.
    EXPECT_TRUE(ZelDragEvent_isLessThan(ZelDragEvent_make(p, b), ZelDragEvent_make(q, a)));
    EXPECT_FALSE(ZelDragEvent_isLessThan(ZelDragEvent_make(q, a), ZelDragEvent_make(p, b)));
    EXPECT_FALSE(ZelDragEvent_areEqual(ZelDragEvent_make(p, a), ZelDragEvent_make(p, b)));
}
